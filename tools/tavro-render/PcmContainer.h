#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace tavro::render
{
/** The kinds of audio file the renderer reads, told apart by their first bytes. */
enum class Container
{
    unknown,
    wav,  // RIFF, RF64 or BW64 WAVE
    aiff, // FORM AIFF or AIFC
    flac,
    ogg
};

/** The container that the first bytes of a file announce (12 are enough). */
Container recogniseContainer (const void* firstBytes, size_t size);

/** How and where an uncompressed WAV, RF64, AIFF or AIFF-C file stores its samples: read from
    the file's own chunks, and believed only as far as the file's size bears them out. */
struct PcmLayout
{
    bool aiff = false;      // AIFF or AIFF-C; otherwise WAV or RF64
    bool bigEndian = false; // AIFF's samples, except AIFF-C's 'sowt'
    bool floatingPoint = false;
    int numChannels = 0;
    int bitsPerSample = 0;  // the bits that carry the signal: 12 in a 16-bit container
    int bytesPerSample = 0; // the container
    double sampleRate = 0.0;
    juce::uint8 aiffRate[10] {};   // AIFF's own 80-bit form of the rate
    juce::int64 dataStart = 0;     // the byte at which the first frame starts
    juce::int64 claimedFrames = 0; // what the header says the file holds
    juce::int64 frames = 0;        // what the file does hold: the claim, cut at the end of the file

    int bytesPerFrame() const noexcept { return numChannels * bytesPerSample; }
};

/** Walks the chunks of a WAV, RF64, AIFF or AIFF-C file up to its format and its samples. Every
    size is checked against the file's size before it is used and nothing is allocated for a
    chunk; metadata chunks are skipped unread. Fails with the reason for a file whose chunks
    run past its end before the samples are found, that has no format chunk, or whose sample
    format is out of the container's range or compressed. A file without samples is not a
    failure: its layout has no frames. */
juce::Result readPcmLayout (juce::InputStream& file, PcmLayout& layout);

/** JUCE's WAV or AIFF reader over the file seen through a plain header that holds only what
    the layout says: the format, and the frames the file really holds. The reader never sees
    the file's own chunks, so it neither parses metadata nor reads past the samples. */
std::unique_ptr<juce::AudioFormatReader> createPcmReader (std::unique_ptr<juce::InputStream> file, const PcmLayout& layout);
} // namespace tavro::render
