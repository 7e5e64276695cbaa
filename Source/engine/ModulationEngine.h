#pragma once

#include "engine/BlockSettings.h"
#include "engine/CycleTiming.h"
#include "engine/Defaults.h"
#include "engine/Kernels.h"

namespace tavro
{
/** The real-time state of the audio path: the tempo clock and the modulation chain. It knows
    nothing about hosts or parameter objects; the processor hands it each block's settings and
    what the play head reported.

    Members keep the values they had at the end of the previous block; prepare() resets them. */
struct ModulationEngine
{
    /** An engine at rest that runs the given kernels (VectorMath.h, rule 3). */
    explicit ModulationEngine (const vmath::Kernels& kernelsToRun = vmath::fastestKernels()) noexcept
        : kernels (&kernelsToRun)
    {
    }

    /** Resets the clock, the smoothers and the filter states to their values at construction,
        for a new sample rate. The kernels stay as they are. */
    void prepare (double newSampleRate) noexcept;

    /** Runs one block in place. right is null for a mono buffer. Returns what the block
        publishes for the editor. Never allocates, locks or waits. */
    ClockReport process (const BlockSettings& settings, const HostPosition& transport,
                         float* left, float* right, int numSamples) noexcept;

    /** The kernels the chain runs: every table gives the same bits, so tests and benchmarks may
        hold an engine to another between blocks. */
    const vmath::Kernels* kernels;

    // Tempo clock and chain state, with their values at construction: the smoothers rest on
    // the parameters' defaults.
    double sampleRate = 48000.0;
    double phase = 0.0;
    float smoothCoeff = 0.01f;
    float smoothCurve = 1.0f;
    float smoothVolume = defaults::volume;
    float smoothPan = defaults::pan;
    float smoothFilter = defaults::filter;
    float smoothCutoff = defaults::cutoff;
    float smoothMix = defaults::mix;
    float smoothFilterMix = filterEngaged (defaults::filter, defaults::cutoff) ? 1.0f : 0.0f;
    float lowpassStateL = 0.0f;
    float lowpassStateR = 0.0f;
    double syncOffset = 0.0;
    double expectedPpq = 0.0;
    double lastCycleBeats = 1.0;
    bool wasSynced = false;

private:
    ClockBlock startClock (const BlockSettings&, const HostPosition&, int numSamples) noexcept;
};
} // namespace tavro
