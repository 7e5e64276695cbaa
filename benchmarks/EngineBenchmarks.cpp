// Cost of the audio path per stereo (or mono) frame: the processor's processBlock at 48 kHz in
// blocks of 512, for every shape and the custom curve, with the filter still and sweeping,
// beside the literal transcription of the formulas (tests/engine/LiteralChain.h) measured in
// the same run. Before timing, each case checks that no output sample of the product differs from
// the transcription's by more than 1e-6 (inputs within +-1; the transcription calls the C
// library's exp, exp2f and cos, the product its own vector maths).
//
// The product and the transcription are timed block by block, alternately. Columns: Time is the
// product's time per block; ns_per_frame and x_realtime are the product's, literal_ns_per_frame
// the transcription's, speedup the ratio of the two, and max_difference the largest difference of
// an output sample found by the check. The label names the kernels (Source/engine/VectorMath.h)
// that the engine ran: its own choice (AVX2 on processors that have it), or SSE2 in the engine-sse2/
// cases, which run the same cases with the engine held to SSE2, for the comparison of the two
// in one run.
#include "Plugin.h"
#include "engine/Kernels.h"
#include "engine/LiteralChain.h"
#include "support/Processor.h"

#include <benchmark/benchmark.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int inputBlocks = 64;

struct Case
{
    int curveSource; // 0..5: the shapes, 6: the custom curve
    bool sweeping;   // filter depth 1 around 8 kHz; else depth 0 at a fixed 2 kHz
    int channels;
    bool sse2 = false; // the engine held to the SSE2 kernels

    std::string name() const
    {
        static const char* sources[] = { "PUMP", "SINE", "SQUARE", "GATE", "TRANCE", "S&H", "CUSTOM" };
        return std::string (sse2 ? "engine-sse2/" : "engine/") + sources[curveSource] + (sweeping ? "/sweeping" : "/still")
               + (channels == 2 ? "/stereo" : "/mono");
    }
};

/** A processor set up for a case, and the same settings as the transcription sees them. */
struct Setup
{
    explicit Setup (const Case& c)
    {
        head.ppq = 0.5; // the host's transport: playing at 120 BPM, moving on with every block
        processor.setPlayHead (&head);
        processor.setPlayConfigDetails (c.channels, c.channels, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        if (c.sse2)
            processor.useKernels (tavro::vmath::sse2Kernels);

        set ("shape", (float) (c.curveSource % 6));
        set ("custom", c.curveSource == 6 ? 1.0f : 0.0f);
        set ("filter", c.sweeping ? 1.0f : 0.0f);
        set ("cutoff", c.sweeping ? 8000.0f : 2000.0f);
        set ("pan", 0.5f);
        for (int i = 0; i <= 32; ++i) // a drawn curve: the sine, with a notch
            set (test_support::pointId (i), i == 20 ? 0.1f : 0.5f - 0.5f * std::cos ((float) i * 0.19634954f));
        settings = test_support::blockSettingsOf (processor);

        std::mt19937 rng (7);
        std::normal_distribution<float> noise (0.0f, 0.3f);
        input.setSize (c.channels, blockSize * inputBlocks);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                input.setSample (ch, i, std::clamp (noise (rng), -1.0f, 1.0f));
        work.setSize (c.channels, blockSize);
    }

    void set (const juce::String& id, float value) { test_support::setPlain (processor, id, value); }

    tavro::HostPosition position() const { return test_support::hostPositionOf (head, sampleRate); }

    void advance() { head.advance (blockSize, sampleRate); }

    void loadBlock (int index)
    {
        for (int ch = 0; ch < work.getNumChannels(); ++ch)
            std::memcpy (work.getWritePointer (ch), input.getReadPointer (ch, (index % inputBlocks) * blockSize), sizeof (float) * blockSize);
    }

    TavroProcessor processor;
    test_support::FakePlayHead head;
    tavro::BlockSettings settings;
    juce::AudioBuffer<float> input, work;
    juce::MidiBuffer midi;
};

/** Runs the product and the transcription side by side for 400 blocks; returns the largest
    difference of an output sample. */
float largestDifference (const Case& c)
{
    juce::ScopedNoDenormals noDenormals;
    Setup product (c);
    literal::Chain transcription;
    transcription.prepareToPlay (sampleRate);
    juce::AudioBuffer<float> reference (c.channels, blockSize);
    float largest = 0.0f;

    for (int block = 0; block < 400; ++block)
    {
        product.loadBlock (block);
        reference.makeCopyOf (product.work, true);
        const auto position = product.position();

        product.processor.processBlock (product.work, product.midi);
        transcription.processBlock (product.settings, position, reference.getArrayOfWritePointers(), c.channels, blockSize);
        product.advance();

        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto difference = std::abs (product.work.getSample (ch, i) - reference.getSample (ch, i));
                largest = difference <= largest ? largest : difference; // NaN wins
            }
    }

    return largest;
}

/** Times the product and the transcription block by block, alternately, so that both see the
    same moments of a shared machine; the benchmark's own time is the product's. */
void chainBenchmark (benchmark::State& state, Case c)
{
    const auto difference = largestDifference (c);
    if (! (difference <= 1.0e-6f))
    {
        state.SkipWithError ("output differs from the literal transcription by more than 1e-6");
        return;
    }

    Setup product (c);
    Setup reference (c);
    literal::Chain transcription;
    transcription.prepareToPlay (sampleRate);

    using Clock = std::chrono::steady_clock;
    double productSeconds = 0.0, literalSeconds = 0.0;
    int block = 0;

    for (auto _ : state)
    {
        product.loadBlock (block);
        reference.loadBlock (block);
        ++block;

        const auto t0 = Clock::now();
        product.processor.processBlock (product.work, product.midi); // flushes denormals itself
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        {
            juce::ScopedNoDenormals noDenormals; // as the processor does for its blocks
            transcription.processBlock (reference.settings, reference.position(), reference.work.getArrayOfWritePointers(),
                                        c.channels, blockSize);
        }
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();

        product.advance();
        reference.advance();

        const auto productBlock = std::chrono::duration<double> (t1 - t0).count();
        productSeconds += productBlock;
        literalSeconds += std::chrono::duration<double> (t2 - t1).count();
        state.SetIterationTime (productBlock);
    }

    const auto frames = (double) state.iterations() * blockSize;
    const auto productNs = productSeconds * 1.0e9 / frames;
    const auto literalNs = literalSeconds * 1.0e9 / frames;
    state.counters["ns_per_frame"] = productNs;
    state.counters["literal_ns_per_frame"] = literalNs;
    state.counters["speedup"] = literalNs / productNs;
    state.counters["max_difference"] = difference;
    state.counters["x_realtime"] = benchmark::Counter (1.0e9 / (productNs * sampleRate), benchmark::Counter::kDefaults, benchmark::Counter::kIs1000);
    state.SetItemsProcessed ((std::int64_t) frames);
    state.SetLabel (product.processor.getEngine().kernels->name);
}

/** One kernel on a chunk of 64 values from the range the engine gives it (exp: [-7, 0], cos:
    [0, 2 pi], exp2: [-7, 0]); time per value. */
template <typename T>
void kernelBenchmark (benchmark::State& state, const tavro::vmath::Kernels* kernels,
                      void (*tavro::vmath::Kernels::*form) (const T*, T*, int) noexcept, double low, double high)
{
    constexpr int n = 64;
    T in[n], out[n];
    for (int i = 0; i < n; ++i)
        in[i] = (T) (low + (high - low) * ((i * 37) % n) / (n - 1));

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (in);
        (kernels->*form) (in, out, n);
        benchmark::DoNotOptimize (out);
    }

    state.counters["ns_per_value"] = benchmark::Counter ((double) state.iterations() * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

[[maybe_unused]] const bool registered = []
{
    using tavro::vmath::Kernels;
    std::vector<const Kernels*> kernels { &tavro::vmath::sse2Kernels };
    if (tavro::vmath::hasAvx2())
        kernels.push_back (&tavro::vmath::avx2Kernels);
    for (const auto* k : kernels)
    {
        const auto name = [k] (const char* function)
        { return std::string ("vmath/") + function + "/" + k->name; };
        benchmark::RegisterBenchmark (name ("exp").c_str(), kernelBenchmark<double>, k, &Kernels::exp, -7.0, 0.0);
        benchmark::RegisterBenchmark (name ("cos").c_str(), kernelBenchmark<double>, k, &Kernels::cos, 0.0, 6.283185307179586);
        benchmark::RegisterBenchmark (name ("exp2").c_str(), kernelBenchmark<float>, k, &Kernels::exp2, -7.0, 0.0);
    }

    // Each case with the engine's own kernels, then held to SSE2, one after the other so
    // that both see the same moments of a shared machine.
    for (const auto sweeping : { true, false })
        for (const int channels : { 2, 1 })
            for (int source = 0; source <= 6; ++source)
                for (const auto sse2 : { false, true })
                {
                    const Case c { source, sweeping, channels, sse2 };
                    benchmark::RegisterBenchmark (c.name().c_str(), chainBenchmark, c)->UseManualTime();
                }
    return true;
}();
} // namespace
