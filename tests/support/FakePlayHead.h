#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

namespace test_support
{
/** A host's transport whose answers a test sets directly, counting how often it is asked. Used
    by the unit tests on the processor, the benchmarks and the test hosts on the loaded plug-in. */
struct FakePlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        ++calls;
        if (! answers)
            return {};

        PositionInfo info;
        info.setIsPlaying (playing);
        if (bpm)
            info.setBpm (*bpm);
        if (ppq)
            info.setPpqPosition (*ppq);
        if (timeInSamples)
            info.setTimeInSamples (*timeInSamples);
        return info;
    }

    /** Moves the position on by a block, as a playing transport does between blocks. */
    void advance (int samples, double sampleRate)
    {
        if (playing && ppq && bpm)
            *ppq += samples * *bpm / (60.0 * sampleRate);
    }

    mutable int calls = 0;
    bool answers = true;
    bool playing = true;
    std::optional<double> bpm = 120.0;
    std::optional<double> ppq = 0.0;
    std::optional<juce::int64> timeInSamples;
};
} // namespace test_support
