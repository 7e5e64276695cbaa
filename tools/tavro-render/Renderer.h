#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

class TavroProcessor;

namespace tavro::render
{
/** The simulated host around one render. */
struct HostSettings
{
    double bpm = 120.0;      // the transport's tempo
    double startBeats = 0.0; // musical position of the first sample
    int blockSize = 512;     // samples per processBlock call (the last block may be shorter)
};

/** What a render reports while it runs. Every member may be left empty. */
struct RenderCallbacks
{
    /** After each block: samples done so far. */
    std::function<void (juce::int64 samplesDone)> progress;

    /** After each block: the block as read and as processed, and the position of its first sample. */
    std::function<void (const juce::AudioBuffer<float>& dry, const juce::AudioBuffer<float>& wet, juce::int64 start)> observe;
};

struct RenderReport
{
    juce::int64 samplesWritten = 0;
    float outputPeak = 0.0f; // largest absolute output sample
};

/** Runs the processor over everything the reader holds, as a host plays a file from start to
    end: it sets the bus layout to the reader's channel count, prepares the processor for the
    reader's sample rate and the block size, attaches a playing transport, and writes every
    processed block to the writer. The output has exactly as many samples as the input: the
    reader's length, which a FLAC or Ogg stream lowers as it reads if it ends early. The writer
    is left open: the caller closes it, which completes the file. */
juce::Result renderFile (TavroProcessor& processor, juce::AudioFormatReader& reader, juce::AudioFormatWriter& writer,
                         const HostSettings& host, const RenderCallbacks& callbacks, RenderReport& report);

/** Sets the processor's buses to mono or stereo, as a host does before preparing it. */
juce::Result setChannelLayout (TavroProcessor& processor, int numChannels);
} // namespace tavro::render
