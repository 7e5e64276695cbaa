// The 36 factory presets: their names, settings and curves, and how applying one reaches the host.
#include "curves/FactoryPresets.h"
#include "curves/GestureRecorder.h"

#include <cmath>
#include <cstddef>

namespace
{
using Kind = GestureRecorder::Kind;
using Events = std::vector<GestureRecorder::Event>;
using namespace test_params;

// The record's fields keep their published order.
static_assert (offsetof (tavro::FactoryPreset, shape) < offsetof (tavro::FactoryPreset, volume)
               && offsetof (tavro::FactoryPreset, volume) < offsetof (tavro::FactoryPreset, pan)
               && offsetof (tavro::FactoryPreset, pan) < offsetof (tavro::FactoryPreset, filter)
               && offsetof (tavro::FactoryPreset, filter) < offsetof (tavro::FactoryPreset, cutoff)
               && offsetof (tavro::FactoryPreset, cutoff) < offsetof (tavro::FactoryPreset, mix)
               && offsetof (tavro::FactoryPreset, mix) < offsetof (tavro::FactoryPreset, custom)
               && offsetof (tavro::FactoryPreset, custom) < offsetof (tavro::FactoryPreset, curve)
               && offsetof (tavro::FactoryPreset, curve) < offsetof (tavro::FactoryPreset, rate)
               && offsetof (tavro::FactoryPreset, rate) < offsetof (tavro::FactoryPreset, speed));

/** The preset table as published, one row per preset. */
struct Row
{
    const char* name;
    int shape, rate;
    float speed, volume, pan, filter, cutoff;
    bool custom;
};

// clang-format off
const Row table[36] = {
    { "Drop Pump",        0, 2, 1.0f,  0.85f, 0.0f,  0.0f, 20000.0f, false },
    { "Deep Duck",        0, 2, 1.0f,  1.0f,  0.0f,  0.0f, 20000.0f, true  },
    { "Soft Bounce",      1, 2, 1.0f,  0.55f, 0.0f,  0.0f, 20000.0f, false },
    { "Tight Kick",       0, 2, 1.0f,  1.0f,  0.0f,  0.0f, 20000.0f, true  },
    { "Offbeat Gate",     0, 3, 1.0f,  1.0f,  0.0f,  0.0f, 20000.0f, true  },
    { "Trance Chops",     4, 1, 1.0f,  1.0f,  0.0f,  0.0f, 20000.0f, false },
    { "Double Pump",      0, 1, 1.0f,  1.0f,  0.0f,  0.0f, 20000.0f, true  },
    { "Reverse Rise",     0, 2, 1.0f,  1.0f,  0.0f,  0.0f, 20000.0f, true  },
    { "Long Swell",       0, 0, 1.0f,  1.0f,  0.0f,  0.0f, 20000.0f, true  },
    { "Stereo Drift",     1, 1, 1.0f,  0.0f,  1.0f,  0.0f, 20000.0f, false },
    { "Filter Tavro",     0, 2, 1.0f,  0.3f,  0.0f,  0.9f, 16000.0f, false },
    { "Broken Steps",     5, 0, 1.0f,  0.9f,  0.4f,  0.0f, 20000.0f, false },
    { "Clean Kick Duck",  0, 2, 1.0f,  0.97f, 0.0f,  0.0f, 20000.0f, true  },
    { "Slow Glue Pump",   1, 1, 0.75f, 0.4f,  0.0f,  0.0f, 20000.0f, false },
    { "Hard Drop Duck",   0, 2, 1.0f,  1.0f,  0.0f,  0.0f, 20000.0f, true  },
    { "Late Release",     0, 2, 1.0f,  0.95f, 0.0f,  0.0f, 20000.0f, true  },
    { "Triplet Pump",     0, 7, 1.0f,  0.96f, 0.0f,  0.0f, 20000.0f, false },
    { "Dotted Bounce",    1, 6, 1.0f,  0.7f,  0.0f,  0.0f, 20000.0f, false },
    { "Four On Floor",    0, 0, 1.0f,  0.96f, 0.0f,  0.0f, 20000.0f, true  },
    { "Gallop Duck",      0, 0, 1.0f,  1.0f,  0.0f,  0.0f, 20000.0f, true  },
    { "Stutter 16",       2, 4, 1.0f,  0.98f, 0.0f,  0.0f, 20000.0f, false },
    { "Ratchet 32",       3, 5, 1.0f,  0.98f, 0.0f,  0.0f, 20000.0f, false },
    { "Rolling Gate",     0, 1, 1.0f,  0.9f,  0.0f,  0.0f, 20000.0f, true  },
    { "Syncopated Gate",  0, 0, 1.0f,  1.0f,  0.0f,  0.0f, 20000.0f, true  },
    { "Half Time Choke",  0, 1, 1.0f,  1.0f,  0.0f,  0.0f, 20000.0f, true  },
    { "Breathing Swell",  1, 0, 0.5f,  0.8f,  0.0f,  0.0f, 20000.0f, false },
    { "Ramp Down Gate",   0, 1, 1.0f,  0.95f, 0.0f,  0.0f, 20000.0f, true  },
    { "Ping Pong Pan",    2, 3, 1.0f,  0.0f,  1.0f,  0.0f, 20000.0f, false },
    { "Wide Sine Pan",    1, 0, 1.0f,  0.0f,  0.75f, 0.0f, 20000.0f, false },
    { "Trance Pan Chop",  4, 1, 1.0f,  0.6f,  0.9f,  0.0f, 20000.0f, false },
    { "Filter Breather",  1, 0, 1.0f,  0.0f,  0.0f,  1.0f, 12000.0f, false },
    { "Dark Kick Pump",   0, 2, 1.0f,  0.75f, 0.0f,  0.7f,  6500.0f, false },
    { "Filter Staircase", 0, 0, 1.0f,  0.0f,  0.0f,  0.9f, 18000.0f, true  },
    { "Filter Fall",      0, 1, 1.0f,  0.0f,  0.0f,  1.0f, 15000.0f, true  },
    { "Stereo Pump Flow", 0, 0, 1.0f,  0.6f,  0.7f,  0.3f, 14000.0f, true  },
    { "Broken Duck",      0, 0, 1.25f, 1.0f,  0.0f,  0.0f, 20000.0f, true  },
};
// clang-format on

double frac (double p) { return p - std::trunc (p); }

/** The published formula of a drawn preset curve, point i, written out here once more. */
double drawnPoint (int preset, int i)
{
    const double x = i / 32.0;
    const double q = std::min (i / 8.0, 3.999999999);
    const double h = std::min (i / 16.0, 1.999999999);

    switch (preset)
    {
        case 1:
            return std::pow (x, 2.2);
        case 3:
            return 1.0 - std::exp (-15.0 * x);
        case 4:
            return i >= 16 ? 1.0 : 0.0;
        case 6:
            return 1.0 - std::exp (-7.0 * frac (h));
        case 7:
            return 1.0 - x;
        case 8:
            return x * x * x;
        case 12:
            return 1.0 - std::exp (-9.0 * std::max ((x - 0.125) / 0.875, 0.0));
        case 14:
            return 1.0 - std::exp (-8.0 * std::max ((x - 0.35) / 0.65, 0.0));
        case 15:
            return std::pow (std::max ((x - 0.5) * 2.0, 0.0), 0.65);
        case 18:
            return std::pow (frac (q), 0.65);
        case 19:
        {
            const double c = std::min (x, 0.999999999);
            const double u = c < 0.5 ? 2.0 * c : c < 0.75 ? 4.0 * (c - 0.5)
                                                          : 4.0 * (c - 0.75);
            return 1.0 - std::exp (-6.0 * u);
        }
        case 22:
            return frac (q) < 0.45 ? 1.0 : 0.0;
        case 23:
        {
            const int levels[] = { 1, 0, 1, 1, 0, 1, 0, 0 };
            return i == 32 ? 0.0 : levels[i / 4];
        }
        case 24:
            return i <= 23 ? 1.0 : 0.0;
        case 26:
            return (1.0 - x) * (1.0 - x);
        case 32:
            return std::min (i / 4, 7) / 7.0;
        case 33:
            return 1.0 - std::pow (x, 0.6);
        case 34:
            return 0.5 - 0.5 * std::cos (6.283185307179586 * frac (h));
        case 35:
        {
            const double delays[] = { 0.1, 0.45, 0.2, 0.6 };
            const double s = delays[(int) q];
            return 1.0 - std::exp (-8.0 * std::max ((frac (q) - s) / (1.0 - s), 0.0));
        }
        default:
            ADD_FAILURE() << "preset " << preset << " has no drawn curve";
            return 0.0;
    }
}

void expectSameRecord (const tavro::FactoryPreset& a, const tavro::FactoryPreset& b)
{
    EXPECT_EQ (a.shape, b.shape);
    EXPECT_EQ (a.volume, b.volume);
    EXPECT_EQ (a.pan, b.pan);
    EXPECT_EQ (a.filter, b.filter);
    EXPECT_EQ (a.cutoff, b.cutoff);
    EXPECT_EQ (a.mix, b.mix);
    EXPECT_EQ (a.custom, b.custom);
    EXPECT_EQ (a.curve, b.curve);
    EXPECT_EQ (a.rate, b.rate);
    EXPECT_EQ (a.speed, b.speed);
}

TEST (FactoryPresets, NamesInIndexOrder)
{
    for (int i = 0; i < 36; ++i)
        EXPECT_EQ (tavro::presetName (i), table[i].name) << i;

    EXPECT_EQ (tavro::presetName (10), "Filter Tavro");
    EXPECT_EQ (tavro::presetName (-1), "");
    EXPECT_EQ (tavro::presetName (36), "");
}

TEST (FactoryPresets, EveryPresetHasItsPublishedSettings)
{
    for (int i = 0; i < 36; ++i)
    {
        SCOPED_TRACE (table[i].name);
        const auto p = tavro::preset (i);
        const auto& row = table[i];
        EXPECT_EQ (p.shape, row.shape);
        EXPECT_EQ (p.rate, row.rate);
        EXPECT_EQ (p.speed, row.speed);
        EXPECT_EQ (p.volume, row.volume);
        EXPECT_EQ (p.pan, row.pan);
        EXPECT_EQ (p.filter, row.filter);
        EXPECT_EQ (p.cutoff, row.cutoff);
        EXPECT_EQ (p.mix, 1.0f);
        EXPECT_EQ (p.custom, row.custom);
    }
}

TEST (FactoryPresets, StartingRecordIsDropPumpAndStandsInForUnknownIndices)
{
    const auto first = tavro::preset (0);
    EXPECT_EQ (first.shape, 0);
    EXPECT_EQ (first.volume, 0.85f);
    EXPECT_EQ (first.pan, 0.0f);
    EXPECT_EQ (first.filter, 0.0f);
    EXPECT_EQ (first.cutoff, 20000.0f);
    EXPECT_EQ (first.mix, 1.0f);
    EXPECT_FALSE (first.custom);
    EXPECT_EQ (first.rate, 2);
    EXPECT_EQ (first.speed, 1.0f);
    for (size_t i = 0; i < 33; ++i)
        EXPECT_NEAR (first.curve[i], defaultCurve[i], 5.0e-7f) << i;

    for (const auto index : { -1, 36, 1000, std::numeric_limits<int>::min() })
    {
        SCOPED_TRACE (index);
        expectSameRecord (tavro::preset (index), first);
    }
}

TEST (FactoryPresets, DrawnCurvesFollowTheirFormulas)
{
    for (int index = 0; index < 36; ++index)
    {
        if (! table[index].custom)
            continue;

        SCOPED_TRACE (table[index].name);
        const auto p = tavro::preset (index);

        for (int i = 0; i < 33; ++i)
            EXPECT_NEAR (p.curve[(size_t) i], drawnPoint (index, i), 1.0e-7) << "point " << i;
    }
}

TEST (FactoryPresets, DrawnCurvesHitThePublishedValues)
{
    struct Point
    {
        int preset, point;
        float value;
    };

    const Point points[] = {
        { 3, 1, 0.374216f },  // Tight Kick
        { 1, 16, 0.217638f }, // Deep Duck
        { 19, 15, 0.996393f },
        { 19, 16, 0.0f },
        { 19, 17, 0.527633f }, // Gallop Duck
        { 35, 8, 0.0f },
        { 35, 9, 0.0f },
        { 35, 10, 0.0f },
        { 35, 11, 0.0f },
        { 35, 12, 0.516775f }, // Broken Duck
        { 33, 1, 0.875f },
        { 33, 32, 0.0f }, // Filter Fall
        { 32, 0, 0.0f },
        { 32, 3, 0.0f },
        { 32, 4, 0.142857f },
        { 32, 7, 0.142857f }, // Filter Staircase
        { 32, 28, 1.0f },
        { 32, 31, 1.0f },
        { 32, 32, 1.0f },
        { 6, 16, 0.0f },
        { 6, 32, 0.999088f }, // Double Pump
        { 4, 15, 0.0f },
        { 4, 16, 1.0f }, // Offbeat Gate
        { 24, 23, 1.0f },
        { 24, 24, 0.0f }, // Half Time Choke
        { 23, 0, 1.0f },
        { 23, 4, 0.0f },
        { 23, 8, 1.0f },
        { 23, 12, 1.0f },
        { 23, 16, 0.0f },
        { 23, 20, 1.0f },
        { 23, 24, 0.0f },
        { 23, 28, 0.0f },
        { 23, 32, 0.0f }, // Syncopated Gate
    };

    for (const auto& pt : points)
        EXPECT_NEAR (tavro::preset (pt.preset).curve[(size_t) pt.point], pt.value, 5.0e-7f)
            << table[pt.preset].name << " point " << pt.point;

    // Reverse Rise is exact: 1, 0.96875, ..., 0.03125, 0.
    const auto reverseRise = tavro::preset (7).curve;
    for (int i = 0; i < 33; ++i)
        EXPECT_EQ (reverseRise[(size_t) i], 1.0f - (float) i / 32.0f) << i;
}

TEST (FactoryPresets, ShapePresetsCarryTheirShapesTable)
{
    for (int index = 0; index < 36; ++index)
    {
        if (table[index].custom)
            continue;

        SCOPED_TRACE (table[index].name);
        EXPECT_EQ (tavro::preset (index).curve, tavro::sampleShape (table[index].shape));
    }

    // Spot checks by hand: SQUARE (Stutter 16), GATE (Ratchet 32), SINE (Soft Bounce).
    const auto square = tavro::preset (20).curve;
    EXPECT_EQ (square[15], 1.0f);
    EXPECT_EQ (square[16], 0.0f);
    const auto gate = tavro::preset (21).curve;
    EXPECT_EQ (gate[7], 1.0f);
    EXPECT_EQ (gate[8], 0.0f);
    const auto sine = tavro::preset (2).curve;
    EXPECT_NEAR (sine[8], 0.5f, 1.0e-7f);
    EXPECT_EQ (sine[16], 1.0f);
}

//==============================================================================
class ApplyPreset : public testing::Test
{
protected:
    TavroProcessor processor;
    GestureRecorder recorder { processor };
};

TEST_F (ApplyPreset, WritesTheCurveThenTheSettingsThenTheSwitchAsFortyTwoGestures)
{
    processor.applyPreset (31); // Dark Kick Pump: PUMP, 1/4, volume 0.75, filter 0.7, 6500 Hz

    Events expected;
    for (int i = 0; i < 33; ++i)
        GestureRecorder::append (expected, GestureRecorder::gesture (pointId (i), defaultCurve[i]));

    const std::pair<const char*, double> settings[] = {
        { "shape", 0.0 },
        { "rate", 2.0 / 7.0 },
        { "speed", std::sqrt (0.75 / 3.75) },
        { "volume", 0.75 },
        { "pan", 0.0 },
        { "filter", 0.7 },
        { "cutoff", std::pow (6460.0 / 19960.0, 0.3) },
        { "mix", 1.0 },
        { "custom", 0.0 },
    };
    for (const auto& [id, normalised] : settings)
        GestureRecorder::append (expected, GestureRecorder::gesture (id, (float) normalised));

    ASSERT_EQ (expected.size(), 42u * 3u);
    recorder.expectEvents (expected, 2.0e-6f);
}

TEST_F (ApplyPreset, EveryPresetLandsInTheParametersAndLeavesHostAndTempo)
{
    setPlain (processor, "host", 0.0f);
    setPlain (processor, "tempo", 97.5f);

    for (int index = 0; index < 36; ++index)
    {
        SCOPED_TRACE (table[index].name);
        processor.applyPreset (index);
        const auto& row = table[index];

        EXPECT_EQ (plain (processor, "shape"), (float) row.shape);
        EXPECT_EQ (plain (processor, "rate"), (float) row.rate);
        EXPECT_NEAR (plain (processor, "speed"), row.speed, 1.0e-6f);
        EXPECT_NEAR (plain (processor, "volume"), row.volume, 1.0e-6f);
        EXPECT_NEAR (plain (processor, "pan"), row.pan, 1.0e-6f);
        EXPECT_NEAR (plain (processor, "filter"), row.filter, 1.0e-6f);
        EXPECT_EQ (plain (processor, "cutoff"), row.cutoff);
        EXPECT_EQ (plain (processor, "mix"), 1.0f);
        EXPECT_EQ (plain (processor, "custom"), row.custom ? 1.0f : 0.0f);

        const auto curve = tavro::preset (index).curve;
        for (int i = 0; i < 33; ++i)
            EXPECT_EQ (plain (processor, pointId (i)), curve[(size_t) i]) << pointId (i);

        EXPECT_EQ (plain (processor, "host"), 0.0f);
        EXPECT_EQ (plain (processor, "tempo"), 97.5f);
    }

    recorder.expectGesturesClosed();
}

TEST_F (ApplyPreset, ReverseRiseTurnsTheCustomCurveOn)
{
    processor.applyPreset (7);
    EXPECT_EQ (plain (processor, "custom"), 1.0f);
    for (int i = 0; i < 33; ++i)
        EXPECT_EQ (plain (processor, pointId (i)), 1.0f - (float) i / 32.0f) << i;
}

TEST_F (ApplyPreset, IndicesOutsideTheTableChangeNothing)
{
    processor.applyPreset (7);
    recorder.clear();
    const auto before = snapshot (processor);

    for (const auto index : { -1, 36, 999 })
        processor.applyPreset (index);

    EXPECT_TRUE (recorder.events().empty()) << recorder.describe();
    EXPECT_EQ (snapshot (processor), before);
}
} // namespace
