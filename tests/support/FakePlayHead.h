#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

namespace test_support
{
/** A play head whose answers a test sets directly, counting how often it is asked. Used by the
    unit tests on the processor and by the test host on the loaded plug-in. */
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
        return info;
    }

    mutable int calls = 0;
    bool answers = true;
    bool playing = true;
    std::optional<double> bpm = 120.0;
    std::optional<double> ppq = 0.0;
};
} // namespace test_support
