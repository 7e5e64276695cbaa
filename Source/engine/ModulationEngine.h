#pragma once

#include "engine/Shapes.h"

namespace tavro
{
/** The real-time state of the audio path: the tempo clock and the modulation chain. It knows
    nothing about hosts or parameters objects; the processor hands it each block's settings.

    Members keep the values they had at the end of the previous block; prepare() resets them. */
struct ModulationEngine
{
    /** Resets the clock, the smoothers and the filter states for a new sample rate. */
    void prepare (double newSampleRate) noexcept;

    // Tempo clock and chain state, with their values at construction.
    double sampleRate = 48000.0;
    double phase = 0.0;
    float smoothCoeff = 0.01f;
    float smoothCurve = 1.0f;
    float smoothVolume = 0.85f;
    float smoothPan = 0.0f;
    float smoothFilter = 0.0f;
    float smoothCutoff = 20000.0f;
    float smoothMix = 1.0f;
    float smoothFilterMix = 0.0f;
    float lowpassStateL = 0.0f;
    float lowpassStateR = 0.0f;
    double syncOffset = 0.0;
    double expectedPpq = 0.0;
    double lastCycleBeats = 1.0;
    bool wasSynced = false;
};
} // namespace tavro
