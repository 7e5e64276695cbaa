#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tavro::render
{
/** The transport of a simulated host that plays a file from a given musical position at a
    steady tempo in 4/4: what a DAW's play head reports at the start of each block. The
    position of a block is computed from its first sample, not summed block by block, so it
    carries no rounding drift however long the file. */
class HostTransport final : public juce::AudioPlayHead
{
public:
    HostTransport (double bpm, double startBeats, double sampleRate) noexcept;

    /** Moves the play position to the first sample of the next block. */
    void moveTo (juce::int64 samplePosition) noexcept;

    juce::Optional<PositionInfo> getPosition() const override;

private:
    double bpm;
    double startBeats;
    double sampleRate;
    juce::int64 position = 0;
};
} // namespace tavro::render
