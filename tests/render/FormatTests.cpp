/*
 * Checks that tavro-render writes exactly what the plug-in's processor computes. The first test
 * renders WAV, AIFF, FLAC and Ogg Vorbis inputs, mono and stereo, at several rates and block
 * sizes. It compares each output bit for bit with processDirectly, which runs the processor on the
 * decoded input with the same preset and block size. The second test renders one float input to
 * several outputs. It checks that the extension and the --bits or --float option choose the sample
 * format, and that the samples stay within one step of the last bit.
 */
#include "RenderHarness.h"

#include "Plugin.h"

using namespace render_test;

namespace
{
// "Stereo Pump Flow" moves everything at once: gain, balance and the low-pass sweep.
constexpr int stereoPumpFlow = 34;
} // namespace

TEST (RenderFormats, EveryInputFormatInMonoAndStereoComesOutAsTheProcessorMakesIt)
{
    struct Case
    {
        FileKind kind;
        const char* name;
        int channels;
        double sampleRate;
        int blockSize;
    };

    const Case cases[] = {
        { FileKind::wav16, "in16.wav", 1, 44100.0, 512 },
        { FileKind::wav16, "in16.wav", 2, 44100.0, 512 },
        { FileKind::wav24, "in24.wav", 1, 48000.0, 256 },
        { FileKind::wav24, "in24.wav", 2, 96000.0, 1024 },
        { FileKind::wavFloat, "inf.wav", 2, 48000.0, 333 },
        { FileKind::aiff24, "in.aiff", 1, 48000.0, 512 },
        { FileKind::aiff24, "in.aif", 2, 44100.0, 64 },
        { FileKind::flac24, "in.flac", 1, 44100.0, 512 },
        { FileKind::flac24, "in.flac", 2, 48000.0, 2048 },
        { FileKind::oggVorbis, "in.ogg", 1, 44100.0, 512 },
        { FileKind::oggVorbis, "in.ogg", 2, 48000.0, 100 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + ", " + juce::String (c.channels) + " channel(s), " + juce::String (c.sampleRate) + " Hz, block "
                      + juce::String (c.blockSize));
        ScratchFolder scratch;
        // The signal lasts 1.2 seconds at the case's rate, for example 52920 frames at 44100 Hz.
        writeAudio (scratch.file (c.name), makeSignal (c.channels, (int) (c.sampleRate * 1.2), c.sampleRate), c.sampleRate, c.kind);

        const auto run = runRender ({ "--preset", "stereo pump FLOW", "--float", "--block", std::to_string (c.blockSize), c.name, "out.wav" },
                                    scratch.folder());
        ASSERT_EQ (run.exitCode, 0) << run.err;

        const auto input = readAudio (scratch.file (c.name));
        const auto output = readAudio (scratch.file ("out.wav"));
        // The expected audio is computed from the input as read back from the file, so lossy Ogg
        // Vorbis and integer rounding in the input do not count as differences.
        const auto expected = processDirectly (
            input.samples, input.sampleRate, [] (TavroProcessor& p)
            { p.applyPreset (stereoPumpFlow); },
            { 120.0, 0.0, c.blockSize });

        EXPECT_EQ (output.samples.getNumChannels(), c.channels);
        EXPECT_EQ (output.sampleRate, c.sampleRate);
        EXPECT_TRUE (output.floatingPoint);
        EXPECT_EQ (largestDifference (output.samples, expected), 0.0f) << "the file must hold exactly what the processor made";
        // More than 0.05 of difference from the input shows the preset really acted.
        EXPECT_GT (largestDifference (output.samples, input.samples), 0.05f) << "the preset must have changed the sound";
    }
}

TEST (RenderFormats, OutputFormatFollowsTheExtensionAndTheSampleOptions)
{
    struct Case
    {
        const char* output;
        std::vector<std::string> options;
        unsigned int bits;
        bool floatingPoint;
    };

    // Without options the output is 24-bit integer, for FLAC too. The cases also cover an
    // upper-case extension and the --bits=16 form with an equals sign.
    const Case cases[] = {
        { "out.wav", {}, 24, false },
        { "out.WAV", { "--bits", "16" }, 16, false },
        { "out.wav", { "--float" }, 32, true },
        { "out.flac", {}, 24, false },
        { "out.flac", { "--bits=16" }, 16, false },
    };

    ScratchFolder scratch;
    const double rate = 44100.0;
    writeAudio (scratch.file ("in.wav"), makeSignal (2, 30000, rate), rate, FileKind::wavFloat);
    const auto input = readAudio (scratch.file ("in.wav"));
    // One input and one expected result serve every case, since only the output format changes.
    const auto expected = processDirectly (input.samples, rate, {}, {});

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.output);
        std::vector<std::string> arguments = c.options;
        // --overwrite is needed because out.wav is written again by a later case.
        arguments.insert (arguments.end(), { "--overwrite", "in.wav", c.output });

        const auto run = runRender (arguments, scratch.folder());
        ASSERT_EQ (run.exitCode, 0) << run.err;

        const auto output = readAudio (scratch.file (c.output));
        EXPECT_EQ (output.bitsPerSample, c.bits);
        EXPECT_EQ (output.floatingPoint, c.floatingPoint);
        EXPECT_EQ (output.sampleRate, rate);

        // Integer files differ from the processor's floats by the rounding to their last bit.
        const auto oneStep = c.floatingPoint ? 0.0f : 1.0f / (float) (1 << (c.bits - 1));
        EXPECT_LE (largestDifference (output.samples, expected), oneStep);
    }
}
