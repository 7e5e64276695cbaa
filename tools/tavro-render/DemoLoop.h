#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tavro::render
{
/** The built-in demo's dry loop: a kick drum on every beat under a sustained minor-seventh
    chord, in stereo. Made from sines alone, so it is the same on every machine. */
struct DemoLoop
{
    double sampleRate = 48000.0;
    double bpm = 128.0;
    int bars = 4; // of four beats

    juce::AudioBuffer<float> synthesise() const;
};
} // namespace tavro::render
