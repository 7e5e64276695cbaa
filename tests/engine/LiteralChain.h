/*
 * Chain keeps one instance's state: prepareToPlay sets the sample rate and the smoothing
 * coefficient and resets it, then each processBlock derives the cycle length and tempo, may lock
 * the phase to the host's beat position, and processes every sample in place. Per sample, the
 * shape or custom curve gives a level that drives smoothed gain, pan and a one-pole lowpass. At
 * the end of a block the phase, tempo and lock state are copied to the ui fields. A null Maths
 * pointer selects the standard functions.
 */
#pragma once

// A literal, line-by-line transcription of the audio path's formulas, kept as the oracle for the
// product's engine. It is deliberately naive: one sample at a time, every value recomputed, no
// shortcut of any kind. It shares nothing with the engine but the plain structs that carry a
// block's settings and the host's report, and, when a test asks for it, the exponential, base-2
// exponential and cosine it calls (by default the C library's).

#include "engine/ModulationEngine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace literal
{
// Fractional part in [0, 1) for finite x: -0.25 gives 0.75.
inline double frac (double x) { return x - std::floor (x); }

/** Transcendental functions to call in place of the C library's. */
struct Maths
{
    double (*exp) (double);
    float (*exp2f) (float);
    double (*cos) (double);
};

inline double expOf (double x, const Maths* m) { return m != nullptr ? m->exp (x) : std::exp (x); }
inline float exp2fOf (float x, const Maths* m) { return m != nullptr ? m->exp2f (x) : std::exp2f (x); }
inline double cosOf (double x, const Maths* m) { return m != nullptr ? m->cos (x) : std::cos (x); }

// The position wraps to one cycle and the shape index is clamped to 0..5; index 5 is eight steps,
// each hashed from its step number to a value in [0, 1].
inline float shapeAt (int shape, double position, const Maths* m = nullptr)
{
    const double f = position - std::floor (position);

    if (shape < 0)
        shape = 0;
    if (shape > 5)
        shape = 5;

    if (shape == 0)
        return (float) (1.0 - expOf (-7.0 * f, m));
    if (shape == 1)
        return (float) (0.5 - 0.5 * cosOf (6.283185307179586 * f, m));
    if (shape == 2)
        return f < 0.5 ? 1.0f : 0.0f;
    if (shape == 3)
        return f < 0.25 ? 1.0f : 0.0f;
    if (shape == 4)
    {
        if (f < 0.25)
            return 1.0f;
        if (f < 0.5)
            return 0.0f;
        if (f < 0.625)
            return 1.0f;
        if (f < 0.875)
            return 0.0f;
        return 1.0f;
    }

    // Step 0..7 of the cycle, kept at 7 at most so the hash input is one of eight steps.
    int s = (int) std::trunc (8.0 * f);
    if (s > 7)
        s = 7;
    std::uint32_t h = (std::uint32_t) (s + 17);
    h = h ^ (h >> 16);
    h = h * 0x7FEB352Du;
    h = h ^ (h >> 15);
    h = h * 0x846CA68Bu;
    h = h ^ (h >> 16);
    return (float) (h & 0xFFFFu) / 65535.0f;
}

// Interpolates linearly over 33 points spanning one cycle; k is kept at 31 at most so k + 1 stays
// at 32. Position 0.5 gives y 16, k 16 and t 0, so c[16] exactly.
inline float curveAt (const std::array<float, 33>& c, double position)
{
    const double f = position - std::floor (position);
    const double y = f * 32.0;
    int k = (int) std::trunc (y);
    if (k > 31)
        k = 31;
    const float t = (float) (y - k);
    return c[(size_t) k] + (c[(size_t) k + 1] - c[(size_t) k]) * t;
}

struct Chain
{
    const Maths* maths = nullptr; // the C library's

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
    // These four carry the host sync between blocks; prepareToPlay resets only the offset and the
    // synced flag.
    double syncOffset = 0.0;
    double expectedPpq = 0.0;
    double lastCycleBeats = 1.0;
    bool wasSynced = false;

    float uiPhase = 0.0f;
    float uiBpm = 120.0f;
    bool uiHostLocked = false;

    void prepareToPlay (double rate)
    {
        sampleRate = rate;
        // One-pole coefficient with a 2 ms time constant: at 48000 Hz, 1 - exp(-1/96), about
        // 0.0104.
        smoothCoeff = (float) (1.0 - expOf (-1.0 / (rate * 0.002), maths));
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
    }

    /** channels: the buffer's channel pointers; host: what the play head reports (hasPosition
        false for no play head or no position). */
    void processBlock (const tavro::BlockSettings& p, const tavro::HostPosition& host,
                       float* const* channels, int numChannels, int numSamples)
    {
        // With no channels the block leaves every state unchanged, and the phase does not advance.
        if (numChannels == 0)
            return;

        // Start of the block: the clock.
        int rateIndex = (int) std::trunc (p.rate);
        // The rate is truncated and clamped to index the beats table, then divided by speed: rate
        // 2 (1 beat) at speed 2 gives 0.5 beats per cycle.
        rateIndex = std::max (0, std::min (7, rateIndex));
        const double beatsTable[8] = { 4.0, 2.0, 1.0, 0.5, 0.25, 0.125, 0.75, 1.0 / 3.0 };
        const double cycleBeats = beatsTable[rateIndex] / (double) p.speed;
        double bpm = (double) p.tempo;
        bool locked = false;

        if (p.host > 0.5f && host.hasPosition)
        {
            if (host.bpm.has_value() && std::isfinite (*host.bpm) && *host.bpm > 0.0)
                bpm = *host.bpm;

            if (host.ppq.has_value() && host.playing && std::isfinite (*host.ppq))
            {
                const double ppq = *host.ppq;
                const double cyclesPos = ppq / cycleBeats;
                const double samplesPerMinute = 60.0 * host.sampleRate;
                // Two samples' worth of beats, at least 0.0001: at 120 bpm and 48000 Hz that is
                // 0.0000833, so 0.0001 applies.
                const double tolerance = std::max (2.0 * bpm / samplesPerMinute, 0.0001);

                // On a first locked block or a jump, the offset is zero so the phase follows the
                // beat position directly; when only the cycle length changed, the offset is chosen
                // so the phase stays where it was.
                if (! wasSynced || std::abs (ppq - expectedPpq) > tolerance)
                    syncOffset = 0.0;
                else if (std::abs (cycleBeats - lastCycleBeats) > 1e-9)
                {
                    const double f = phase - cyclesPos;
                    syncOffset = f - std::floor (f);
                }

                const double pos = syncOffset + cyclesPos;
                // A non-finite position leaves the phase as it was, though the block still counts
                // as locked.
                if (std::isfinite (pos))
                    phase = pos - std::floor (pos);

                locked = true;
                // Predicts the next block's beat position from this block's length, for the jump
                // test above.
                expectedPpq = ppq + numSamples * bpm / samplesPerMinute;
            }
        }

        wasSynced = locked;
        lastCycleBeats = cycleBeats;
        // Tempo falls back to 120 when not finite or not positive. At 120 bpm, 48000 Hz and 1 beat
        // per cycle the increment is 1/24000, one cycle every half second.
        const double effective = (std::isfinite (bpm) && bpm > 0.0) ? bpm : 120.0;
        const double increment = effective / (60.0 * sampleRate * cycleBeats);

        float* left = channels[0];
        // With one channel, or two pointers to the same buffer, the mono path runs and the right
        // filter state is untouched.
        float* right = numChannels >= 2 ? channels[1] : channels[0];
        const bool mono = left == right;

        int shapeIndex = (int) std::trunc (p.shape);
        shapeIndex = std::max (0, std::min (5, shapeIndex));

        for (int n = 0; n < numSamples; ++n)
        {
            const double f = phase - std::floor (phase);
            const float c = p.custom > 0.5f ? curveAt (p.curve, f) : shapeAt (shapeIndex, f, maths);

            smoothCurve = smoothCurve + (c - smoothCurve) * smoothCoeff;
            smoothVolume = smoothVolume + (p.volume - smoothVolume) * smoothCoeff;
            smoothPan = smoothPan + (p.pan - smoothPan) * smoothCoeff;
            smoothFilter = smoothFilter + (p.filter - smoothFilter) * smoothCoeff;
            smoothCutoff = smoothCutoff + (p.cutoff - smoothCutoff) * smoothCoeff;
            smoothMix = smoothMix + (p.mix - smoothMix) * smoothCoeff;
            // The filter is blended in only while its amount is positive or the cutoff is below
            // 20000, and the blend is smoothed like the other values.
            const float filterMixTarget = (p.filter > 0.0f || p.cutoff < 20000.0f) ? 1.0f : 0.0f;
            smoothFilterMix = smoothFilterMix + (filterMixTarget - smoothFilterMix) * smoothCoeff;

            // Lowers the cutoff by up to seven octaves times the filter amount as the curve falls;
            // at curve 1 it is unchanged.
            float fc = smoothCutoff * exp2fOf (smoothFilter * -7.0f * (1.0f - smoothCurve), maths);
            fc = std::max (fc, 30.0f);
            fc = std::min (fc, (float) (0.45 * sampleRate));

            const float a = (float) (1.0 - expOf (-6.283185307179586 * (double) fc / sampleRate, maths));
            // Gain is 1 at curve 1 and 1 - volume at curve 0: volume 0.85 gives 0.15.
            const float g = 1.0f - smoothVolume * (1.0f - smoothCurve);

            const float x = left[n];
            lowpassStateL = lowpassStateL + (x - lowpassStateL) * a;
            const float v = x + (lowpassStateL - x) * smoothFilterMix;

            if (mono)
            {
                left[n] = x + (g * v - x) * smoothMix;
            }
            else
            {
                // A positive P attenuates the left channel and a negative P the right: curve 1
                // with pan 0.5 gives P 0.5, so left is halved and right kept.
                const float P = (2.0f * smoothCurve - 1.0f) * smoothPan;
                left[n] = x + ((1.0f - std::max (P, 0.0f)) * (v * g) - x) * smoothMix;
                const float xr = right[n];
                lowpassStateR = lowpassStateR + (xr - lowpassStateR) * a;
                const float vr = xr + (lowpassStateR - xr) * smoothFilterMix;
                right[n] = xr + ((1.0f + std::min (P, 0.0f)) * (g * vr) - xr) * smoothMix;
            }

            phase = phase + increment;
            phase = phase - std::floor (phase);
        }

        uiPhase = (float) phase;
        uiBpm = (float) bpm;
        uiHostLocked = locked;
    }
};
} // namespace literal
