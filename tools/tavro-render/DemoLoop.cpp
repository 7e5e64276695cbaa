#include "DemoLoop.h"

#include <cmath>

namespace tavro::render
{
namespace
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    /** A kick: a sine falling from about 150 Hz to 45 Hz, with a short attack and a fast decay. */
    double kick (double t)
    {
        if (t < 0.0 || t > 0.45)
            return 0.0;

        // Phase of a sine whose frequency glides exponentially from 150 Hz to 45 Hz.
        constexpr double low = 45.0, glide = 105.0, sweep = 0.035;
        const auto phase = twoPi * (low * t + glide * sweep * (1.0 - std::exp (-t / sweep)));
        const auto attack = juce::jmin (1.0, t / 0.002);
        return std::sin (phase) * attack * std::exp (-t / 0.14);
    }

    /** One note of the chord: a few harmonics falling off like a soft sawtooth. */
    double note (double frequency, double t, double nyquist)
    {
        double value = 0.0;

        for (int harmonic = 1; harmonic <= 8 && frequency * harmonic < nyquist; ++harmonic)
            value += std::sin (twoPi * frequency * harmonic * t) / std::pow ((double) harmonic, 1.4);

        return value;
    }
} // namespace

juce::AudioBuffer<float> DemoLoop::synthesise() const
{
    const auto beatSeconds = 60.0 / bpm;
    const auto length = (int) std::lround (bars * 4 * beatSeconds * sampleRate);
    juce::AudioBuffer<float> loop (2, length);

    // A minor seventh around A3; the right channel is detuned a little for width.
    const double chord[] = { 110.0, 164.81, 220.0, 261.63, 329.63, 392.0 };
    const double detune[] = { 0.9985, 1.0015 };
    const auto fade = 0.01 * sampleRate;

    for (int channel = 0; channel < 2; ++channel)
    {
        auto* out = loop.getWritePointer (channel);

        for (int n = 0; n < length; ++n)
        {
            const auto t = n / sampleRate;
            const auto beatTime = std::fmod (t, beatSeconds);

            double pad = 0.0;

            for (auto frequency : chord)
                pad += note (frequency * detune[channel], t, 0.5 * sampleRate);

            const auto edge = juce::jmin (1.0, juce::jmin ((double) n, (double) (length - 1 - n)) / fade);
            out[n] = (float) ((0.8 * kick (beatTime) + 0.075 * pad) * edge);
        }
    }

    // Leave a decibel of headroom.
    const auto peak = loop.getMagnitude (0, length);

    if (peak > 0.0f)
        loop.applyGain (0.89f / peak);

    return loop;
}
} // namespace tavro::render
