#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace tavro::render
{
/** The peak envelopes of the input and the output over the first samples of a render, reduced
    to a fixed number of columns as they arrive: column c holds the largest magnitude, over all
    channels, of the samples [c * length / columns, (c + 1) * length / columns). */
class EnvelopeRecorder
{
public:
    EnvelopeRecorder (juce::int64 windowLength, int columns);

    /** Adds one block of the render, the samples before and after processing. */
    void add (const juce::AudioBuffer<float>& dry, const juce::AudioBuffer<float>& wet, juce::int64 start);

    const std::vector<float>& input() const noexcept { return inputPeaks; }
    const std::vector<float>& output() const noexcept { return outputPeaks; }

private:
    static void addPeaks (std::vector<float>& peaks, const juce::AudioBuffer<float>& buffer, int offset, int length, int column);

    juce::int64 length;
    std::vector<float> inputPeaks;
    std::vector<float> outputPeaks;
};
} // namespace tavro::render
