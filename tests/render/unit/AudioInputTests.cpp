// tavro-render's reading path on its own, in this process: every file of the damaged corpus
// opened as the renderer opens it and read to its real end, the intact ones compared with their
// reference. Labelled "unit", so that the sanitizer stage runs it: WAV, AIFF, FLAC and Ogg
// Vorbis decoding (JUCE's readers with our patches, libFLAC, libvorbis) under AddressSanitizer
// and UndefinedBehaviorSanitizer.
#include "AudioFiles.h"
#include "PcmContainer.h"

#include "support/DamagedAudio.h"

#include <gtest/gtest.h>

#include <cstring>

using test_support::DamageOutcome;

namespace
{
/** A file of the test's own, removed afterwards. */
struct ScratchFile
{
    ~ScratchFile() { file.deleteFile(); }

    juce::File file = juce::File::createTempFile (".audio");
};

/** Reads a whole input as the renderer does: blocks from the start to the real end. */
juce::AudioBuffer<float> readToTheEnd (juce::AudioFormatReader& reader)
{
    juce::AudioBuffer<float> audio ((int) reader.numChannels, 0);
    juce::AudioBuffer<float> block ((int) reader.numChannels, 1000);

    for (juce::int64 position = 0; position < reader.lengthInSamples;)
    {
        auto length = (int) juce::jmin ((juce::int64) block.getNumSamples(), reader.lengthInSamples - position);
        EXPECT_TRUE (reader.read (&block, 0, length, position, true, true));
        length = (int) juce::jmin ((juce::int64) length, reader.lengthInSamples - position);

        audio.setSize (audio.getNumChannels(), audio.getNumSamples() + length, true);

        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            audio.copyFrom (channel, audio.getNumSamples() - length, block, channel, 0, length);

        position += length;
    }

    return audio;
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int frames)
{
    float largest = 0.0f;

    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int n = 0; n < frames; ++n)
            largest = juce::jmax (largest, std::abs (a.getSample (channel, n) - b.getSample (channel, n)));

    return largest;
}
} // namespace

TEST (AudioInput, EveryDamagedFileIsRefusedOrReadToTheEndOfWhatItHolds)
{
    for (const auto& damaged : test_support::makeDamagedCorpus())
    {
        SCOPED_TRACE (damaged.name);
        ScratchFile scratch;
        ASSERT_TRUE (scratch.file.replaceWithData (damaged.bytes.getData(), damaged.bytes.getSize()));

        tavro::render::AudioInput input;
        const auto opened = tavro::render::openAudioInput (scratch.file, input);
        const auto audio = opened.wasOk() ? readToTheEnd (*input.reader) : juce::AudioBuffer<float>();

        switch (damaged.outcome)
        {
            case DamageOutcome::refused:
            case DamageOutcome::crashed:
                // Refused when it is opened, or found to hold nothing when it is read.
                EXPECT_TRUE (opened.failed() || audio.getNumSamples() == 0);

                if (opened.failed())
                    EXPECT_TRUE (opened.getErrorMessage().contains (damaged.message)) << opened.getErrorMessage();
                break;

            case DamageOutcome::rendered:
            case DamageOutcome::renderedShort:
            {
                ASSERT_TRUE (opened.wasOk()) << opened.getErrorMessage();

                if (damaged.frames >= 0)
                    EXPECT_EQ (audio.getNumSamples(), damaged.frames);

                EXPECT_EQ (audio.getNumSamples() < input.claimedFrames, damaged.outcome == DamageOutcome::renderedShort) << input.claimedFrames;

                double sampleRate = 0.0;
                const auto reference = test_support::decodeReference (damaged, sampleRate);
                EXPECT_EQ (input.reader->sampleRate, sampleRate);
                ASSERT_EQ (audio.getNumChannels(), reference.getNumChannels());
                ASSERT_LE (audio.getNumSamples(), reference.getNumSamples() + damaged.extraFrames);
                EXPECT_EQ (largestDifference (audio, reference, juce::jmin (audio.getNumSamples(), reference.getNumSamples())), 0.0f);
                break;
            }

            case DamageOutcome::unknown:
                if (opened.wasOk())
                    EXPECT_LE (audio.getNumSamples(), input.claimedFrames);
                break;
        }
    }
}

TEST (AudioInput, SamplesBeyondFourGigabytesAreShownToJuceAsRf64)
{
    // A layout of more data than a RIFF header can count: JUCE's reader is given an RF64 header
    // and reads the first frames of the file as a plain WAV would.
    juce::MemoryOutputStream samples;

    for (int i = 0; i < 1000; ++i)
        samples.writeShort ((short) (i * 17));

    tavro::render::PcmLayout layout;
    layout.numChannels = 1;
    layout.bitsPerSample = 16;
    layout.bytesPerSample = 2;
    layout.sampleRate = 44100.0;
    layout.dataStart = 0;
    layout.frames = layout.claimedFrames = (1ll << 32);

    const auto reader = tavro::render::createPcmReader (std::make_unique<juce::MemoryInputStream> (samples.getMemoryBlock(), true), layout);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 1ll << 32);
    EXPECT_EQ (reader->bitsPerSample, 16u);

    juce::AudioBuffer<float> block (1, 1000);
    reader->read (&block, 0, 1000, 0, true, true);

    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (block.getSample (0, i), (float) ((i * 17) << 16) * (1.0f / (float) 0x7fffffff)) << i;
}

TEST (JuceWavReader, HostileSizesNeitherOverflowNorTrap)
{
    // JUCE's own WAV reader, given the whole file: the renderer never lets it see these chunks,
    // but our copy of JUCE must read them without undefined behaviour (the sanitizer stage
    // checks) or a division that traps.
    const auto chunk = [] (const char* id, const juce::MemoryBlock& body, juce::uint32 size)
    {
        juce::MemoryOutputStream out;
        out.write (id, 4);
        out.writeInt ((int) size);
        out << body;
        return out.getMemoryBlock();
    };
    const auto fmt = [] (int tag, int channels, juce::uint32 rate, juce::uint32 bytesPerSecond, int blockAlign, int bits)
    {
        juce::MemoryOutputStream out;
        out.writeShort ((short) tag);
        out.writeShort ((short) channels);
        out.writeInt ((int) rate);
        out.writeInt ((int) bytesPerSecond);
        out.writeShort ((short) blockAlign);
        out.writeShort ((short) bits);
        return out.getMemoryBlock();
    };
    const auto riff = [] (const char* kind, const juce::MemoryBlock& chunks)
    {
        juce::MemoryOutputStream out;
        out.write (kind, 4);
        out.writeInt (std::strcmp (kind, "RF64") == 0 ? -1 : (int) chunks.getSize() + 4);
        out.write ("WAVE", 4);
        out << chunks;
        return out.getMemoryBlock();
    };
    const juce::MemoryBlock samples (400, true);
    const auto plainFormat = chunk ("fmt ", fmt (1, 2, 44100, 176400, 4, 16), 16);

    juce::MemoryOutputStream ds64;
    ds64.writeInt64 (1000);
    ds64.writeInt64 (std::numeric_limits<juce::int64>::max()); // the data's size
    ds64.writeInt64 (100);
    ds64.writeInt (0);

    juce::MemoryOutputStream label;
    label.write ("adtl", 4);
    label.write ("labl", 4);
    label.writeInt ((int) 0xfffffffe); // a label of nearly 4 GiB
    label.writeInt (1);
    juce::MemoryOutputStream text;
    text.write ("adtl", 4);
    text.write ("ltxt", 4);
    text.writeInt (8); // shorter than its own fields
    text.writeInt64 (0);

    const std::pair<const char*, juce::MemoryBlock> files[] = {
        { "RF64 data size near 2^63",
          riff ("RF64", [&]
                {
                    juce::MemoryOutputStream out;
                    out << chunk ("ds64", ds64.getMemoryBlock(), 28) << plainFormat << chunk ("data", samples, 0xffffffff);
                    return out.getMemoryBlock(); }()) },
        { "adtl label of nearly 4 GiB",
          riff ("RIFF", [&]
                {
                    juce::MemoryOutputStream out;
                    out << plainFormat << chunk ("LIST", label.getMemoryBlock(), 16) << chunk ("data", samples, 400);
                    return out.getMemoryBlock(); }()) },
        { "adtl text shorter than its fields",
          riff ("RIFF", [&]
                {
                    juce::MemoryOutputStream out;
                    out << plainFormat << chunk ("LIST", text.getMemoryBlock(), 24) << chunk ("data", samples, 400);
                    return out.getMemoryBlock(); }()) },
        { "byte rate INT_MIN over a rate of -1",
          riff ("RIFF", [&]
                {
                    juce::MemoryOutputStream out;
                    out << chunk ("fmt ", fmt (1, 2, 0xffffffff, 0x80000000, 4, 100), 16) << chunk ("data", samples, 400);
                    return out.getMemoryBlock(); }()) },
    };

    for (const auto& [what, bytes] : files)
    {
        SCOPED_TRACE (what);
        std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (new juce::MemoryInputStream (bytes, false), true));

        if (reader != nullptr && reader->numChannels <= 2 && reader->lengthInSamples > 0)
        {
            juce::AudioBuffer<float> block ((int) reader->numChannels, 100);
            reader->read (&block, 0, 100, 0, true, true);
        }
    }
}
