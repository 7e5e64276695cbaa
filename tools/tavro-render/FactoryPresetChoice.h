#pragma once

#include <juce_core/juce_core.h>

namespace tavro::render
{
/** Finds a factory preset from what a user typed: its number as --list-presets and the
    plug-in's preset box show it (1 to 36), or its name in any letter case. Gives the preset's
    index (0 to 35) for TavroProcessor::applyPreset. */
juce::Result findFactoryPreset (const juce::String& numberOrName, int& presetIndex);

/** The factory presets, one per line: number, name, shape or curve, rate and speed. */
juce::String factoryPresetTable();
} // namespace tavro::render
