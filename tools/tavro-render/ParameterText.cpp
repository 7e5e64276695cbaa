/*
 * Turns the effect's parameter objects into command-line text and reads such text back. Each
 * function tests the parameter's kind in the same order: choice, then switch, then ranged number.
 * parsePlainValue does the reading, and applyAssignment runs it before it touches the processor.
 * describeRange, valueText and parameterTable do the writing, so the range an error message names
 * is the same range the parser checks. Range ends and steps go through decimal on both sides, so
 * the numbers printed are the same numbers accepted.
 */
#include "ParameterText.h"

#include "Plugin.h"
#include "state/NumberText.h"

#include <cmath>

namespace tavro::render
{
namespace
{
    /** A float written the way a person would: at most six significant digits, no trailing
        zeros ("0.01", "20000", "0.999088"). */
    juce::String formatNumber (double value) { return juce::String::formatted ("%.6g", value); }

    /** Range ends and steps are stored as floats; read back as the decimals they were written as. */
    double decimal (float value) { return formatNumber ((double) value).getDoubleValue(); }

    // Choice texts match without spaces, tabs or case, so "s & h" matches "S&H".
    juce::String squeezed (const juce::String& text)
    {
        return text.removeCharacters (" \t").toLowerCase();
    }

    juce::String label (const juce::RangedAudioParameter& parameter)
    {
        return parameter.paramID + " (\"" + parameter.getName (64) + "\")";
    }

    juce::Result refuse (const juce::RangedAudioParameter& parameter, const juce::String& text)
    {
        return juce::Result::fail (label (parameter) + " takes " + describeRange (parameter) + ", got '" + text + "'");
    }

    // Finds a parameter ID that differs from the unknown one only in case, so the error can
    // suggest it. When several match, the first in the processor's parameter order wins.
    juce::String nearMiss (TavroProcessor& processor, const juce::String& id)
    {
        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->paramID.equalsIgnoreCase (id))
                return ranged->paramID;

        return {};
    }
} // namespace

std::optional<double> finiteNumber (const juce::String& text)
{
    // parseNumber reads the number without regard to locale. An infinity or NaN it returns becomes
    // nothing here, so every caller gets finite values only.
    const auto value = tavro::parseNumber (text.toRawUTF8());
    return value && std::isfinite (*value) ? value : std::nullopt;
}

juce::String describeRange (const juce::RangedAudioParameter& parameter)
{
    // Indices run from 0 to one less than the count, so six choices give "(or 0 to 5)".
    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        return choice->choices.joinIntoString (", ") + " (or 0 to " + juce::String (choice->choices.size() - 1) + ")";

    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        return "on or off";

    const auto& range = parameter.getNormalisableRange();
    // decimal rounds each float end to six significant digits first, so a stored 0.01f prints as
    // 0.01 and not as its binary approximation.
    const auto ends = formatNumber (decimal (range.start)) + " to " + formatNumber (decimal (range.end));

    if (range.interval > 0.0f)
        return ends + " in steps of " + formatNumber (decimal (range.interval));

    return "any value from " + ends;
}

juce::String describeDefault (const juce::RangedAudioParameter& parameter)
{
    return valueText (parameter, parameter.convertFrom0to1 (parameter.getDefaultValue()));
}

juce::String describeValue (const juce::RangedAudioParameter& parameter)
{
    return valueText (parameter, parameter.convertFrom0to1 (parameter.getValue()));
}

// For a choice the plain value is an index, rounded to the nearest one. A switch counts as on
// above 0.5.
juce::String valueText (const juce::RangedAudioParameter& parameter, float plain)
{
    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        return choice->choices[juce::roundToInt (plain)];

    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        return plain > 0.5f ? "on" : "off";

    return formatNumber ((double) plain);
}

juce::Result parsePlainValue (const juce::RangedAudioParameter& parameter, const juce::String& text, float& plainValue)
{
    const auto given = text.trim();

    // Choice texts are tried before any index, so a choice whose text looks like a number is
    // matched as text.
    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
    {
        for (int i = 0; i < choice->choices.size(); ++i)
        {
            if (squeezed (choice->choices[i]) == squeezed (given))
            {
                plainValue = (float) i;
                return juce::Result::ok();
            }
        }

        const auto index = finiteNumber (given);

        // The index must be whole and lie between 0 and one less than the count: "2" and "2.0"
        // give 2, while "2.5" and "-1" are refused.
        if (! index || *index != std::floor (*index) || *index < 0.0 || *index >= choice->choices.size())
            return refuse (parameter, text);

        plainValue = (float) *index;
        return juce::Result::ok();
    }

    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
    {
        const auto word = given.toLowerCase();

        if (word == "on" || word == "true" || word == "yes" || word == "1")
            plainValue = 1.0f;
        else if (word == "off" || word == "false" || word == "no" || word == "0")
            plainValue = 0.0f;
        else
            return refuse (parameter, text);

        return juce::Result::ok();
    }

    const auto value = finiteNumber (given);
    const auto& range = parameter.getNormalisableRange();
    // The bounds are the decimals as printed, so a user who types the printed end, such as "0.01",
    // is not refused because the stored float differs slightly.
    const auto start = decimal (range.start);
    const auto end = decimal (range.end);

    if (! value || *value < start || *value > end)
        return refuse (parameter, text);

    if (range.interval > 0.0f)
    {
        // Steps are counted from the range start. With start 0 and step 0.01, "0.37" gives 37 up
        // to rounding, which the 1e-6 tolerance absorbs, while "0.375" gives 37.5 and is refused.
        const auto steps = (*value - start) / decimal (range.interval);

        if (std::abs (steps - std::round (steps)) > 1.0e-6)
            return refuse (parameter, text);
    }

    plainValue = (float) *value;
    return juce::Result::ok();
}

juce::Result applyAssignment (TavroProcessor& processor, const juce::String& assignment)
{
    // The value is everything after the first '=', so it may contain '=' itself. Text without '='
    // is taken whole as the ID, with an empty value.
    const auto id = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto text = assignment.fromFirstOccurrenceOf ("=", false, false);
    auto* parameter = processor.apvts.getParameter (id);

    if (parameter == nullptr)
    {
        const auto suggestion = nearMiss (processor, id);
        return juce::Result::fail ("unknown parameter '" + id + "' in --set"
                                   + (suggestion.isNotEmpty() ? " (IDs are lower case: '" + suggestion + "')" : juce::String (" (see --list-params)")));
    }

    float plain = 0.0f;

    // The value is parsed before setValue is called, so a refused assignment leaves the processor
    // as it was.
    if (const auto parsed = parsePlainValue (*parameter, text, plain); parsed.failed())
        return parsed;

    processor.setValue (id, plain);
    return juce::Result::ok();
}

juce::String parameterTable (TavroProcessor& processor)
{
    // Each column starts with its heading, so the heading's width counts when the column is
    // padded.
    juce::StringArray ids { "ID" }, names { "NAME" }, ranges { "ACCEPTS" }, defaults { "DEFAULT" };

    for (auto* p : processor.getParameters())
    {
        if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (p))
        {
            ids.add (ranged->paramID);
            names.add (ranged->getName (64));
            ranges.add (describeRange (*ranged));
            defaults.add (describeDefault (*ranged));
        }
    }

    // A column's width is its longest entry plus two spaces of gap. The last column is not padded.
    const auto widest = [] (const juce::StringArray& column)
    {
        int width = 0;

        for (const auto& text : column)
            width = juce::jmax (width, text.length());

        return width + 2;
    };

    juce::StringArray lines;

    for (int i = 0; i < ids.size(); ++i)
        lines.add (ids[i].paddedRight (' ', widest (ids)) + names[i].paddedRight (' ', widest (names))
                   + ranges[i].paddedRight (' ', widest (ranges)) + defaults[i]);

    return lines.joinIntoString ("\n");
}
} // namespace tavro::render
