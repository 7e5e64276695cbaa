#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** Preset files: one state blob in a file with the extension ".tavro". */
namespace tavro
{
/** Writes a blob to a preset file, making its folder if missing. The blob goes into a temporary
    file beside the target, is read back, and only then replaces the target, so that a failed
    write never damages a preset that is already there. */
bool writePresetFile (const juce::File& file, const juce::MemoryBlock& blob);

/** The blob in a preset file, if the file can be one: not empty and no larger than a state. */
std::optional<juce::MemoryBlock> readPresetFile (const juce::File& file);
} // namespace tavro
