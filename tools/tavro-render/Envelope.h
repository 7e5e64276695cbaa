#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace tavro::render
{
/** The envelopes of the input and the output over the first samples of a render, reduced to a
    fixed number of columns as they arrive. Column c covers the samples
    [c * length / columns, (c + 1) * length / columns) of every channel and holds their peak
    (largest magnitude) and their RMS level. */
class EnvelopeRecorder
{
public:
    EnvelopeRecorder (juce::int64 windowLength, int columns);

    /** Adds one block of the render, the samples before and after processing. */
    void add (const juce::AudioBuffer<float>& dry, const juce::AudioBuffer<float>& wet, juce::int64 start);

    const std::vector<float>& inputPeaks() const noexcept { return input.peaks; }
    const std::vector<float>& outputPeaks() const noexcept { return output.peaks; }
    std::vector<float> outputLevels() const { return output.levels(); }

private:
    struct Columns
    {
        explicit Columns (size_t count);
        void add (const juce::AudioBuffer<float>& buffer, int offset, int count, size_t column);
        std::vector<float> levels() const;

        std::vector<float> peaks;
        std::vector<double> sumsOfSquares;
        std::vector<juce::int64> counts;
    };

    juce::int64 length;
    size_t columns;
    Columns input, output;
};
} // namespace tavro::render
