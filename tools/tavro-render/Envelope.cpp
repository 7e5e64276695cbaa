/*
 * Reduces the dry and wet blocks of a render to per-column peaks and RMS levels as they arrive.
 * add splits each block where columns change and passes each slice to the input and output
 * Columns, which keep running peaks, sums of squares and sample counts until levels() turns them
 * into RMS values.
 */
#include "Envelope.h"

#include <cmath>

namespace tavro::render
{
// Negative sizes clamp to zero, which makes add do nothing.
EnvelopeRecorder::EnvelopeRecorder (juce::int64 windowLength, int columnCount)
    : length (juce::jmax ((juce::int64) 0, windowLength))
    , columns ((size_t) juce::jmax (0, columnCount))
    , input (columns)
    , output (columns)
{
}

void EnvelopeRecorder::add (const juce::AudioBuffer<float>& dry, const juce::AudioBuffer<float>& wet, juce::int64 start)
{
    if (columns == 0 || length == 0)
        return;

    const auto count = (juce::int64) columns;
    // Samples at or past the window length are ignored, and dry must hold at least as many samples
    // as wet.
    const auto end = juce::jmin (start + (juce::int64) wet.getNumSamples(), length);

    for (auto position = start; position < end;)
    {
        const auto column = position * count / length;
        // The first position of the next column, rounded up to agree with the floor above: with
        // length 10 and 4 columns, the columns start at 0, 3, 5 and 8.
        const auto columnEnd = juce::jmin (end, ((column + 1) * length + count - 1) / count);
        const auto offset = (int) (position - start);
        const auto samples = (int) (columnEnd - position);

        input.add (dry, offset, samples, (size_t) column);
        output.add (wet, offset, samples, (size_t) column);
        position = columnEnd;
    }
}

EnvelopeRecorder::Columns::Columns (size_t count)
    : peaks (count, 0.0f)
    , sumsOfSquares (count, 0.0)
    , counts (count, 0)
{
}

void EnvelopeRecorder::Columns::add (const juce::AudioBuffer<float>& buffer, int offset, int count, size_t column)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const auto* samples = buffer.getReadPointer (channel, offset);

        for (int i = 0; i < count; ++i)
        {
            peaks[column] = juce::jmax (peaks[column], std::abs (samples[i]));
            sumsOfSquares[column] += (double) samples[i] * (double) samples[i];
        }

        // Counted once per channel, so the RMS pools every channel of the column.
        counts[column] += count;
    }
}

std::vector<float> EnvelopeRecorder::Columns::levels() const
{
    std::vector<float> result (peaks.size(), 0.0f);

    for (size_t i = 0; i < result.size(); ++i)
        if (counts[i] > 0)
            result[i] = (float) std::sqrt (sumsOfSquares[i] / (double) counts[i]);

    return result;
}
} // namespace tavro::render
