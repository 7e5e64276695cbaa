#include "curves/FactoryPresets.h"

#include "Parameters.h"

#include <algorithm>
#include <cmath>

namespace tavro
{
namespace
{
    constexpr double twoPi = 6.283185307179586;

    /** p − trunc (p). */
    double frac (double p) noexcept { return p - std::trunc (p); }

    // The drawn curves of the presets whose custom switch is on: the value of point i, in double
    // precision. Positions are formed as i × 0.03125 (i/32), i × 0.0625 (i/16) or i × 0.125 (i/8).
    double x32 (int i) noexcept { return i * 0.03125; }

    double deepDuck (int i) { return std::pow (x32 (i), 2.2); }
    double tightKick (int i) { return 1.0 - std::exp (-i * 0.03125 * 15.0); }
    double offbeatGate (int i) { return i < 16 ? 0.0 : 1.0; }
    double reverseRise (int i) { return 1.0 - x32 (i); }
    double longSwell (int i) { return std::pow (x32 (i), 3.0); }
    double halfTimeChoke (int i) { return i <= 23 ? 1.0 : 0.0; }
    double rampDownGate (int i) { return std::pow (1.0 - x32 (i), 2.0); }
    double filterFall (int i) { return 1.0 - std::pow (x32 (i), 0.6); }

    /** The PUMP shape twice per cycle. */
    double doublePump (int i) { return 1.0 - std::exp (-7.0 * frac (std::min (i * 0.0625, 1.999999999))); }

    /** The SINE shape twice per cycle. */
    double stereoPumpFlow (int i) { return 0.5 - 0.5 * std::cos (twoPi * frac (std::min (i * 0.0625, 1.999999999))); }

    /** A duck that stays at the bottom until x reaches delay, then releases along
        1 - e^(-steepness u), where u = (x - delay) / rest: rest is how long the release lasts. */
    double releasedAfter (double x, double delay, double rest, double steepness)
    {
        const auto u = std::max ((x - delay) / rest, 0.0);
        return 1.0 - std::exp (-steepness * u);
    }

    double cleanKickDuck (int i) { return releasedAfter (x32 (i), 0.125, 0.875, 9.0); }
    double hardDropDuck (int i) { return releasedAfter (x32 (i), 0.35, 0.65, 8.0); }
    double lateRelease (int i) { return std::pow (std::max ((x32 (i) - 0.5) * 2.0, 0.0), 0.65); }

    /** Four rising ramps. */
    double fourOnFloor (int i) { return std::pow (frac (std::min (i * 0.125, 3.999999999)), 0.65); }

    /** One long duck over the first half, then two short ones. */
    double gallopDuck (int i)
    {
        const auto x = std::min (x32 (i), 0.999999999);
        const auto u = x < 0.5 ? 2.0 * x : (x < 0.75 ? 4.0 * (x - 0.5) : 4.0 * (x - 0.75));
        return 1.0 - std::exp (-6.0 * u);
    }

    /** Four gates, each open for the first 45 % of its quarter. */
    double rollingGate (int i) { return frac (std::min (i * 0.125, 3.999999999)) < 0.45 ? 1.0 : 0.0; }

    /** Eight steps of four points on the pattern 1 0 1 1 0 1 0 0; the last point closed. */
    double syncopatedGate (int i)
    {
        constexpr double pattern[] = { 1, 0, 1, 1, 0, 1, 0, 0 };
        return i < 32 ? pattern[i / 4] : 0.0;
    }

    /** Eight steps of four points from 0 to 1; the last point on the top step. */
    double filterStaircase (int i) { return std::min (std::trunc (i / 4.0), 7.0) / 7.0; }

    /** Four ducks, each released after its own delay. */
    double brokenDuck (int i)
    {
        constexpr double delays[] = { 0.1, 0.45, 0.2, 0.6 };
        const auto p = std::min (i * 0.125, 3.999999999);
        const auto s = delays[(int) std::trunc (p)];
        return releasedAfter (frac (p), s, 1.0 - s, 8.0);
    }

    using PointFormula = double (*) (int);

    /** Every point computed in double precision and rounded to float once. */
    Curve curveFrom (PointFormula formula)
    {
        Curve curve {};

        for (int i = 0; i < numCurvePoints; ++i)
            curve[(size_t) i] = (float) formula (i);

        return curve;
    }

    /** One preset's row: everything but the name. A preset with a drawn curve has its custom
        switch on; the others carry their own shape's table. */
    struct Settings
    {
        std::int32_t shape;
        std::int32_t rate;
        float speed, volume, pan, filter, cutoff;
        PointFormula drawnCurve;
    };

    // clang-format off
    constexpr Settings settings[numFactoryPresets] = {
        // { shape, rate, speed, volume, pan, filter, cutoff in Hz, drawn curve }
        { pumpShape,          2, 1.0f,  0.85f, 0.0f,  0.0f, 20000.0f, nullptr         }, //  0 Drop Pump
        { pumpShape,          2, 1.0f,  1.0f,  0.0f,  0.0f, 20000.0f, deepDuck        }, //  1 Deep Duck
        { sineShape,          2, 1.0f,  0.55f, 0.0f,  0.0f, 20000.0f, nullptr         }, //  2 Soft Bounce
        { pumpShape,          2, 1.0f,  1.0f,  0.0f,  0.0f, 20000.0f, tightKick       }, //  3 Tight Kick
        { pumpShape,          3, 1.0f,  1.0f,  0.0f,  0.0f, 20000.0f, offbeatGate     }, //  4 Offbeat Gate
        { tranceShape,        1, 1.0f,  1.0f,  0.0f,  0.0f, 20000.0f, nullptr         }, //  5 Trance Chops
        { pumpShape,          1, 1.0f,  1.0f,  0.0f,  0.0f, 20000.0f, doublePump      }, //  6 Double Pump
        { pumpShape,          2, 1.0f,  1.0f,  0.0f,  0.0f, 20000.0f, reverseRise     }, //  7 Reverse Rise
        { pumpShape,          0, 1.0f,  1.0f,  0.0f,  0.0f, 20000.0f, longSwell       }, //  8 Long Swell
        { sineShape,          1, 1.0f,  0.0f,  1.0f,  0.0f, 20000.0f, nullptr         }, //  9 Stereo Drift
        { pumpShape,          2, 1.0f,  0.3f,  0.0f,  0.9f, 16000.0f, nullptr         }, // 10 Filter Tavro
        { sampleAndHoldShape, 0, 1.0f,  0.9f,  0.4f,  0.0f, 20000.0f, nullptr         }, // 11 Broken Steps
        { pumpShape,          2, 1.0f,  0.97f, 0.0f,  0.0f, 20000.0f, cleanKickDuck   }, // 12 Clean Kick Duck
        { sineShape,          1, 0.75f, 0.4f,  0.0f,  0.0f, 20000.0f, nullptr         }, // 13 Slow Glue Pump
        { pumpShape,          2, 1.0f,  1.0f,  0.0f,  0.0f, 20000.0f, hardDropDuck    }, // 14 Hard Drop Duck
        { pumpShape,          2, 1.0f,  0.95f, 0.0f,  0.0f, 20000.0f, lateRelease     }, // 15 Late Release
        { pumpShape,          7, 1.0f,  0.96f, 0.0f,  0.0f, 20000.0f, nullptr         }, // 16 Triplet Pump
        { sineShape,          6, 1.0f,  0.7f,  0.0f,  0.0f, 20000.0f, nullptr         }, // 17 Dotted Bounce
        { pumpShape,          0, 1.0f,  0.96f, 0.0f,  0.0f, 20000.0f, fourOnFloor     }, // 18 Four On Floor
        { pumpShape,          0, 1.0f,  1.0f,  0.0f,  0.0f, 20000.0f, gallopDuck      }, // 19 Gallop Duck
        { squareShape,        4, 1.0f,  0.98f, 0.0f,  0.0f, 20000.0f, nullptr         }, // 20 Stutter 16
        { gateShape,          5, 1.0f,  0.98f, 0.0f,  0.0f, 20000.0f, nullptr         }, // 21 Ratchet 32
        { pumpShape,          1, 1.0f,  0.9f,  0.0f,  0.0f, 20000.0f, rollingGate     }, // 22 Rolling Gate
        { pumpShape,          0, 1.0f,  1.0f,  0.0f,  0.0f, 20000.0f, syncopatedGate  }, // 23 Syncopated Gate
        { pumpShape,          1, 1.0f,  1.0f,  0.0f,  0.0f, 20000.0f, halfTimeChoke   }, // 24 Half Time Choke
        { sineShape,          0, 0.5f,  0.8f,  0.0f,  0.0f, 20000.0f, nullptr         }, // 25 Breathing Swell
        { pumpShape,          1, 1.0f,  0.95f, 0.0f,  0.0f, 20000.0f, rampDownGate    }, // 26 Ramp Down Gate
        { squareShape,        3, 1.0f,  0.0f,  1.0f,  0.0f, 20000.0f, nullptr         }, // 27 Ping Pong Pan
        { sineShape,          0, 1.0f,  0.0f,  0.75f, 0.0f, 20000.0f, nullptr         }, // 28 Wide Sine Pan
        { tranceShape,        1, 1.0f,  0.6f,  0.9f,  0.0f, 20000.0f, nullptr         }, // 29 Trance Pan Chop
        { sineShape,          0, 1.0f,  0.0f,  0.0f,  1.0f, 12000.0f, nullptr         }, // 30 Filter Breather
        { pumpShape,          2, 1.0f,  0.75f, 0.0f,  0.7f, 6500.0f,  nullptr         }, // 31 Dark Kick Pump
        { pumpShape,          0, 1.0f,  0.0f,  0.0f,  0.9f, 18000.0f, filterStaircase }, // 32 Filter Staircase
        { pumpShape,          1, 1.0f,  0.0f,  0.0f,  1.0f, 15000.0f, filterFall      }, // 33 Filter Fall
        { pumpShape,          0, 1.0f,  0.6f,  0.7f,  0.3f, 14000.0f, stereoPumpFlow  }, // 34 Stereo Pump Flow
        { pumpShape,          0, 1.25f, 1.0f,  0.0f,  0.0f, 20000.0f, brokenDuck      }, // 35 Broken Duck
    };
    // clang-format on

} // namespace

FactoryPreset preset (int index)
{
    FactoryPreset p;

    if (index < 0 || index >= numFactoryPresets)
        return p;

    const auto& s = settings[index];
    p.shape = s.shape;
    p.rate = s.rate;
    p.speed = s.speed;
    p.volume = s.volume;
    p.pan = s.pan;
    p.filter = s.filter;
    p.cutoff = s.cutoff;
    p.custom = s.drawnCurve != nullptr;
    p.curve = DrivingCurve { p.custom, p.shape, p.custom ? curveFrom (s.drawnCurve) : Curve {} }.asPoints();
    return p;
}

ParameterEdits presetEdits (int index)
{
    if (index < 0 || index >= numFactoryPresets)
        return {};

    const auto p = preset (index);

    // The curve first, then the settings, and the custom switch last, once everything it
    // selects between is in place.
    auto edits = curveEdits (p.curve);
    const ParameterEdits settingEdits { { ids::shape, (float) p.shape }, { ids::rate, (float) p.rate }, { ids::speed, p.speed }, { ids::volume, p.volume }, { ids::pan, p.pan }, { ids::filter, p.filter }, { ids::cutoff, p.cutoff }, { ids::mix, p.mix }, { ids::custom, p.custom ? 1.0f : 0.0f } };
    edits.insert (edits.end(), settingEdits.begin(), settingEdits.end());
    return edits;
}

juce::String presetName (int index)
{
    static constexpr const char* names[numFactoryPresets] = {
        "Drop Pump", "Deep Duck", "Soft Bounce", "Tight Kick", "Offbeat Gate", "Trance Chops",
        "Double Pump", "Reverse Rise", "Long Swell", "Stereo Drift", "Filter Tavro", "Broken Steps",
        "Clean Kick Duck", "Slow Glue Pump", "Hard Drop Duck", "Late Release", "Triplet Pump", "Dotted Bounce",
        "Four On Floor", "Gallop Duck", "Stutter 16", "Ratchet 32", "Rolling Gate", "Syncopated Gate",
        "Half Time Choke", "Breathing Swell", "Ramp Down Gate", "Ping Pong Pan", "Wide Sine Pan", "Trance Pan Chop",
        "Filter Breather", "Dark Kick Pump", "Filter Staircase", "Filter Fall", "Stereo Pump Flow", "Broken Duck"
    };

    if (index < 0 || index >= numFactoryPresets)
        return {};

    return names[index];
}
} // namespace tavro
