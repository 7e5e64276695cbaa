#pragma once

#include "engine/ArrayKernels.h"
#include "engine/Defaults.h"
#include "engine/Shapes.h"
#include "engine/TempoClock.h"

namespace tavro
{
/** The raw parameter values of one block, read once at its start, in the units of the
    parameter table (choices as indices, switches as 0 or 1). */
struct BlockSettings
{
    float shape = (float) defaults::shape;
    float rate = (float) defaults::rate;
    float volume = defaults::volume;
    float pan = defaults::pan;
    float filter = defaults::filter;
    float cutoff = defaults::cutoff;
    float mix = defaults::mix;
    float host = defaults::host ? 1.0f : 0.0f;
    float tempo = defaults::tempo;
    float speed = defaults::speed;
    float custom = defaults::custom ? 1.0f : 0.0f;
    Curve curve {}; // the 33 custom points, read when custom is on
};

/** The real-time state of the audio path: the tempo clock and the modulation chain. It knows
    nothing about hosts or parameter objects; the processor hands it each block's settings and
    what the play head reported.

    Members keep the values they had at the end of the previous block; prepare() resets them. */
struct ModulationEngine
{
    /** Resets the clock, the smoothers and the filter states to their values at construction,
        for a new sample rate. */
    void prepare (double newSampleRate) noexcept;

    /** Runs one block in place. right is null for a mono buffer. Returns what the block
        publishes for the editor. Never allocates, locks or waits. */
    ClockReport process (const BlockSettings& settings, const HostPosition& transport,
                         float* left, float* right, int numSamples) noexcept;

    /** The array forms of the exponentials and the cosine, on the widest registers this
        processor has, chosen at construction (and by prepare()). Every choice gives the same
        bits; tests and benchmarks may set another. */
    const vmath::ArrayKernels* arrayMaths = &vmath::fastestKernels();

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
