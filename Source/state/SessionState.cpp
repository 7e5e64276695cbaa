#include "Plugin.h"

#include "state/NumberText.h"

#include <algorithm>
#include <cmath>

namespace
{
/** The largest state blob that is read. */
constexpr int maxStateBytes = 65536;

/** The most '<' characters that a state's XML text may hold. A state has at most 47 (the
    declaration, the root, 44 children and the root's end tag); JUCE's parser descends one call
    per nested element, so a small blob of nothing but opening tags could otherwise exhaust the
    stack of the thread that reads it. */
constexpr int maxMarkupCount = 256;

/** The number of '<' in the XML text of a blob, counted over exactly the bytes that JUCE's
    getXmlFromBinary hands to its parser. */
int markupCount (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8)
        return 0;

    const auto* bytes = static_cast<const char*> (data);
    const auto declared = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    const auto length = juce::jmin (sizeInBytes - 8, declared);
    return length > 0 ? (int) std::count (bytes + 8, bytes + 8 + length, '<') : 0;
}

const juce::Identifier paramTag ("PARAM");
const juce::Identifier idAttribute ("id");
const juce::Identifier valueAttribute ("value");

/** The parameters of the earlier state form, which held nothing else. */
constexpr std::array<const char*, 9> legacyIds { tavro::ids::shape, tavro::ids::rate, tavro::ids::volume,
                                                 tavro::ids::pan, tavro::ids::filter, tavro::ids::cutoff,
                                                 tavro::ids::mix, tavro::ids::host, tavro::ids::tempo };

bool isLegacyId (const juce::String& id)
{
    return std::any_of (legacyIds.begin(), legacyIds.end(), [&] (const char* legacyId)
                        { return id == legacyId; });
}

/** The number a "value" text holds, if it is a legal plain value of the parameter: a whole
    number, finite, inside the range, and whole where the range steps by 1 or more. */
std::optional<double> legalValue (const juce::String& text, const juce::RangedAudioParameter& parameter)
{
    const auto number = tavro::parseNumber (text.toRawUTF8());

    if (! number.has_value() || ! std::isfinite (*number))
        return {};

    const auto& range = parameter.getNormalisableRange();

    if (*number < (double) range.start || *number > (double) range.end)
        return {};

    if (range.interval >= 1.0f && *number != std::trunc (*number))
        return {};

    return number;
}
} // namespace

void TavroProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto tree = apvts.copyState();

    // JUCE would write the values through a stream that follows the process's global locale,
    // giving "0,37" in a host that runs with a comma-decimal one. Written here as text, they
    // read back the same everywhere.
    for (auto child : tree)
        if (child.hasProperty (valueAttribute))
            child.setProperty (valueAttribute, juce::String (tavro::numberText ((double) child[valueAttribute])), nullptr);

    if (const auto xml = tree.createXml())
        copyXmlToBinary (*xml, destData);
}

void TavroProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);
}

bool TavroProcessor::restoreState (const void* data, int sizeInBytes)
{
    if (sizeInBytes < 1 || sizeInBytes > maxStateBytes || markupCount (data, sizeInBytes) > maxMarkupCount)
        return false;

    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (apvts.state.getType().toString()))
        return false;

    auto tree = juce::ValueTree::fromXml (*xml);
    const auto numChildren = tree.getNumChildren();
    const auto legacy = numChildren == (int) legacyIds.size();

    if (! legacy && numChildren != tavro::numParameters)
        return false;

    // Every child is checked before anything changes, so a refused state leaves every parameter
    // as it was.
    juce::StringArray seen;

    for (auto child : tree)
    {
        const auto id = child[idAttribute].toString();
        const auto* parameter = apvts.getParameter (id);

        if (parameter == nullptr || seen.contains (id) || ! child.hasType (paramTag) || (legacy && ! isLegacyId (id)))
            return false;

        const auto value = legalValue (child[valueAttribute].toString(), *parameter);

        if (! value.has_value())
            return false;

        // The tree hands on the number as it was checked, not its text, which JUCE's own number
        // reader might understand differently (hexadecimal forms, for one).
        seen.add (id);
        child.setProperty (valueAttribute, *value, nullptr);
    }

    // The earlier form knew nothing of the speed, the custom switch or the drawn curve: they
    // return to their defaults.
    if (legacy)
    {
        for (auto* p : getParameters())
        {
            const auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);

            if (parameter == nullptr || isLegacyId (parameter->getParameterID()))
                continue;

            juce::ValueTree child (paramTag);
            child.setProperty (idAttribute, parameter->getParameterID(), nullptr);
            child.setProperty (valueAttribute, (double) parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
            tree.appendChild (child, nullptr);
        }
    }

    apvts.replaceState (tree);
    return true;
}
