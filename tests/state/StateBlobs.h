#pragma once

#include "support/ParameterIds.h"

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

/** State blobs built by hand, byte by byte, from XML text: the reader's tests and fuzz seeds use
    them to say exactly what a host hands over. */
namespace state_blobs
{
/** The 4-byte magic number, a little-endian text length, the text, and a terminating zero. */
inline juce::MemoryBlock blob (const juce::String& xmlText, std::optional<juce::int32> declaredLength = {})
{
    const auto* utf8 = xmlText.toRawUTF8();
    const auto bytes = (juce::int32) std::strlen (utf8);
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt (declaredLength.value_or (bytes));
    out.write (utf8, (size_t) bytes);
    out.writeByte (0);
    return out.getMemoryBlock();
}

/** A blob of raw bytes as its text, whether or not they are UTF-8. */
inline juce::MemoryBlock rawBlob (const std::string& bytes)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) bytes.size());
    out.write (bytes.data(), bytes.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

using Params = std::vector<std::pair<juce::String, juce::String>>;

/** The XML text of a state: the declaration, a space, and the root with one child per entry. */
inline juce::String xml (const Params& params, const juce::String& root = "TAVRO_STATE",
                         const juce::String& childTag = "PARAM")
{
    juce::String text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + root + ">";

    for (const auto& [id, value] : params)
        text << "<" << childTag << " id=\"" << id << "\" value=\"" << value << "\"/>";

    return text + "</" + root + ">";
}

using test_support::pointId;

/** A complete current-form state in which nothing is at its default. */
inline Params fullState()
{
    Params p { { "shape", "4" }, { "rate", "6" }, { "volume", "0.37" }, { "pan", "0.62" }, { "filter", "0.18" }, { "cutoff", "2500" }, { "mix", "0.71" }, { "host", "0" }, { "tempo", "133.25" }, { "speed", "1.5" }, { "custom", "1" } };

    // 0.01, 0.04, ..., 0.97, written from integers: JUCE's own number texts follow the process
    // locale.
    for (int i = 0; i < 33; ++i)
        p.push_back ({ pointId (i), "0." + juce::String (1 + 3 * i).paddedLeft ('0', 2) });

    return p;
}

/** The earlier form: the nine parameters it knew, none at its default. */
inline Params legacyState()
{
    return { { "shape", "3" }, { "rate", "5" }, { "volume", "0.5" }, { "pan", "0.25" }, { "filter", "0.75" }, { "cutoff", "880" }, { "mix", "0.6" }, { "host", "0" }, { "tempo", "98.5" } };
}

inline Params with (Params p, const juce::String& id, const juce::String& value)
{
    for (auto& entry : p)
        if (entry.first == id)
            entry.second = value;
    return p;
}

inline Params without (Params p, const juce::String& id)
{
    p.erase (std::remove_if (p.begin(), p.end(), [&] (const auto& e)
                             { return e.first == id; }),
             p.end());
    return p;
}

inline Params plus (Params p, const juce::String& id, const juce::String& value)
{
    p.push_back ({ id, value });
    return p;
}
} // namespace state_blobs
