#include "state/SessionState.h"

#include "Parameters.h"
#include "state/NumberText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

namespace
{
/** The largest state blob that is read. */
constexpr int maxStateBytes = 65536;

/** The most '<' characters that a state's XML text may hold. A state has at most 47 (the
    declaration, the root, 44 children and the root's end tag); JUCE's parser descends one call
    per nested element, so a small blob of nothing but opening tags could otherwise exhaust the
    stack of the thread that reads it. */
constexpr int maxMarkupCount = 256;

/** Whether a text is well-formed UTF-8 (Unicode's table of well-formed byte sequences): no
    overlong forms, surrogates, code points past U+10FFFF or cut sequences, so that every byte
    below 0x80 stands for that character and nothing else does. JUCE's own check lets overlong
    forms through. */
bool isWellFormedUtf8 (std::string_view text)
{
    for (size_t i = 0; i < text.size();)
    {
        const auto lead = (unsigned char) text[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // The length of the sequence, and the range of its second byte.
        size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;

        if (lead >= 0xC2 && lead <= 0xDF)
        {
            length = 2;
        }
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
            high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;  // no overlong forms
            high = lead == 0xF4 ? 0x8F : 0xBF; // nothing past U+10FFFF
        }
        else
        {
            return false; // a continuation byte, an overlong lead (C0, C1) or one past F4
        }

        if (text.size() - i < length)
            return false;

        for (size_t k = 1; k < length; ++k)
        {
            const auto next = (unsigned char) text[i + k];

            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF))
                return false;
        }

        i += length;
    }

    return true;
}

/** Whether a text starts with one of XML's predefined entity references ("&amp;", "&lt;",
    "&gt;", "&quot;", "&apos;") or with a character reference ("&#" and 1 to 7 decimal digits or
    "&#x" and 1 to 6 hexadecimal digits, then ';') to a Unicode character other than zero. */
bool isWellFormedReference (std::string_view text)
{
    for (const std::string_view entity : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
        if (text.substr (0, entity.size()) == entity)
            return true;

    if (text.substr (0, 2) != "&#")
        return false;

    const auto hex = text.size() > 2 && (text[2] == 'x' || text[2] == 'X');
    const auto digits = hex ? 3u : 2u;
    const auto maxDigits = hex ? 6u : 7u;
    auto end = digits;
    std::uint32_t code = 0;

    while (end < text.size() && end - digits < maxDigits
           && (hex ? std::isxdigit ((unsigned char) text[end]) : std::isdigit ((unsigned char) text[end])) != 0)
    {
        const auto c = (unsigned char) text[end++];
        const auto digit = std::isdigit (c) != 0 ? (std::uint32_t) (c - '0') : (std::uint32_t) (std::tolower (c) - 'a' + 10);
        code = code * (hex ? 16u : 10u) + digit;
    }

    return end > digits && end < text.size() && text[end] == ';'
           && code != 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
}

/** Whether a state's XML text keeps clear of the faults of JUCE's XML parser, none of which a
    state's text ever needs to meet. */
bool keepsClearOfParserFaults (std::string_view text)
{
    constexpr auto npos = std::string_view::npos;

    // The parser assumes UTF-8: a lead byte before the terminating zero makes it read past the
    // end of the text, and it decodes overlong forms, so that "\xC0\xA6" would be an '&' that
    // the rules below, which look at bytes, never see.
    if (! isWellFormedUtf8 (text))
        return false;

    // It recurses once per nesting level, and nesting needs a '<' per level.
    if (std::count (text.begin(), text.end(), '<') > maxMarkupCount)
        return false;

    // A processing instruction between an element's children makes it loop for ever; only the
    // XML declaration, at the very start, may be one.
    if (text.find ("<?", 1) != npos)
        return false;

    // A document type may declare entities that expand into elements without limit; comments
    // are the only "<!" a state may hold.
    for (auto at = text.find ("<!"); at != npos; at = text.find ("<!", at + 2))
        if (text.compare (at, 4, "<!--") != 0)
            return false;

    // Every '&' must begin a reference that a document without a document type may hold. JUCE
    // takes any other "&...;" as the text between, which it parses again as markup when it
    // starts with '<'; a character reference that meets the end of the text makes it step over
    // the terminating zero; and one naming no Unicode character writes malformed UTF-8.
    for (auto at = text.find ('&'); at != npos; at = text.find ('&', at + 1))
        if (! isWellFormedReference (text.substr (at)))
            return false;

    return true;
}

/** Whether JUCE's getXmlFromBinary may be handed a blob: the text it would parse, the first
    min(N, size - 8) bytes after the header, must keep clear of its parser's faults. */
bool isSafeToParse (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8)
        return true; // refused by getXmlFromBinary before any parsing

    const auto* bytes = static_cast<const char*> (data);
    const auto declared = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    const auto length = juce::jmin (sizeInBytes - 8, declared);

    if (length <= 0)
        return true; // likewise

    return keepsClearOfParserFaults ({ bytes + 8, (size_t) length });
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

/** Whether any node of a tree holds the same property twice. JUCE keeps both when an element
    repeats an attribute, which no well-formed document does (nor one that spells an attribute
    both plainly and as "base64:"); reading a state would then see the first and writing it the
    last, so that the state written afterwards would no longer be the one read. */
bool repeatsAProperty (const juce::ValueTree& tree)
{
    std::vector<juce::String> names;

    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.push_back (tree.getPropertyName (i).toString());

    std::sort (names.begin(), names.end());

    if (std::adjacent_find (names.begin(), names.end()) != names.end())
        return true;

    return std::any_of (tree.begin(), tree.end(), [] (const juce::ValueTree& child)
                        { return repeatsAProperty (child); });
}

/** The number that a "value" text holds, if the whole text is one and it is a legal plain value
    of the parameter: finite, inside the range, and whole where the range steps by 1 or more. */
std::optional<double> legalValue (const juce::String& text, const tavro::ParameterRule& rule)
{
    const auto number = tavro::parseNumber (text.toRawUTF8());

    if (! number.has_value() || ! std::isfinite (*number))
        return {};

    if (*number < (double) rule.start || *number > (double) rule.end)
        return {};

    if (rule.interval >= 1.0f && *number != std::trunc (*number))
        return {};

    return number;
}
} // namespace

namespace tavro
{
StateRules stateRulesOf (const juce::AudioProcessorValueTreeState& apvts)
{
    StateRules rules { apvts.state.getType(), {} };

    for (auto* p : apvts.processor.getParameters())
        if (const auto* parameter = dynamic_cast<const juce::RangedAudioParameter*> (p))
        {
            const auto& range = parameter->getNormalisableRange();
            rules.parameters.push_back ({ parameter->getParameterID(), range.start, range.end, range.interval,
                                          parameter->convertFrom0to1 (parameter->getDefaultValue()) });
        }

    return rules;
}

void writeStateBlob (juce::ValueTree tree, juce::MemoryBlock& destination)
{
    // JUCE would write the values through a stream that follows the process's global locale,
    // giving "0,37" in a host that runs with a comma-decimal one. Written here as text, they
    // read back the same everywhere.
    for (auto child : tree)
        if (child.hasProperty (valueAttribute))
            child.setProperty (valueAttribute, juce::String (numberText ((double) child[valueAttribute])), nullptr);

    if (const auto xml = tree.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}

std::optional<juce::ValueTree> readStateBlob (const void* data, int sizeInBytes, const StateRules& rules)
{
    if (sizeInBytes < 1 || sizeInBytes > maxStateBytes || ! isSafeToParse (data, sizeInBytes))
        return {};

    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (rules.rootType.toString()))
        return {};

    auto tree = juce::ValueTree::fromXml (*xml);
    const auto numChildren = tree.getNumChildren();
    const auto legacy = numChildren == (int) legacyIds.size();

    if ((! legacy && numChildren != (int) rules.parameters.size()) || repeatsAProperty (tree))
        return {};

    const auto ruleFor = [&rules] (const juce::String& id) -> const ParameterRule*
    {
        for (const auto& rule : rules.parameters)
            if (rule.id == id)
                return &rule;
        return nullptr;
    };

    // Every child is checked before anything is made of the tree.
    juce::StringArray seen;

    for (auto child : tree)
    {
        const auto id = child[idAttribute].toString();
        const auto* rule = ruleFor (id);

        if (rule == nullptr || seen.contains (id) || ! child.hasType (paramTag) || (legacy && ! isLegacyId (id)))
            return {};

        const auto value = legalValue (child[valueAttribute].toString(), *rule);

        if (! value.has_value())
            return {};

        // The tree hands on the number as it was checked, not its text, which JUCE's own number
        // reader might understand differently (hexadecimal forms, for one).
        seen.add (id);
        child.setProperty (valueAttribute, *value, nullptr);
    }

    // The earlier form knew nothing of the speed, the custom switch or the drawn curve: they
    // return to their defaults.
    if (legacy)
    {
        for (const auto& rule : rules.parameters)
        {
            if (isLegacyId (rule.id))
                continue;

            juce::ValueTree child (paramTag);
            child.setProperty (idAttribute, rule.id, nullptr);
            child.setProperty (valueAttribute, (double) rule.defaultValue, nullptr);
            tree.appendChild (child, nullptr);
        }
    }

    return tree;
}
} // namespace tavro
