#include "engine/ModulationEngine.h"

#include "engine/ChunkMix.h"
#include "engine/DrivingCurve.h"
#include "engine/ShapeFormulas.h"
#include "engine/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tavro
{
namespace
{
    /** Samples whose control values are worked out together, ahead of their audio. Two chunks
        live on the stack during a block. */
    constexpr int chunkSize = 64;

    constexpr double lowestLockTolerance = 0.0001;  // beats
    constexpr double cycleChangeThreshold = 1.0e-9; // beats
    constexpr double fallbackTempo = 120.0;
    constexpr float lowestCutoff = 30.0f;
    constexpr float filterOctaves = -7.0f;

    bool sameBits (float a, float b) noexcept
    {
        std::uint32_t x = 0, y = 0;
        std::memcpy (&x, &a, sizeof (x));
        std::memcpy (&y, &b, sizeof (y));
        return x == y;
    }

    /** One step of a one-pole smoother. */
    inline float glide (float smoothed, float target, float coeff) noexcept
    {
        return smoothed + (target - smoothed) * coeff;
    }

    /** A smoother that no longer moves: gliding towards its target gives back the same value,
        so it keeps that value for as long as the target and the coefficient stay. */
    bool isSettled (float smoothed, float target, float coeff) noexcept
    {
        return sameBits (glide (smoothed, target, coeff), smoothed);
    }

    /** Glides a smoother over n samples into out; one that has settled fills out with its value. */
    void smoothPass (float& smoothed, float target, float coeff, float* out, int n) noexcept
    {
        if (isSettled (smoothed, target, coeff))
        {
            std::fill (out, out + n, smoothed);
            return;
        }

        auto s = smoothed;
        for (int i = 0; i < n; ++i)
        {
            s = glide (s, target, coeff);
            out[i] = s;
        }

        smoothed = s;
    }

    /** Everything the audio of up to chunkSize samples needs, worked out ahead of it, and the
        low-pass outputs once the filters have run. Every value is kept per sample, so that the
        loops over a chunk run several samples at a time. */
    struct Chunk
    {
        int start = 0, size = 0;
        double positions[chunkSize]; // cycle positions, 0 to 1
        float curve[chunkSize];      // the driving curve's value at each position
        float smoothedCurve[chunkSize];
        // The smoothed parameters; restingCutoff is the cutoff's, in hertz.
        float volume[chunkSize], pan[chunkSize], filterDepth[chunkSize], restingCutoff[chunkSize], mix[chunkSize], filterMix[chunkSize];
        // 2^(depth x -7 octaves x (1 - curve)): how far the curve moves the cutoff down.
        float sweep[chunkSize];
        // The resting cutoff times the sweep, within the limits, in hertz, and the low-pass
        // coefficient there.
        float sweptCutoff[chunkSize], coefficient[chunkSize];
        float lowpassL[chunkSize], lowpassR[chunkSize];
        double kernelInOut[chunkSize]; // arguments of exp and cos, replaced by their results
    };

    /** The curve smoother: one glide per sample. (A smoother resting on its target would give
        back the same value, but testing for that costs as much as the glide, whose latency the
        filters' own hides.) */
    struct CurveSmoother
    {
        float value;
        float coeff;

        float step (float target) noexcept
        {
            value = glide (value, target, coeff);
            return value;
        }
    };

    /** The two low-pass filters, one sample after the other: the only audio work that cannot
        run several samples at once. Keeps each output in the chunk for the audio pass. */
    template <bool stereo>
    struct Lowpass
    {
        float lpL, lpR;

        void run (Chunk& c, int i, const float* left, const float* right) noexcept
        {
            const auto a = c.coefficient[i];
            lpL = lpL + (left[i] - lpL) * a;
            c.lowpassL[i] = lpL;

            if constexpr (stereo)
            {
                lpR = lpR + (right[i] - lpR) * a;
                c.lowpassR[i] = lpR;
            }
        }
    };

    /** Works out a block's control values chunk by chunk: positions, curve values and
        parameter smoothers first, then (after the curve smoother) the filter coefficients. */
    class ChunkPlanner
    {
    public:
        ChunkPlanner (ModulationEngine& e, const BlockSettings& s, double cycleIncrement, int blockSize) noexcept
            : engine (e)
            , settings (s)
            , increment (cycleIncrement)
            , numSamples (blockSize)
        {
        }

        /** Positions, curve values and parameter smoothers of the chunk from start on. */
        void begin (Chunk& c, int start) noexcept
        {
            c.start = start;
            c.size = std::min (chunkSize, numSamples - start);

            auto position = engine.phase;
            for (int i = 0; i < c.size; ++i)
            {
                c.positions[i] = formulas::fractionalPart (position);
                position = formulas::fractionalPart (position + increment);
            }
            engine.phase = position;

            fillCurve (c);

            smoothPass (engine.smoothVolume, settings.volume, k, c.volume, c.size);
            smoothPass (engine.smoothPan, settings.pan, k, c.pan, c.size);
            smoothPass (engine.smoothFilter, settings.filter, k, c.filterDepth, c.size);
            smoothPass (engine.smoothCutoff, settings.cutoff, k, c.restingCutoff, c.size);
            smoothPass (engine.smoothMix, settings.mix, k, c.mix, c.size);
            smoothPass (engine.smoothFilterMix, filterMixTarget, k, c.filterMix, c.size);
        }

        /** The low-pass coefficients, once the smoothed curve is known: the sweep's powers of two,
            then the exponentials of the coefficients, each for the whole chunk at once. A chunk
            whose inputs are all the same (a still filter, a settled curve) takes the scalar form
            once, which gives the same bits (VectorMath.h, rule 1). */
        void finish (Chunk& c) const noexcept
        {
            const auto n = c.size;

            for (int i = 0; i < n; ++i)
                c.sweep[i] = c.filterDepth[i] * filterOctaves * (1.0f - c.smoothedCurve[i]);

            if (allSame (c.sweep, n))
                std::fill (c.sweep, c.sweep + n, vmath::exp2 (c.sweep[0]));
            else
                kernels.exp2 (c.sweep, c.sweep, n);

            for (int i = 0; i < n; ++i)
            {
                auto fc = c.restingCutoff[i] * c.sweep[i];
                fc = std::max (fc, lowestCutoff);
                c.sweptCutoff[i] = std::min (fc, ceiling);
            }

            if (allSame (c.sweptCutoff, n))
            {
                std::fill (c.coefficient, c.coefficient + n, coefficientFromExp (vmath::exp (coefficientArgument (c.sweptCutoff[0]))));
                return;
            }

            for (int i = 0; i < n; ++i)
                c.kernelInOut[i] = coefficientArgument (c.sweptCutoff[i]);
            kernels.exp (c.kernelInOut, c.kernelInOut, n);
            for (int i = 0; i < n; ++i)
                c.coefficient[i] = coefficientFromExp (c.kernelInOut[i]);
        }

    private:
        void fillCurve (Chunk& c) const noexcept
        {
            const auto fill = [&c] (auto curveAt)
            {
                for (int i = 0; i < c.size; ++i)
                    c.curve[i] = curveAt (c.positions[i]);
            };

            if (driving.custom)
            {
                fillCustomCurve (c);
                return;
            }

            switch (driving.shape)
            {
                case pumpShape:
                    fillThroughKernel (c, kernels.exp, formulas::pumpArgument, formulas::pumpFromExp);
                    break;
                case sineShape:
                    fillThroughKernel (c, kernels.cos, formulas::sineArgument, formulas::sineFromCos);
                    break;
                case squareShape:
                    fill (formulas::square);
                    break;
                case gateShape:
                    fill (formulas::gate);
                    break;
                case tranceShape:
                    fill (formulas::trance);
                    break;
                default:
                    fill (formulas::sampleAndHold);
                    break;
            }
        }

        /** A shape through one of the kernels: its arguments at the chunk's positions, the
            kernel over them in place, then the shape's finishing arithmetic. */
        template <typename Argument, typename Finish>
        static void fillThroughKernel (Chunk& c, void (*kernel) (const double*, double*, int) noexcept,
                                       Argument argument, Finish finish) noexcept
        {
            for (int i = 0; i < c.size; ++i)
                c.kernelInOut[i] = argument (c.positions[i]);
            kernel (c.kernelInOut, c.kernelInOut, c.size);
            for (int i = 0; i < c.size; ++i)
                c.curve[i] = finish (c.kernelInOut[i]);
        }

        /** The drawn curve over a chunk. A segment holds hundreds of samples at usual rates, so
            most chunks lie within one: their two points are then read once, and the rest runs
            several samples at a time. */
        void fillCustomCurve (Chunk& c) const noexcept
        {
            const auto& points = driving.points;
            double y[chunkSize]; // the positions scaled to the 32 segments
            int segment[chunkSize];

            for (int i = 0; i < c.size; ++i)
            {
                y[i] = formulas::curveScaled (c.positions[i]);
                segment[i] = formulas::curveSegment (y[i]);
            }

            if (allSame (segment, c.size))
            {
                const auto only = segment[0];
                for (int i = 0; i < c.size; ++i)
                    c.curve[i] = formulas::curveBetween (points, only, y[i]);
            }
            else
            {
                for (int i = 0; i < c.size; ++i)
                    c.curve[i] = formulas::curveBetween (points, segment[i], y[i]);
            }
        }

        /** The exponent of the low-pass coefficient at cutoff fc, and the coefficient from its
            exponential: 1 - e^(-2 pi fc / fs), in double, rounded to float. */
        double coefficientArgument (float fc) const noexcept { return -formulas::twoPi * (double) fc / sampleRate; }
        static float coefficientFromExp (double e) noexcept { return (float) (1.0 - e); }

        /** Every value compared, without stopping at the first that differs, so that the
            compiler compares several at a time. A NaN differs from everything. */
        template <typename Value>
        static bool allSame (const Value* values, int n) noexcept
        {
            unsigned differing = 0;
            for (int i = 1; i < n; ++i)
                differing |= values[i] != values[0] ? 1u : 0u;
            return differing == 0 && n > 0;
        }

        ModulationEngine& engine;
        const vmath::Kernels& kernels = *engine.kernels;
        const BlockSettings& settings;
        const DrivingCurve driving = drivingCurve (settings);
        const double increment;
        const int numSamples;
        const float k = engine.smoothCoeff;
        const float filterMixTarget = filterEngaged (settings.filter, settings.cutoff) ? 1.0f : 0.0f;
        const float ceiling = (float) (0.45 * engine.sampleRate);
        const double sampleRate = engine.sampleRate;
    };

    /** The chain over a whole block, in chunks of up to chunkSize samples: the chunk plan.

        1. Ahead of a chunk's audio: its positions, curve values and parameter smoothers
           (ChunkPlanner::begin), then, once its curve is smoothed, its filter coefficients
           (ChunkPlanner::finish), with the kernels where a value needs exp, cos or exp2.
        2. The serial loop: the curve smoother of the next chunk and the two low-pass filters of
           this one, two independent recurrences that the processor overlaps; nothing else runs
           one sample after the other.
        3. The chunk's mix (gain, filter blend, balance and mix) as one more kernel.

        Every sample still goes through the formulas' operations in their order, whatever the
        chunk and the kernels: VectorMath.h, rule 4. */
    template <bool stereo>
    void runChain (ModulationEngine& engine, const BlockSettings& settings, double increment,
                   float* left, float* right, int numSamples) noexcept
    {
        if (numSamples <= 0)
            return;

        ChunkPlanner planner (engine, settings, increment, numSamples);
        CurveSmoother curveSmoother { engine.smoothCurve, engine.smoothCoeff };
        Lowpass<stereo> lowpass { engine.lowpassStateL, engine.lowpassStateR };

        Chunk chunks[2];
        auto* next = &chunks[0];
        auto* current = &chunks[1];

        planner.begin (*next, 0);
        for (int i = 0; i < next->size; ++i)
            next->smoothedCurve[i] = curveSmoother.step (next->curve[i]);
        planner.finish (*next);

        for (;;)
        {
            std::swap (next, current);
            auto* l = left + current->start;
            auto* r = stereo ? right + current->start : nullptr;
            const auto nextStart = current->start + current->size;
            const auto last = nextStart >= numSamples;

            if (last)
            {
                for (int i = 0; i < current->size; ++i)
                    lowpass.run (*current, i, l, r);
            }
            else
            {
                planner.begin (*next, nextStart);

                const auto both = std::min (current->size, next->size);
                int i = 0;
                for (; i < both; ++i)
                {
                    next->smoothedCurve[i] = curveSmoother.step (next->curve[i]);
                    lowpass.run (*current, i, l, r);
                }
                for (int j = i; j < next->size; ++j)
                    next->smoothedCurve[j] = curveSmoother.step (next->curve[j]);
                for (; i < current->size; ++i)
                    lowpass.run (*current, i, l, r);
            }

            const ChunkMix mix { current->smoothedCurve, current->volume, current->pan, current->filterMix,
                                 current->mix, current->lowpassL, current->lowpassR };
            (stereo ? engine.kernels->mixChunkStereo : engine.kernels->mixChunkMono) (mix, l, r, current->size);

            if (last)
                break;

            planner.finish (*next);
        }

        engine.smoothCurve = curveSmoother.value;
        engine.lowpassStateL = lowpass.lpL;
        engine.lowpassStateR = lowpass.lpR;
    }
} // namespace

void ModulationEngine::prepare (double newSampleRate) noexcept
{
    // The kernels, expectedPpq and lastCycleBeats carry over (the next locked block snaps
    // anyway); everything else starts again from its value at construction.
    const auto carriedExpectedPpq = expectedPpq;
    const auto carriedCycleBeats = lastCycleBeats;

    *this = ModulationEngine { *kernels };

    sampleRate = newSampleRate;
    smoothCoeff = (float) (1.0 - vmath::exp (-1.0 / (newSampleRate * 0.002)));
    expectedPpq = carriedExpectedPpq;
    lastCycleBeats = carriedCycleBeats;
}

ClockBlock ModulationEngine::startClock (const BlockSettings& settings, const HostPosition& transport, int numSamples) noexcept
{
    const auto cycleBeats = cycleBeatsFor (settings.rate, settings.speed);
    auto bpm = (double) settings.tempo;
    auto locked = false;

    if (settings.host > 0.5f && transport.hasPosition)
    {
        if (transport.bpm.has_value() && std::isfinite (*transport.bpm) && *transport.bpm > 0.0)
            bpm = *transport.bpm;

        if (transport.ppq.has_value() && transport.playing && std::isfinite (*transport.ppq))
        {
            const auto ppq = *transport.ppq;
            const auto cyclesPos = ppq / cycleBeats;
            const auto samplesPerMinute = 60.0 * transport.sampleRate;
            const auto tolerance = std::max (2.0 * bpm / samplesPerMinute, lowestLockTolerance);

            if (! wasSynced || std::abs (ppq - expectedPpq) > tolerance)
            {
                // Transport started or jumped (loop, seek): snap to the host's grid.
                syncOffset = 0.0;
            }
            else if (std::abs (cycleBeats - lastCycleBeats) > cycleChangeThreshold)
            {
                // Rate or speed changed: carry on from the current position.
                const auto f = phase - cyclesPos;
                syncOffset = f - std::floor (f);
            }

            const auto p = syncOffset + cyclesPos;

            if (std::isfinite (p))
                phase = p - std::floor (p);

            locked = true;
            expectedPpq = ppq + numSamples * bpm / samplesPerMinute;
        }
    }

    wasSynced = locked;
    lastCycleBeats = cycleBeats;

    const auto effectiveBpm = (std::isfinite (bpm) && bpm > 0.0) ? bpm : fallbackTempo;
    return { bpm, effectiveBpm / (60.0 * sampleRate * cycleBeats), locked };
}

ClockReport ModulationEngine::process (const BlockSettings& settings, const HostPosition& transport,
                                       float* left, float* right, int numSamples) noexcept
{
    const auto clock = startClock (settings, transport, numSamples);

    if (right != nullptr)
        runChain<true> (*this, settings, clock.increment, left, right, numSamples);
    else
        runChain<false> (*this, settings, clock.increment, left, nullptr, numSamples);

    // A non-finite input sample leaves a non-finite filter state behind, and the state reaches
    // the output even while the filter is out of the path (its blend weight is then 0, and
    // 0 times NaN is NaN). Finite input always leaves finite states, so this changes nothing
    // else; after a bad sample the output is clean again from the next block on.
    if (! std::isfinite (lowpassStateL))
        lowpassStateL = 0.0f;
    if (! std::isfinite (lowpassStateR))
        lowpassStateR = 0.0f;

    return { (float) phase, (float) clock.bpm, clock.locked };
}

} // namespace tavro
