/*
 * Tests of tavro-render's settings, where each test runs the program in a scratch folder and
 * compares out.wav with what processDirectly gives after TavroProcessor is configured the same way
 * in this process. Most tests demand an exact match. The fixture writes one float WAV input per
 * test and reads it back, so the in-process reference is fed the samples the program decodes. Two
 * tests check timing instead: GATE on a constant input shows where cycles fall for each transport
 * option, and renders at several block sizes are checked against one at 512.
 */
#include "RenderHarness.h"

#include "Plugin.h"

#include <cmath>

using namespace render_test;

namespace
{
/** A folder with a short stereo input, in.wav, at 44.1 kHz. */
struct RenderFixture : public ::testing::Test
{
    void SetUp() override
    {
        // Floating-point WAV, so the file keeps the generated samples without 16- or 24-bit
        // rounding.
        writeAudio (scratch.file ("in.wav"), makeSignal (2, 40000, rate), rate, FileKind::wavFloat);
        input = readAudio (scratch.file ("in.wav")).samples;
    }

    ProgramRun render (std::vector<std::string> options)
    {
        // The caller's options go before the file names; --overwrite lets the renders inside a
        // loop replace the previous out.wav.
        options.insert (options.end(), { "--float", "--overwrite", "in.wav", "out.wav" });
        return runRender (options, scratch.folder());
    }

    // Reads whichever out.wav the last render left, so call it only after a render that succeeded.
    juce::AudioBuffer<float> rendered() { return readAudio (scratch.file ("out.wav")).samples; }

    ScratchFolder scratch;
    const double rate = 44100.0;
    juce::AudioBuffer<float> input;
};
} // namespace

// The program's preset numbers count from 1 while applyPreset counts from 0, so "11" must match
// applyPreset (10); the third form shows names match regardless of case and extra spaces.
TEST_F (RenderFixture, PresetByNumberOrByNameIsTheFactoryPreset)
{
    // "Filter Tavro" is the eleventh entry of the preset box.
    const std::vector<std::vector<std::string>> ways {
        { "--preset", "11" },
        { "--preset", "Filter Tavro" },
        { "--preset=  filter   TAVRO " },
    };

    // The empty Transport means 120 BPM from beat 0 in blocks of 512.
    const auto expected = processDirectly (input, rate, [] (TavroProcessor& p)
                                           { p.applyPreset (10); },
                                           {});

    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.front());
        const auto run = render (way);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_EQ (largestDifference (rendered(), expected), 0.0f);
    }
}

TEST_F (RenderFixture, SetChangesParametersInTheirOwnUnitsOnTopOfAPreset)
{
    // Choice parameters take their words: SQUARE must give the same result as index 2, and "1/8 D"
    // the same as index 6.
    const auto run = render ({ "--preset", "3", "--set", "shape=SQUARE", "--set", "rate=1/8 D", "--set", "volume=0.4", "--set", "pan=0.6",
                               "--set", "filter=0.25", "--set", "cutoff=5000", "--set", "mix=0.7", "--set", "speed=1.5", "--set",
                               "point00=0.125" });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    const auto expected = processDirectly (
        input, rate, [] (TavroProcessor& p)
        {
            p.applyPreset (2);
            setPlain (p, "shape", 2.0f);
            setPlain (p, "rate", 6.0f);
            setPlain (p, "volume", 0.4f);
            setPlain (p, "pan", 0.6f);
            setPlain (p, "filter", 0.25f);
            setPlain (p, "cutoff", 5000.0f);
            setPlain (p, "mix", 0.7f);
            setPlain (p, "speed", 1.5f);
            setPlain (p, "point00", 0.125f); },
        {});

    EXPECT_EQ (largestDifference (rendered(), expected), 0.0f);
}

// A switch accepts on, true, 1 or yes for 1 and OFF for 0; a choice also accepts its index as a
// number.
TEST_F (RenderFixture, SwitchesAndChoicesAcceptWordsOrNumbers)
{
    const auto expected = processDirectly (
        input, rate, [] (TavroProcessor& p)
        {
            setPlain (p, "shape", 4.0f);
            setPlain (p, "custom", 1.0f);
            setPlain (p, "host", 0.0f);
            setPlain (p, "tempo", 97.5f); },
        {});

    for (const auto& custom : { "custom=on", "custom=true", "custom=1", "custom=yes" })
    {
        SCOPED_TRACE (custom);
        const auto run = render ({ "--set", "shape=4", "--set", custom, "--set", "host=OFF", "--set", "tempo=97.5" });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_EQ (largestDifference (rendered(), expected), 0.0f);
    }
}

TEST_F (RenderFixture, StateFileSetsEveryParameterAndSetStillWins)
{
    const auto configure = [] (TavroProcessor& p)
    {
        p.applyPreset (29);
        setPlain (p, "custom", 1.0f);

        // Every point gets a distinct-looking value: for i = 2, 14 % 11 = 3, giving 0.3; values
        // stay within 0.0 to 1.0.
        for (int i = 0; i < 33; ++i)
            setPlain (p, "point" + juce::String (i).paddedLeft ('0', 2), (float) ((i * 7) % 11) / 10.0f);
    };

    {
        // The state file is written from a separate processor, which is destroyed before the
        // render runs.
        TavroProcessor source;
        configure (source);
        juce::MemoryBlock state;
        source.getStateInformation (state);
        ASSERT_TRUE (scratch.file ("mine.tavro").replaceWithData (state.getData(), state.getSize()));
    }

    auto run = render ({ "--state", "mine.tavro" });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_EQ (largestDifference (rendered(), processDirectly (input, rate, configure, {})), 0.0f);

    // --set is applied after the state file loads, so volume ends at 0.12 whatever the state held.
    run = render ({ "--state", "mine.tavro", "--set", "volume=0.12" });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto expected = processDirectly (
        input, rate, [&] (TavroProcessor& p)
        { configure (p); setPlain (p, "volume", 0.12f); },
        {});
    EXPECT_EQ (largestDifference (rendered(), expected), 0.0f);
}

// "Broken Steps" and "12" both must equal applyPreset (11); the second run gives --free and --bpm
// 97.5 instead of host and tempo, so the saved file must store them as host off and tempo 97.5.
TEST_F (RenderFixture, SavedPresetLoadsBackInThePlugin)
{
    const auto reference = [] (TavroProcessor& p)
    {
        p.applyPreset (11);
        setPlain (p, "pan", 0.25f);
        setPlain (p, "host", 0.0f);
        setPlain (p, "tempo", 97.5f);
        setPlain (p, "speed", 1.234f);
    };

    // Without audio, and beside a render.
    const std::vector<std::vector<std::string>> runs {
        { "--preset", "Broken Steps", "--set", "pan=0.25", "--set", "host=off", "--set", "tempo=97.5", "--set", "speed=1.234",
          "--save-preset", "mine.tavro", "--overwrite" },
        { "--preset", "12", "--set", "pan=0.25", "--free", "--bpm", "97.5", "--set", "speed=1.234", "--save-preset", "mine.tavro", "--overwrite",
          "in.wav", "out.wav" },
    };

    for (const auto& arguments : runs)
    {
        // The last argument differs between the runs ("--overwrite" or "out.wav"), which tells
        // them apart in a failure.
        SCOPED_TRACE (arguments.back());
        const auto run = runRender (arguments, scratch.folder());
        ASSERT_EQ (run.exitCode, 0) << run.err;

        TavroProcessor loaded, expected;
        setPlain (loaded, "volume", 0.0f); // so that the load has something to change
        ASSERT_TRUE (loaded.loadPresetFile (scratch.file ("mine.tavro")));
        reference (expected);

        // Compares every parameter's normalised value, naming the parameter on a mismatch.
        for (int i = 0; i < expected.getParameters().size(); ++i)
            EXPECT_EQ (loaded.getParameters()[i]->getValue(), expected.getParameters()[i]->getValue())
                << loaded.getParameters()[i]->getName (32);
    }
}

TEST (RenderTransport, CyclesSitOnTheHostGridOrRunFreeAtTheManualTempo)
{
    // GATE at full depth passes the first quarter of every cycle and silences the rest, so the
    // open stretches of a constant input show where the effect put its cycles.
    struct Case
    {
        std::vector<std::string> options;
        double cycleSamples;
        double startPhase;
    };

    const double rate = 48000.0;
    // Cycle lengths at 48 kHz: a quarter at 120 BPM is 0.5 s, which is 24000 samples; at 90 BPM it
    // is 32000; a triplet eighth is 32000 / 3; at 60 BPM it is 48000. A start of -1.25 gives phase
    // -1.25 - floor (-1.25) = 0.75. The last case ignores --bpm 90 because host is off, and 240
    // BPM gives 12000.
    const Case cases[] = {
        { {}, 24000.0, 0.0 },                                             // 1/4 at 120 BPM from beat 0
        { { "--start", "0.5" }, 24000.0, 0.5 },                           // from the middle of a beat
        { { "--start", "-1.25" }, 24000.0, 0.75 },                        // before the song's start
        { { "--bpm", "90" }, 32000.0, 0.0 },                              // host tempo
        { { "--bpm", "90", "--set", "rate=1/8 T" }, 32000.0 / 3.0, 0.0 }, // a triplet eighth
        { { "--free", "--bpm", "60", "--start", "0.5" }, 48000.0, 0.0 },  // free: the position is not followed
        { { "--bpm", "90", "--set", "host=off", "--set", "tempo=240" }, 12000.0, 0.0 },
    };

    ScratchFolder scratch;
    writeAudio (scratch.file ("dc.wav"), makeConstant (1, 96000, 0.5f), rate, FileKind::wavFloat);

    for (const auto& c : cases)
    {
        std::vector<std::string> arguments { "--set", "shape=GATE", "--set", "volume=1", "--float", "--overwrite", "dc.wav", "out.wav" };
        // Each case's options are placed before the fixed arguments, so the file names stay last.
        arguments.insert (arguments.begin(), c.options.begin(), c.options.end());
        std::string described;

        for (const auto& option : c.options)
            described += option + " ";

        SCOPED_TRACE (described);

        const auto run = runRender (arguments, scratch.folder());
        ASSERT_EQ (run.exitCode, 0) << run.err;
        const auto output = readAudio (scratch.file ("out.wav")).samples;
        // The output keeps the input's length of 2 s at 48 kHz.
        ASSERT_EQ (output.getNumSamples(), 96000);

        // Away from each edge by ten of the smoothers' 2 ms time constants.
        const double margin = 1000.0;
        int checked = 0;

        for (int n = 0; n < output.getNumSamples(); ++n)
        {
            // fromEdge is the distance in samples to the nearest of the edges at phase 0, 0.25 and
            // 1. For example, with 24000-sample cycles, n = 3000 gives phase 0.125 and fromEdge
            // 3000, so the sample is checked and expected to be 0.5.
            const auto cycles = c.startPhase + n / c.cycleSamples;
            const auto phase = cycles - std::floor (cycles);
            const auto fromEdge = juce::jmin (std::abs (phase - 0.25), phase, 1.0 - phase) * c.cycleSamples;

            // Skips samples near an edge and the first 1000, where the smoothers are still
            // settling from the start.
            if (fromEdge < margin || n < margin)
                continue;

            const auto expected = phase < 0.25 ? 0.5f : 0.0f;
            ASSERT_NEAR (output.getSample (0, n), expected, 0.002f) << "sample " << n << ", phase " << phase;
            ++checked;
        }

        // Guards against the margins skipping so much that the check proves little.
        EXPECT_GT (checked, 40000);
    }
}

TEST_F (RenderFixture, BlockSizeChangesNothingButWhereTheClockSnapsToTheHost)
{
    // Drop Pump with a filter sweep: a 1/4 cycle at 120 BPM lasts 22050 samples at 44.1 kHz,
    // so the file holds one cycle start inside it.
    const int cycle = 22050;
    const std::vector<std::string> settings { "--preset", "1", "--set", "filter=0.5" };

    const auto renderWith = [&] (const char* block, bool free)
    {
        auto options = settings;
        options.insert (options.end(), { "--block", block });

        if (free)
            options.push_back ("--free");

        const auto run = render (options);
        EXPECT_EQ (run.exitCode, 0) << run.err;
        return rendered();
    };

    for (const bool free : { true, false })
    {
        // Each mode has its own reference at block size 512, so free and locked are never compared
        // with each other.
        const auto reference = renderWith ("512", free);

        for (const auto* block : { "1", "64", "1000", "65536" })
        {
            SCOPED_TRACE (std::string (free ? "free, block " : "locked, block ") + block);
            const auto output = renderWith (block, free);

            if (free)
            {
                // Running free, the block size must not change a single sample.
                EXPECT_EQ (largestDifference (output, reference), 0.0f);
                continue;
            }

            // Locked, each block starts at the phase the host's position gives, while inside a
            // block the phase is summed sample by sample; where a block starts right on a cycle
            // start the two can put the wrap one sample apart. Elsewhere nothing differs.
            const int afterWrap = 1323; // 30 ms: fifteen of the smoothers' time constants

            for (int channel = 0; channel < 2; ++channel)
            {
                for (int n = 0; n < output.getNumSamples(); ++n)
                {
                    const auto difference = std::abs (output.getSample (channel, n) - reference.getSample (channel, n));
                    // The loose tolerance covers samples 22049 to 23372, from one sample before
                    // the cycle start to 30 ms after it; every other sample must match within
                    // 1e-5.
                    const bool nearWrap = n >= cycle - 1 && n < cycle + afterWrap;
                    ASSERT_LT (difference, nearWrap ? 0.05f : 1.0e-5f) << "sample " << n;
                }
            }
        }
    }
}
