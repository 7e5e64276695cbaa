#pragma once

#include "PcmContainer.h"

#include <memory>
#include <optional>

namespace tavro::render
{
/** An input file opened for reading. */
struct AudioInput
{
    std::unique_ptr<juce::AudioFormatReader> reader;

    /** The frames the file's header claims. The reader's lengthInSamples is what the file
        holds: for WAV and AIFF it is known at once (the claim, cut at the end of the file); a
        FLAC or Ogg Vorbis stream that ends before its claim lowers it while it is read. */
    juce::int64 claimedFrames = 0;
};

/** Opens a regular file as WAV, RF64, AIFF, AIFF-C, FLAC or Ogg Vorbis, recognised by its
    content whatever its name. WAV and AIFF are read through their chunks' checks
    (PcmContainer.h). Refuses anything else, a file that holds no audio and channel counts other
    than one or two, which the effect's buses cannot take. */
juce::Result openAudioInput (const juce::File& file, AudioInput& input);

/** Why a path cannot be read as a file: it is missing, a folder, not a regular file (a FIFO,
    a device, a socket) or not readable. Nothing for a readable regular file. */
std::optional<juce::String> whyNotAReadableFile (const juce::File& file);

/** How the output is encoded: the format follows the file's extension, the sample type the
    options (24-bit integers unless asked otherwise). */
struct OutputEncoding
{
    Container container = Container::wav; // or flac
    int bitsPerSample = 24;
    bool floatingPoint = false;

    /** "24-bit WAV", "32-bit float WAV", "16-bit FLAC". */
    juce::String describe() const;
};

juce::Result chooseOutputEncoding (const juce::File& output, std::optional<int> bits, bool floatingPoint,
                                   OutputEncoding& encoding);

/** A writer for the encoding into the given file, which is created or replaced. */
juce::Result createAudioWriter (const OutputEncoding& encoding, const juce::File& file, double sampleRate,
                                int numChannels, std::unique_ptr<juce::AudioFormatWriter>& writer);

/** Reads a finished output back: its header must declare exactly the frames and channels
    written and the file must hold all of them (a FLAC file is decoded whole and its MD5
    signature checked). A write that failed at any point, the header's last update included,
    shows here. */
juce::Result checkWrittenFile (const juce::File& file, const OutputEncoding& encoding, juce::int64 frames, int numChannels);
} // namespace tavro::render
