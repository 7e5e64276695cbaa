#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class TavroProcessor;

namespace tavro::render
{
/** How a user writes a value for one of the effect's parameters on the command line, and
    how the program describes what it accepts. Every fact comes from the parameter objects
    themselves: their kind, range, step, choices and default. */

/** A finite number, read as the product reads numbers whatever the locale; nothing for any
    other text. */
std::optional<double> finiteNumber (const juce::String& text);

/** What the parameter accepts, in words: "0 to 1 in steps of 0.01", "on or off",
    "PUMP, SINE, SQUARE, GATE, TRANCE, S&H (or 0 to 5)", "any value from 0 to 1". */
juce::String describeRange (const juce::RangedAudioParameter& parameter);

/** A plain value of the parameter as a user would write it back: "0.85", "on", "1/4". */
juce::String valueText (const juce::RangedAudioParameter& parameter, float plainValue);

/** The parameter's default, written as valueText writes it. */
juce::String describeDefault (const juce::RangedAudioParameter& parameter);

/** The parameter's current value, written as valueText writes it. */
juce::String describeValue (const juce::RangedAudioParameter& parameter);

/** Reads a plain value (the parameter's own units) for the parameter: a number on the
    parameter's grid and inside its range, a choice text or index, or on/off for a switch. The
    failure message names the parameter and what it accepts. */
juce::Result parsePlainValue (const juce::RangedAudioParameter& parameter, const juce::String& text, float& plainValue);

/** Applies "id=value" to the processor, as a host's parameter control would; nothing changes
    when the assignment is refused. */
juce::Result applyAssignment (TavroProcessor& processor, const juce::String& assignment);

/** Every parameter, one per line: ID, display name, what it accepts, default. */
juce::String parameterTable (TavroProcessor& processor);
} // namespace tavro::render
