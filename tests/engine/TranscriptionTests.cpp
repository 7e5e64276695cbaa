// The engine against the literal transcription of the formulas (LiteralChain.h): long runs with
// moving parameters, every shape and the custom curve, mono and stereo, host locked, free and
// stopped, blocks of every size, inputs within +-1. The transcription calls the C library's exp,
// exp2f and cos one sample at a time; the engine computes the same functions a chunk at a time
// (engine/VectorMath.h), so the values that pass through them may differ in their last bits:
// every output sample, the curve smoother and the filter states stay within maxDifference of
// the transcription. Everything else (the clock, the phase, the parameter smoothers, what the
// block publishes) matches bit for bit after every block. A second transcription, given the
// scalar forms of the engine's own functions in place of the C library's, must match the engine
// bit for bit in everything: chunking and vector maths change no bit. A second engine, held to the
// SSE2 kernels, must match the first (which takes AVX2 on processors that have it) bit for bit.
#include "LiteralChain.h"

#include "Plugin.h"
#include "engine/VectorMath.h"
#include "support/Bits.h"
#include "support/Processor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <random>
#include <vector>

namespace
{
constexpr float maxDifference = 1.0e-6f;

using test_support::bitsOf;

enum class Clock
{
    locked,
    free,
    stopped
};

const char* clockName (Clock c)
{
    return c == Clock::locked ? "locked" : c == Clock::free ? "free"
                                                            : "stopped";
}

/** A host transport that plays, loops, seeks, rounds its reported position now and then, and
    changes tempo. */
struct ScriptedHost
{
    explicit ScriptedHost (Clock m)
        : mode (m)
    {
    }

    tavro::HostPosition positionFor (std::mt19937& rng)
    {
        tavro::HostPosition p;
        p.sampleRate = 48000.0;

        if (mode == Clock::free)
            return p; // no play head at all

        p.hasPosition = true;
        p.playing = mode == Clock::locked;
        p.bpm = bpm;

        std::uniform_int_distribution<int> event (0, 99);
        const auto e = event (rng);
        if (e < 3)
            ppq = 4.0 * std::uniform_int_distribution<int> (0, 16) (rng); // loop or seek
        else if (e < 6)
            bpm = std::uniform_real_distribution<double> (60.0, 190.0) (rng);

        p.ppq = e < 20 ? std::round (ppq * 1920.0) / 1920.0 : ppq; // a rounding host
        return p;
    }

    void advance (int samples) { ppq += samples * bpm / (60.0 * 48000.0); }

    Clock mode;
    double bpm = 124.0;
    double ppq = 3.37;
};

/** Settings that move: every few blocks some parameters jump, others hold long enough for
    the smoothers to settle. */
struct ScriptedSettings
{
    ScriptedSettings (int curveSource, std::uint32_t seed)
    {
        std::mt19937 rng (seed);
        if (curveSource == 6)
            s.custom = 1.0f;
        else
            s.shape = (float) curveSource;

        for (auto& p : s.curve)
            p = std::uniform_real_distribution<float> (0.0f, 1.0f) (rng);

        s.volume = 0.85f;
        s.pan = 0.7f;
        s.filter = 0.6f;
        s.cutoff = 3000.0f;
        s.mix = 1.0f;
    }

    void step (std::mt19937& rng, bool allowShapeChange)
    {
        std::uniform_int_distribution<int> what (0, 29);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);

        switch (what (rng))
        {
            case 0:
                s.volume = std::round (unit (rng) * 100.0f) / 100.0f;
                break;
            case 1:
                s.pan = std::round (unit (rng) * 100.0f) / 100.0f;
                break;
            case 2:
                s.filter = unit (rng) < 0.3f ? 0.0f : std::round (unit (rng) * 100.0f) / 100.0f;
                break;
            case 3:
                s.cutoff = unit (rng) < 0.3f ? 20000.0f : std::round (40.0f + unit (rng) * 19960.0f);
                break;
            case 4:
                s.mix = unit (rng) < 0.5f ? 1.0f : std::round (unit (rng) * 100.0f) / 100.0f;
                break;
            case 5:
                s.rate = (float) std::uniform_int_distribution<int> (0, 7) (rng);
                break;
            case 6:
                s.speed = std::round ((0.25f + unit (rng) * 3.75f) * 1000.0f) / 1000.0f;
                break;
            case 7:
                s.tempo = std::round ((30.0f + unit (rng) * 270.0f) * 100.0f) / 100.0f;
                break;
            case 8:
                s.curve[(size_t) std::uniform_int_distribution<int> (0, 32) (rng)] = unit (rng);
                break;
            case 10:
                s.host = unit (rng) < 0.2f ? 0.0f : 1.0f;
                break;
            case 9:
                if (allowShapeChange)
                {
                    s.shape = (float) std::uniform_int_distribution<int> (0, 5) (rng);
                    s.custom = unit (rng) < 0.3f ? 1.0f : 0.0f;
                }
                break;
            default:
                break; // most blocks change nothing
        }
    }

    tavro::BlockSettings s;
};

/** The scalar forms of the engine's exponentials and cosine, for the transcription to call. */
const literal::Maths engineMaths { tavro::vmath::exp, tavro::vmath::exp2, tavro::vmath::cos };

void expectIdenticalState (const tavro::ModulationEngine& e, const literal::Chain& o, const std::string& where)
{
    EXPECT_EQ (bitsOf (e.phase), bitsOf (o.phase)) << where;
    EXPECT_EQ (bitsOf (e.smoothCurve), bitsOf (o.smoothCurve)) << where;
    EXPECT_EQ (bitsOf (e.smoothVolume), bitsOf (o.smoothVolume)) << where;
    EXPECT_EQ (bitsOf (e.smoothCutoff), bitsOf (o.smoothCutoff)) << where;
    EXPECT_EQ (bitsOf (e.smoothFilterMix), bitsOf (o.smoothFilterMix)) << where;
    EXPECT_EQ (bitsOf (e.lowpassStateL), bitsOf (o.lowpassStateL)) << where;
    EXPECT_EQ (bitsOf (e.lowpassStateR), bitsOf (o.lowpassStateR)) << where;
}

void expectSameState (const tavro::ModulationEngine& e, const literal::Chain& o, const std::string& where)
{
    EXPECT_EQ (bitsOf (e.phase), bitsOf (o.phase)) << where;
    EXPECT_EQ (bitsOf (e.syncOffset), bitsOf (o.syncOffset)) << where;
    EXPECT_EQ (bitsOf (e.expectedPpq), bitsOf (o.expectedPpq)) << where;
    EXPECT_EQ (bitsOf (e.lastCycleBeats), bitsOf (o.lastCycleBeats)) << where;
    EXPECT_EQ (e.wasSynced, o.wasSynced) << where;
    EXPECT_NEAR (e.smoothCurve, o.smoothCurve, maxDifference) << where;
    EXPECT_EQ (bitsOf (e.smoothVolume), bitsOf (o.smoothVolume)) << where;
    EXPECT_EQ (bitsOf (e.smoothPan), bitsOf (o.smoothPan)) << where;
    EXPECT_EQ (bitsOf (e.smoothFilter), bitsOf (o.smoothFilter)) << where;
    EXPECT_EQ (bitsOf (e.smoothCutoff), bitsOf (o.smoothCutoff)) << where;
    EXPECT_EQ (bitsOf (e.smoothMix), bitsOf (o.smoothMix)) << where;
    EXPECT_EQ (bitsOf (e.smoothFilterMix), bitsOf (o.smoothFilterMix)) << where;
    EXPECT_NEAR (e.lowpassStateL, o.lowpassStateL, maxDifference) << where;
    EXPECT_NEAR (e.lowpassStateR, o.lowpassStateR, maxDifference) << where;
}

struct RunResult
{
    long compared = 0;
    float largest = 0.0f; // the largest difference of an output sample
};

/** Runs the engine and the transcription side by side. */
RunResult compareRun (int curveSource, int channels, Clock clock, double sampleRate, std::uint32_t seed)
{
    const auto where0 = "curve source " + std::to_string (curveSource) + ", " + std::to_string (channels)
                        + " ch, " + clockName (clock) + ", " + std::to_string ((int) sampleRate) + " Hz";

    juce::ScopedNoDenormals noDenormals;
    std::mt19937 rng (seed);

    tavro::ModulationEngine engine;                                   // the fastest kernels (AVX2 where it can)
    tavro::ModulationEngine sse2Engine { tavro::vmath::sse2Kernels }; // held to SSE2
    literal::Chain oracle, sameMaths;
    sameMaths.maths = &engineMaths;
    engine.prepare (sampleRate);
    sse2Engine.prepare (sampleRate);
    oracle.prepareToPlay (sampleRate);
    sameMaths.prepareToPlay (sampleRate);

    ScriptedHost host (clock);
    ScriptedSettings settings (curveSource, seed + 1);
    std::uniform_int_distribution<int> blockSize (0, 700);
    std::normal_distribution<float> noise (0.0f, 0.3f);

    std::vector<float> inL, inR, outL, outR, refL, refR, sameL, sameR, sse2L, sse2R;
    RunResult result;

    for (int block = 0; block < 400; ++block)
    {
        settings.step (rng, curveSource < 0);
        // Mostly ordinary blocks; now and then an empty one or one longer than a pass.
        auto n = blockSize (rng);
        if (block % 37 == 5)
            n = 0;
        if (block % 53 == 7)
            n = 1500;

        inL.resize ((size_t) n);
        inR.resize ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            const auto quiet = (block / 25) % 4 == 3; // stretches of digital silence
            inL[(size_t) i] = quiet ? 0.0f : std::clamp (noise (rng), -1.0f, 1.0f);
            inR[(size_t) i] = quiet ? 0.0f : std::clamp (noise (rng), -1.0f, 1.0f);
        }

        outL = refL = sameL = sse2L = inL;
        outR = refR = sameR = sse2R = inR;

        const auto position = host.positionFor (rng);
        auto position2 = position;
        position2.sampleRate = sampleRate;

        const auto report = engine.process (settings.s, position2, outL.data(), channels == 2 ? outR.data() : nullptr, n);
        sse2Engine.process (settings.s, position2, sse2L.data(), channels == 2 ? sse2R.data() : nullptr, n);

        float* refChannels[2] = { refL.data(), refR.data() };
        oracle.processBlock (settings.s, position2, refChannels, channels, n);
        float* sameChannels[2] = { sameL.data(), sameR.data() };
        sameMaths.processBlock (settings.s, position2, sameChannels, channels, n);

        const auto where = where0 + ", block " + std::to_string (block);
        for (int i = 0; i < n; ++i)
        {
            for (int ch = 0; ch < channels; ++ch)
            {
                const auto out = (ch == 0 ? outL : outR)[(size_t) i];
                const auto ref = (ch == 0 ? refL : refR)[(size_t) i];
                const auto same = (ch == 0 ? sameL : sameR)[(size_t) i];
                const auto sse2 = (ch == 0 ? sse2L : sse2R)[(size_t) i];
                if (bitsOf (out) != bitsOf (sse2))
                {
                    ADD_FAILURE() << where << ": " << (ch == 0 ? "left" : "right") << " differs at sample " << i
                                  << " between the " << engine.kernels->name << " and the SSE2 kernels: " << out << " vs " << sse2;
                    return result;
                }
                if (bitsOf (out) != bitsOf (same))
                {
                    ADD_FAILURE() << where << ": " << (ch == 0 ? "left" : "right") << " differs at sample " << i
                                  << " from the transcription with the engine's maths: " << out << " vs " << same;
                    return result;
                }

                const auto difference = std::abs (out - ref);
                result.largest = std::max (result.largest, difference);
                if (! (difference <= maxDifference))
                {
                    ADD_FAILURE() << where << ": " << (ch == 0 ? "left" : "right") << " differs at sample " << i << ": "
                                  << out << " vs " << ref;
                    return result;
                }
            }
        }

        if (channels == 1)
            EXPECT_EQ (outR, inR) << where << ": a mono block must not touch a second buffer";

        EXPECT_EQ (bitsOf (report.phase), bitsOf (oracle.uiPhase)) << where;
        EXPECT_EQ (bitsOf (report.bpm), bitsOf (oracle.uiBpm)) << where;
        EXPECT_EQ (report.hostLocked, oracle.uiHostLocked) << where;
        expectSameState (engine, oracle, where);
        expectIdenticalState (engine, sameMaths, where);
        expectIdenticalState (sse2Engine, sameMaths, where);

        if (testing::Test::HasFailure())
            return result;

        result.compared += n;
        host.advance (n);
    }

    return result;
}
} // namespace

TEST (Transcription, EveryShapeAndTheCustomCurveFollowTheTranscription)
{
    const Clock clocks[] = { Clock::locked, Clock::free, Clock::stopped };
    std::uint32_t seed = 100;
    float largest = 0.0f;

    for (int source = 0; source <= 6; ++source) // six shapes, then the custom curve
        for (const int channels : { 2, 1 })
            for (const auto clock : clocks)
            {
                const auto run = compareRun (source, channels, clock, 48000.0, ++seed);
                EXPECT_GT (run.compared, 100000);
                largest = std::max (largest, run.largest);
            }

    std::cout << "largest difference of an output sample: " << largest << std::endl;
    RecordProperty ("largest_difference", std::to_string (largest));
}

TEST (Transcription, ShapeSwitchingAndOtherSampleRatesFollowTheTranscription)
{
    // Negative curve source: shape and custom switch during the run.
    float largest = 0.0f;
    for (const double rate : { 44100.0, 96000.0, 22050.0 })
        for (const int channels : { 2, 1 })
        {
            const auto run = compareRun (-1, channels, Clock::locked, rate, 7u + (std::uint32_t) rate);
            EXPECT_GT (run.compared, 100000);
            largest = std::max (largest, run.largest);
        }

    std::cout << "largest difference of an output sample: " << largest << std::endl;
    RecordProperty ("largest_difference", std::to_string (largest));
}

TEST (Transcription, ProcessorFollowsTheTranscriptionThroughItsParameters)
{
    // The processor reads the parameters and the play head and hands them to the engine; the
    // transcription is fed the same raw values, read straight from the parameter tree.
    for (const int channels : { 2, 1 })
    {
        juce::ScopedNoDenormals noDenormals;
        TavroProcessor processor;
        test_support::FakePlayHead head;
        head.bpm = 128.0;
        head.ppq = 1.5;
        processor.setPlayHead (&head);
        processor.setPlayConfigDetails (channels, channels, 44100.0, 512);
        processor.prepareToPlay (44100.0, 512);

        literal::Chain oracle;
        oracle.prepareToPlay (44100.0);

        const auto set = [&] (const juce::String& id, float value)
        { test_support::setPlain (processor, id, value); };

        std::mt19937 rng (42u + (std::uint32_t) channels);
        std::normal_distribution<float> noise (0.0f, 0.3f);

        for (int block = 0; block < 300; ++block)
        {
            if (block % 20 == 0)
            {
                const auto k = block / 20;
                set ("shape", (float) (k % 6));
                set ("custom", k % 7 == 6 ? 1.0f : 0.0f);
                set ("rate", (float) (k % 8));
                set ("volume", 0.1f * (float) (k % 10));
                set ("pan", 0.15f * (float) (k % 7));
                set ("filter", 0.2f * (float) (k % 6));
                set ("cutoff", 200.0f + 1300.0f * (float) (k % 16));
                set ("mix", 1.0f - 0.05f * (float) (k % 5));
                set ("speed", 0.5f + 0.25f * (float) (k % 4));
                set (test_support::pointId (k % 33), 0.03f * (float) k);
            }

            const auto s = test_support::blockSettingsOf (processor);
            const auto position = test_support::hostPositionOf (head, 44100.0);

            const int n = 64 + (block * 37) % 500;
            juce::AudioBuffer<float> buffer (channels, n);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (c, i, std::clamp (noise (rng), -1.0f, 1.0f));
            auto reference = buffer;

            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);
            oracle.processBlock (s, position, reference.getArrayOfWritePointers(), channels, n);

            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i)
                    ASSERT_NEAR (buffer.getSample (c, i), reference.getSample (c, i), maxDifference)
                        << channels << " ch, block " << block << ", channel " << c << ", sample " << i;

            EXPECT_EQ (bitsOf (processor.uiPhase.load()), bitsOf (oracle.uiPhase));
            EXPECT_EQ (bitsOf (processor.uiBpm.load()), bitsOf (oracle.uiBpm));
            EXPECT_EQ (processor.uiHostLocked.load(), oracle.uiHostLocked);

            head.advance (n, 44100.0);
        }
    }
}
