/*
 * A play head for a simulated 4/4 host at a fixed tempo. moveTo sets the block's first sample, and
 * getPosition derives every field from that sample and the start beat.
 */
#include "HostTransport.h"

#include <cmath>

namespace tavro::render
{
HostTransport::HostTransport (double tempo, double firstBeat, double rate) noexcept
    : bpm (tempo)
    , startBeats (firstBeat)
    , sampleRate (rate)
{
}

void HostTransport::moveTo (juce::int64 samplePosition) noexcept { position = samplePosition; }

juce::Optional<juce::AudioPlayHead::PositionInfo> HostTransport::getPosition() const
{
    // With startBeats 0 at 120 bpm and 48000 Hz, sample 96000 is beat 4, where bar 1 begins.
    const auto beats = startBeats + (double) position * bpm / (60.0 * sampleRate);
    const auto secondsPerBeat = 60.0 / bpm;

    PositionInfo info;
    info.setBpm (bpm);
    info.setTimeSignature (TimeSignature { 4, 4 });
    info.setPpqPosition (beats);
    info.setPpqPositionOfLastBarStart (std::floor (beats / 4.0) * 4.0);
    info.setBarCount ((juce::int64) std::floor (beats / 4.0));
    info.setTimeInSamples ((juce::int64) std::llround (startBeats * secondsPerBeat * sampleRate) + position);
    info.setTimeInSeconds (beats * secondsPerBeat);
    info.setIsPlaying (true);
    return info;
}
} // namespace tavro::render
