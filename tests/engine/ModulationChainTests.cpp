// What the chain does to audio: transparency, the balance law, the filter's limits and blend,
// the start of the smoothers, the glides at hard edges, layouts, and recovery from a
// non-finite input sample. Expected values are worked out here from the formulas by hand.
#include "LiteralChain.h"

#include "Plugin.h"
#include "engine/ShapeFormulas.h"
#include "support/Processor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
using Samples = std::vector<float>;

Samples noise (int n, std::uint32_t seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-0.8f, 0.8f);
    Samples s ((size_t) n);
    for (auto& x : s)
        x = d (rng);
    return s;
}

tavro::Curve flatCurve (float value)
{
    tavro::Curve c;
    c.fill (value);
    return c;
}

/** An engine prepared at a sample rate, driven with free-running blocks, under the same
    floating-point mode as the processor (denormals flushed). */
struct Chain
{
    explicit Chain (double rate = 48000.0) { engine.prepare (rate); }

    /** Puts every smoother exactly on its target, as after a long stretch of settled
        settings, and clears the filter states. */
    void settleAt (const tavro::BlockSettings& s, float curveValue)
    {
        engine.smoothCurve = curveValue;
        engine.smoothVolume = s.volume;
        engine.smoothPan = s.pan;
        engine.smoothFilter = s.filter;
        engine.smoothCutoff = s.cutoff;
        engine.smoothMix = s.mix;
        engine.smoothFilterMix = (s.filter > 0.0f || s.cutoff < 20000.0f) ? 1.0f : 0.0f;
        engine.lowpassStateL = 0.0f;
        engine.lowpassStateR = 0.0f;
    }

    void run (const tavro::BlockSettings& s, float* left, float* right, int n)
    {
        juce::ScopedNoDenormals noDenormals;
        engine.process (s, {}, left, right, n);
    }

    /** Runs long enough for every smoother to come to rest, in blocks of 512. */
    void settle (const tavro::BlockSettings& s, int samples = 48000 * 2)
    {
        auto l = noise (512, 1), r = noise (512, 2);
        for (int done = 0; done < samples; done += 512)
            run (s, l.data(), r.data(), 512);
    }

    tavro::ModulationEngine engine;
};

tavro::BlockSettings neutral (int curveSource)
{
    tavro::BlockSettings s;
    s.host = 0.0f;
    s.volume = 0.0f;
    s.pan = 0.0f;
    s.filter = 0.0f;
    s.cutoff = 20000.0f;
    s.mix = 1.0f;
    s.custom = curveSource == 6 ? 1.0f : 0.0f;
    s.shape = (float) (curveSource % 6);
    s.curve = tavro::sampleShape (tavro::sineShape);
    return s;
}
} // namespace

TEST (ModulationChain, NeutralSettingsAreBitTransparentOnceSettled)
{
    for (int source = 0; source <= 6; ++source)
    {
        for (const bool stereo : { true, false })
        {
            Chain chain;
            const auto s = neutral (source);
            chain.settle (s); // from the reset values: volume 0.85 gliding to 0

            const auto inL = noise (3000, 10), inR = noise (3000, 11);
            auto l = inL, r = inR;
            chain.run (s, l.data(), stereo ? r.data() : nullptr, 3000);

            EXPECT_EQ (l, inL) << "source " << source << (stereo ? " stereo" : " mono");
            EXPECT_EQ (r, inR) << "source " << source << (stereo ? " stereo" : " mono");
        }
    }
}

TEST (ModulationChain, MixZeroPassesTheInputWhateverTheOtherSettings)
{
    for (const bool stereo : { true, false })
    {
        Chain chain;
        auto s = neutral (tavro::gateShape);
        s.volume = 1.0f;
        s.pan = 1.0f;
        s.filter = 1.0f;
        s.cutoff = 300.0f;
        s.mix = 0.0f;
        chain.settle (s);

        const auto inL = noise (20000, 12), inR = noise (20000, 13);
        auto l = inL, r = inR;
        chain.run (s, l.data(), stereo ? r.data() : nullptr, 20000);
        EXPECT_EQ (l, inL);
        EXPECT_EQ (r, inR);
    }
}

TEST (ModulationChain, BalanceIsLinearAndActsOnStereoOnly)
{
    struct Case
    {
        float curve;
        float leftGain, rightGain; // stereo
    };
    const Case cases[] = { { 0.0f, 1.0f, 0.0f }, { 1.0f, 0.0f, 1.0f }, { 0.5f, 1.0f, 1.0f }, { 0.75f, 0.5f, 1.0f }, { 0.25f, 1.0f, 0.5f } };

    for (const auto& c : cases)
    {
        auto s = neutral (6);
        s.pan = 1.0f;
        s.curve = flatCurve (c.curve);

        Chain stereo;
        stereo.settleAt (s, c.curve);
        const auto in = noise (2000, 14);
        auto l = in, r = in;
        stereo.run (s, l.data(), r.data(), 2000);

        for (size_t i = 0; i < in.size(); ++i)
        {
            ASSERT_EQ (l[i], in[i] + (c.leftGain * in[i] - in[i])) << "curve " << c.curve << " sample " << i;
            ASSERT_EQ (r[i], in[i] + (c.rightGain * in[i] - in[i])) << "curve " << c.curve << " sample " << i;
        }

        // Mono: no balance at all, the single channel passes.
        Chain mono;
        mono.settleAt (s, c.curve);
        auto m = in;
        mono.run (s, m.data(), nullptr, 2000);
        EXPECT_EQ (m, in) << "curve " << c.curve;
    }
}

// The engine computes the balance gains in a branch-free form; it must give the bits of the
// formulas' form for every float, not just for the values a test run happens to reach: here
// every sign and exponent (zeros, subnormals, infinities and NaNs included), each with its
// lowest and highest mantissas and thousands of others.
TEST (ModulationChain, BalanceGainsEqualTheFormulasForEveryKindOfFloat)
{
    const auto bits = [] (float x)
    {
        std::uint32_t b = 0;
        std::memcpy (&b, &x, sizeof (b));
        return b;
    };

    std::mt19937 rng (2026);
    std::uniform_int_distribution<std::uint32_t> anyMantissa (0, 0x7FFFFFu);
    std::vector<std::uint32_t> mantissas;
    for (std::uint32_t m = 0; m < 64; ++m)
        mantissas.insert (mantissas.end(), { m, 0x7FFFFFu - m, 0x400000u + m, 0x400000u - 1 - m });
    for (int i = 0; i < 4096; ++i)
        mantissas.push_back (anyMantissa (rng));

    int checked = 0;
    for (std::uint32_t signAndExponent = 0; signAndExponent < 512; ++signAndExponent)
    {
        for (const auto m : mantissas)
        {
            const auto pattern = (signAndExponent << 23) | m;
            float p = 0.0f;
            std::memcpy (&p, &pattern, sizeof (p));

            ASSERT_EQ (bits (tavro::formulas::balanceLeft (p)), bits (1.0f - std::max (p, 0.0f))) << "p = " << p << " (0x" << std::hex << pattern << ")";
            ASSERT_EQ (bits (tavro::formulas::balanceRight (p)), bits (1.0f + std::min (p, 0.0f))) << "p = " << p << " (0x" << std::hex << pattern << ")";
            ++checked;
        }
    }

    EXPECT_GT (checked, 2'000'000);
}

TEST (ModulationChain, CutoffIsLimitedTo30HzAndBelowNyquistMargin)
{
    struct Case
    {
        const char* name;
        double rate;
        float filter, cutoff, curve;
        double expectedCutoff; // Hz, by hand
    };
    const Case cases[] = {
        { "seven octaves below 20 kHz", 48000.0, 1.0f, 20000.0f, 0.0f, 156.25 },
        { "0.3125 Hz raised to the floor", 48000.0, 1.0f, 40.0f, 0.0f, 30.0 },
        { "curve at the top: no sweep", 48000.0, 1.0f, 5000.0f, 1.0f, 5000.0 },
        { "half depth, half curve: 1.75 octaves", 48000.0, 0.5f, 1024.0f, 0.5f, 1024.0 / std::pow (2.0, 1.75) },
        { "20 kHz lowered to 0.45 x 44.1 kHz", 44100.0, 0.0f, 19999.0f, 1.0f, 19845.0 },
        { "19999 Hz stays at 48 kHz", 48000.0, 0.0f, 19999.0f, 1.0f, 19999.0 },
        { "ceiling at 22.05 kHz", 22050.0, 0.0f, 12000.0f, 1.0f, 9922.5 },
    };

    for (const auto& c : cases)
    {
        auto s = neutral (6);
        s.filter = c.filter;
        s.cutoff = c.cutoff;
        s.curve = flatCurve (c.curve);

        Chain chain (c.rate);
        chain.settleAt (s, c.curve);

        // From a cleared state, one sample of 1.0 leaves exactly the coefficient in the state.
        float one = 1.0f;
        chain.run (s, &one, nullptr, 1);

        const auto expected = (float) (1.0 - std::exp (-6.283185307179586 * (double) (float) c.expectedCutoff / c.rate));
        EXPECT_EQ (chain.engine.lowpassStateL, expected) << c.name;
    }
}

TEST (ModulationChain, FilterEntersThePathBelow20kHzOrWithDepth)
{
    struct Case
    {
        float filter, cutoff;
        bool inPath;
    };
    const Case cases[] = { { 0.0f, 20000.0f, false }, { 0.0f, 19999.0f, true }, { 0.01f, 20000.0f, true }, { 0.5f, 8000.0f, true } };

    for (const auto& c : cases)
    {
        auto s = neutral (tavro::pumpShape);
        s.filter = c.filter;
        s.cutoff = c.cutoff;

        Chain chain;
        const auto k = chain.engine.smoothCoeff;
        auto l = noise (1, 15);
        chain.run (s, l.data(), nullptr, 1);
        EXPECT_EQ (chain.engine.smoothFilterMix, c.inPath ? k : 0.0f) << c.cutoff;

        // Settled: the low-pass changes the audio exactly when it is in the path.
        chain.settle (s);
        const auto in = noise (4000, 16);
        auto out = in;
        chain.run (s, out.data(), nullptr, 4000);
        EXPECT_EQ (out != in, c.inPath) << "filter " << c.filter << ", cutoff " << c.cutoff;
    }
}

TEST (ModulationChain, SmoothersStartFromTheDefaultsAfterPrepareToPlay)
{
    TavroProcessor processor;
    const auto set = [&] (const char* id, float v)
    { test_support::setPlain (processor, id, v); };
    set ("host", 0.0f);
    set ("shape", (float) tavro::squareShape); // 1 for the first half cycle
    set ("volume", 0.2f);
    set ("pan", 0.6f);
    set ("filter", 0.4f);
    set ("cutoff", 500.0f);
    set ("mix", 0.3f);

    processor.prepareToPlay (48000.0, 512);
    const auto& e = processor.getEngine();
    const auto k = e.smoothCoeff;
    const auto raw = [&] (const char* id)
    { return test_support::plain (processor, id); };

    juce::AudioBuffer<float> buffer (2, 1);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    // One step from the reset values (curve 1, volume 0.85, pan 0, filter 0, cutoff 20000, mix 1,
    // blend 0), not from the parameters.
    EXPECT_EQ (e.smoothCurve, 1.0f);
    EXPECT_EQ (e.smoothVolume, 0.85f + (raw ("volume") - 0.85f) * k);
    EXPECT_EQ (e.smoothPan, 0.0f + (raw ("pan") - 0.0f) * k);
    EXPECT_EQ (e.smoothFilter, 0.0f + (raw ("filter") - 0.0f) * k);
    EXPECT_EQ (e.smoothCutoff, 20000.0f + (raw ("cutoff") - 20000.0f) * k);
    EXPECT_EQ (e.smoothMix, 1.0f + (raw ("mix") - 1.0f) * k);
    EXPECT_EQ (e.smoothFilterMix, k);

    // Within five time constants (10 ms) each is less than 1 % of its distance away.
    juce::AudioBuffer<float> more (2, 479);
    more.clear();
    processor.processBlock (more, midi);
    EXPECT_NEAR (e.smoothVolume, raw ("volume"), 0.01 * 0.65);
    EXPECT_NEAR (e.smoothPan, raw ("pan"), 0.01 * 0.6);
    EXPECT_NEAR (e.smoothFilter, raw ("filter"), 0.01 * 0.4);
    EXPECT_NEAR (e.smoothCutoff, raw ("cutoff"), 0.01 * 19500.0);
    EXPECT_NEAR (e.smoothMix, raw ("mix"), 0.01 * 0.7);
    EXPECT_NEAR (e.smoothFilterMix, 1.0f, 0.01);
}

TEST (ModulationChain, GateEdgesGlideInsteadOfClicking)
{
    // GATE at full volume depth: the gain is the smoothed curve itself. A DC input shows it.
    auto s = neutral (tavro::gateShape);
    s.volume = 1.0f;

    Chain chain;
    chain.settleAt (s, 1.0f);
    const int cycle = 24000; // "1/4" at 120 BPM
    Samples l ((size_t) (2 * cycle), 1.0f), r = l;
    chain.run (s, l.data(), r.data(), 2 * cycle);

    const auto k = chain.engine.smoothCoeff;
    const int tau = 96; // 2 ms
    float largestStep = 0.0f;
    for (size_t i = 1; i < l.size(); ++i)
        largestStep = std::max (largestStep, std::abs (l[i] - l[i - 1]));
    EXPECT_LE (largestStep, k * 1.0001f);
    EXPECT_GT (largestStep, k * 0.99f); // the first step after each edge

    for (const int start : { 0, cycle })
    {
        // Open for the first quarter, then closed: silence for three quarters of the cycle.
        EXPECT_GT (l[(size_t) (start + cycle / 4 - 1)], 0.9999f);
        EXPECT_NEAR (l[(size_t) (start + cycle / 4 + tau)], std::exp (-1.0f), 0.01f);
        EXPECT_LT (l[(size_t) (start + cycle / 4 + 12 * tau)], 1.0e-5f);
        EXPECT_LT (l[(size_t) (start + cycle - 1)], 1.0e-30f);
        EXPECT_EQ (l, r);
    }
}

TEST (ModulationChain, NonFiniteInputDoesNotOutliveTheBlockAfterIt)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };

    for (const auto value : bad)
    {
        for (const bool stereo : { true, false })
        {
            auto s = neutral (tavro::pumpShape); // the filter is out of the path, yet its state is blended
            s.volume = 0.85f;

            Chain chain;
            literal::Chain transcription;
            transcription.prepareToPlay (48000.0);
            chain.settle (s, 4096);

            auto l = noise (512, 17), r = noise (512, 18);
            l[100] = value;
            r[200] = value;
            chain.run (s, l.data(), stereo ? r.data() : nullptr, 512);

            // Clean input from here: the next block and all after it are finite.
            for (int block = 0; block < 4; ++block)
            {
                auto cl = noise (512, 19), cr = noise (512, 20);
                chain.run (s, cl.data(), stereo ? cr.data() : nullptr, 512);
                for (size_t i = 0; i < cl.size(); ++i)
                {
                    ASSERT_TRUE (std::isfinite (cl[i])) << value << " block " << block << " sample " << i;
                    ASSERT_TRUE (std::isfinite (cr[i])) << value << " block " << block << " sample " << i;
                }
            }

            // The formulas alone never recover: their filter state stays non-finite.
            auto tl = noise (512, 17), tr = noise (512, 18);
            tl[100] = value;
            tr[200] = value;
            float* t[2] = { tl.data(), tr.data() };
            juce::ScopedNoDenormals noDenormals;
            transcription.processBlock (s, {}, t, stereo ? 2 : 1, 512);
            auto cl = noise (512, 19), cr = noise (512, 20);
            float* c[2] = { cl.data(), cr.data() };
            transcription.processBlock (s, {}, c, stereo ? 2 : 1, 512);
            EXPECT_FALSE (std::isfinite (cl[511])) << value;
        }
    }
}

TEST (ModulationChain, ProcessorLeavesChannelsBeyondTheSecondAndEmptyBuffersAlone)
{
    TavroProcessor processor;
    processor.apvts.getParameter ("volume")->setValueNotifyingHost (1.0f);
    processor.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (4, 2048);
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 2048; ++i)
            buffer.setSample (c, i, 0.5f);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 3);
    processor.processBlock (buffer, midi);

    for (const int c : { 2, 3 })
        for (int i = 0; i < 2048; ++i)
            ASSERT_EQ (buffer.getSample (c, i), 0.5f) << "channel " << c;

    EXPECT_NE (buffer.getSample (0, 2047), 0.5f) << "the first two channels are pumped";
    EXPECT_EQ (midi.getNumEvents(), 1);

    // No channels: nothing moves, nothing is published.
    const auto before = processor.getEngine();
    processor.uiPhase = 0.375f;
    juce::AudioBuffer<float> none;
    processor.processBlock (none, midi);
    EXPECT_EQ (processor.getEngine().phase, before.phase);
    EXPECT_EQ (processor.getEngine().smoothVolume, before.smoothVolume);
    EXPECT_EQ (processor.uiPhase.load(), 0.375f);
}

TEST (ModulationChain, KernelsChosenBeforePrepareStay)
{
    // A table of its own, told apart from any that prepare might choose by its address.
    static const tavro::vmath::Kernels held = []
    {
        auto k = tavro::vmath::sse2Kernels;
        k.name = "held";
        return k;
    }();

    tavro::ModulationEngine engine { held };
    engine.prepare (44100.0);
    EXPECT_EQ (engine.kernels, &held);

    TavroProcessor processor;
    processor.useKernels (held);
    processor.prepareToPlay (96000.0, 512);
    EXPECT_EQ (processor.getEngine().kernels, &held);
}
