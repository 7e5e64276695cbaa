#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

namespace test_support
{
/** What tavro-render must make of a damaged file. */
enum class DamageOutcome
{
    rendered,      // the whole of its audio, without a word
    renderedShort, // the audio it really holds, less than its header claims, with a warning
    refused,       // exit 1 and a line that says why
    crashed,       // the decoder crashes: exit 1 and "the decoder crashed (signal N)"
    unknown        // random damage: any of the above, each done properly
};

/** One file of the damaged corpus. */
struct DamagedFile
{
    juce::String family; // the kind of damage: "wav-data-claims-more", "aiff-sample-size", ...
    juce::String name;   // the file's name, unique in the corpus even without its extension
    juce::MemoryBlock bytes;
    DamageOutcome outcome = DamageOutcome::unknown;
    juce::String message; // part of the line the program prints for it (refusal, warning or crash)

    /** rendered and renderedShort: an intact file holding the audio this one holds, read with
        JUCE's own reader (for renderedShort, the file holds a prefix of it). */
    juce::MemoryBlock reference;
    juce::int64 frames = -1; // the frames it holds, where known in advance
    int frameMultiple = 1;   // without frames: what it holds is whole blocks of this (or the whole)
    int extraFrames = 0;     // without frames: how far past the intact file's end its decoder may
                             // run (a last block whose trimming the damage took away)
};

/** The corpus: a few hundred WAV, RF64, AIFF, AIFF-C, FLAC and Ogg Vorbis files, each damaged in
    one way (sizes that lie, cut short, metadata that lies, sample formats out of range, random
    bytes in headers and frames), plus intact files of the forms that are easy to get wrong
    (12- and 20-bit PCM, 64-bit float, AIFF-C, a WAV named as something else). Made from fixed
    seeds: the same bytes on every run. */
std::vector<DamagedFile> makeDamagedCorpus();

/** The audio of a file's intact reference, decoded by JUCE's own reader for its format, and its
    sample rate. */
juce::AudioBuffer<float> decodeReference (const DamagedFile& file, double& sampleRate);

/** An intact stereo 16-bit WAV of the given length, for batches that mix good and bad files. */
juce::MemoryBlock makeGoodWav (int frames, int seed);
} // namespace test_support
