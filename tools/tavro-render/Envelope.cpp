#include "Envelope.h"

namespace tavro::render
{
EnvelopeRecorder::EnvelopeRecorder (juce::int64 windowLength, int columns)
    : length (juce::jmax ((juce::int64) 0, windowLength))
    , inputPeaks ((size_t) juce::jmax (0, columns), 0.0f)
    , outputPeaks ((size_t) juce::jmax (0, columns), 0.0f)
{
}

void EnvelopeRecorder::add (const juce::AudioBuffer<float>& dry, const juce::AudioBuffer<float>& wet, juce::int64 start)
{
    const auto columns = (juce::int64) inputPeaks.size();

    if (columns == 0)
        return;

    const auto end = juce::jmin (start + (juce::int64) wet.getNumSamples(), length);

    for (auto position = start; position < end;)
    {
        const auto column = position * columns / length;
        const auto columnEnd = juce::jmin (end, ((column + 1) * length + columns - 1) / columns);
        const auto offset = (int) (position - start);
        const auto count = (int) (columnEnd - position);

        addPeaks (inputPeaks, dry, offset, count, (int) column);
        addPeaks (outputPeaks, wet, offset, count, (int) column);
        position = columnEnd;
    }
}

void EnvelopeRecorder::addPeaks (std::vector<float>& peaks, const juce::AudioBuffer<float>& buffer, int offset, int count, int column)
{
    auto& peak = peaks[(size_t) column];

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        peak = juce::jmax (peak, buffer.getMagnitude (channel, offset, count));
}
} // namespace tavro::render
