#include "engine/ModulationEngine.h"

#include <cmath>

namespace tavro
{
void ModulationEngine::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    smoothCoeff = (float) (1.0 - std::exp (-1.0 / (newSampleRate * 0.002)));

    wasSynced = false;
    phase = 0.0;
    syncOffset = 0.0;

    smoothCurve = 1.0f;
    smoothVolume = 0.85f;
    smoothPan = 0.0f;
    smoothFilter = 0.0f;
    smoothCutoff = 20000.0f;
    smoothMix = 1.0f;
    smoothFilterMix = 0.0f;

    lowpassStateL = 0.0f;
    lowpassStateR = 0.0f;

    // expectedPpq and lastCycleBeats carry over: the next locked block snaps anyway.
}
} // namespace tavro
