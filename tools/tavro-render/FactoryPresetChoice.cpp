/*
 * Matches what a user typed against the factory presets, first as a one-based number and otherwise
 * as a name compared after normalisedName folds case and white space. It also formats the table
 * that --list-presets shows.
 */
#include "FactoryPresetChoice.h"

#include "Parameters.h"
#include "curves/FactoryPresets.h"
#include "state/NumberText.h"

#include <cmath>

namespace tavro::render
{
namespace
{
    juce::String normalisedName (const juce::String& name)
    {
        // Lower case, with runs of spaces and tabs collapsed and the ends trimmed, so '
        // Two\tWords ' compares as 'two words'.
        auto words = juce::StringArray::fromTokens (name.toLowerCase(), " \t", {});
        words.removeEmptyStrings();
        return words.joinIntoString (" ");
    }
} // namespace

juce::Result findFactoryPreset (const juce::String& numberOrName, int& presetIndex)
{
    if (const auto number = tavro::parseNumber (numberOrName.trim().toRawUTF8()))
    {
        // Text that reads as a number is never tried as a name. It must be whole and in range, so
        // '3' gives index 2, while '0' or '2.5' fails.
        if (*number != std::floor (*number) || *number < 1.0 || *number > (double) tavro::numFactoryPresets)
            return juce::Result::fail ("--preset numbers run from 1 to " + juce::String (tavro::numFactoryPresets)
                                       + ", got '" + numberOrName + "' (see --list-presets)");

        presetIndex = (int) *number - 1;
        return juce::Result::ok();
    }

    const auto wanted = normalisedName (numberOrName);

    for (int i = 0; i < tavro::numFactoryPresets; ++i)
    {
        if (normalisedName (tavro::presetName (i)) == wanted)
        {
            presetIndex = i;
            return juce::Result::ok();
        }
    }

    return juce::Result::fail ("no factory preset is called '" + numberOrName + "' (see --list-presets)");
}

juce::String factoryPresetTable()
{
    juce::StringArray lines;

    for (int i = 0; i < tavro::numFactoryPresets; ++i)
    {
        const auto p = tavro::preset (i);
        const auto source = p.custom ? juce::String ("custom curve") : tavro::shapes[p.shape];
        auto timing = tavro::rates[p.rate];

        // The speed is shown only when it is not 1, as the rate followed by ' x' and the factor.
        if (p.speed != 1.0f)
            timing << " x" << juce::String (p.speed);

        lines.add (juce::String (i + 1).paddedLeft (' ', 2) + "  " + tavro::presetName (i).paddedRight (' ', 20)
                   + source.paddedRight (' ', 14) + timing);
    }

    return lines.joinIntoString ("\n");
}
} // namespace tavro::render
