// The 36 factory presets: what every preset must be (settings the controls can take, curves of
// the form their names promise), values of a few worked out by hand, and how applying one reaches
// the host.
#include "curves/FactoryPresets.h"
#include "curves/GestureRecorder.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <set>

namespace
{
using Kind = GestureRecorder::Kind;
using Events = std::vector<GestureRecorder::Event>;
using namespace test_support;

// The record's fields keep their order.
static_assert (offsetof (tavro::FactoryPreset, shape) < offsetof (tavro::FactoryPreset, volume)
               && offsetof (tavro::FactoryPreset, volume) < offsetof (tavro::FactoryPreset, pan)
               && offsetof (tavro::FactoryPreset, pan) < offsetof (tavro::FactoryPreset, filter)
               && offsetof (tavro::FactoryPreset, filter) < offsetof (tavro::FactoryPreset, cutoff)
               && offsetof (tavro::FactoryPreset, cutoff) < offsetof (tavro::FactoryPreset, mix)
               && offsetof (tavro::FactoryPreset, mix) < offsetof (tavro::FactoryPreset, custom)
               && offsetof (tavro::FactoryPreset, custom) < offsetof (tavro::FactoryPreset, curve)
               && offsetof (tavro::FactoryPreset, curve) < offsetof (tavro::FactoryPreset, rate)
               && offsetof (tavro::FactoryPreset, rate) < offsetof (tavro::FactoryPreset, speed));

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

bool onGrid (float value, float step) { return std::abs (value / step - std::round (value / step)) < 1.0e-3f; }

/** Whether a curve never falls (rises) from one point to the next. */
bool rising (const tavro::Curve& c) { return std::is_sorted (c.begin(), c.end()); }
bool falling (const tavro::Curve& c) { return std::is_sorted (c.rbegin(), c.rend()); }

int indexOf (const char* name)
{
    for (int i = 0; i < tavro::numFactoryPresets; ++i)
        if (tavro::presetName (i) == name)
            return i;

    ADD_FAILURE() << "no preset named " << name;
    return 0;
}

enum Rate
{
    bar = 0,
    half,
    quarter,
    eighth,
    sixteenth,
    thirtySecond,
    dottedEighth,
    tripletEighth
};

TEST (FactoryPresets, ThirtySixNamedPresetsEachADifferentMovement)
{
    std::set<juce::String> names;
    for (int i = 0; i < 36; ++i)
    {
        const auto name = tavro::presetName (i);
        EXPECT_TRUE (name.isNotEmpty() && name.trim() == name) << i;
        names.insert (name);

        for (int j = 0; j < i; ++j)
        {
            const auto a = tavro::preset (i), b = tavro::preset (j);
            EXPECT_FALSE (a.shape == b.shape && a.rate == b.rate && a.speed == b.speed && a.volume == b.volume && a.pan == b.pan
                          && a.filter == b.filter && a.cutoff == b.cutoff && a.custom == b.custom && a.curve == b.curve)
                << name << " is " << tavro::presetName (j) << " again";
        }
    }
    EXPECT_EQ (names.size(), 36u);

    EXPECT_EQ (tavro::presetName (0), "Drop Pump");
    EXPECT_EQ (tavro::presetName (10), "Filter Tavro");
    EXPECT_EQ (tavro::presetName (35), "Broken Duck");
    EXPECT_EQ (tavro::presetName (-1), "");
    EXPECT_EQ (tavro::presetName (36), "");
}

TEST (FactoryPresets, EverySettingIsOneTheControlsCanTake)
{
    for (int i = 0; i < 36; ++i)
    {
        SCOPED_TRACE (tavro::presetName (i));
        const auto p = tavro::preset (i);
        EXPECT_TRUE (p.shape >= 0 && p.shape <= 5);
        EXPECT_TRUE (p.rate >= 0 && p.rate <= 7);
        EXPECT_TRUE (p.speed >= 0.25f && p.speed <= 4.0f && onGrid (p.speed, 0.001f)) << p.speed;
        for (const auto depth : { p.volume, p.pan, p.filter })
            EXPECT_TRUE (depth >= 0.0f && depth <= 1.0f && onGrid (depth, 0.01f)) << depth;
        EXPECT_TRUE (p.cutoff >= 40.0f && p.cutoff <= 20000.0f && p.cutoff == std::round (p.cutoff)) << p.cutoff;
        EXPECT_EQ (p.mix, 1.0f);

        // Every preset moves something, and a filter only moves with a depth.
        EXPECT_GT (p.volume + p.pan + p.filter, 0.0f);
        EXPECT_EQ (p.filter > 0.0f, p.cutoff < 20000.0f);

        for (const auto v : p.curve)
            EXPECT_TRUE (v >= 0.0f && v <= 1.0f) << v;

        // A drawn preset keeps PUMP underneath, what CUSTOM switched off falls back to; a shape
        // preset carries its shape's own points, as drawing on it would start from them.
        if (p.custom)
            EXPECT_EQ (p.shape, tavro::pumpShape);
        else
            EXPECT_EQ (p.curve, tavro::sampleShape (p.shape));
    }
}

TEST (FactoryPresets, NamesSayWhatMoves)
{
    for (int i = 0; i < 36; ++i)
    {
        const auto name = tavro::presetName (i);
        SCOPED_TRACE (name);
        const auto p = tavro::preset (i);

        if (name.contains ("Pan") || name.contains ("Stereo"))
            EXPECT_GT (p.pan, 0.0f);
        if (name.startsWith ("Filter") || name.contains ("Dark"))
            EXPECT_GT (p.filter, 0.0f);
        if (name.contains ("Duck") || name.contains ("Choke"))
            EXPECT_GE (p.volume, 0.95f);
        if (name.contains ("Triplet"))
            EXPECT_EQ (p.rate, tripletEighth);
        if (name.contains ("Dotted"))
            EXPECT_EQ (p.rate, dottedEighth);
        if (name.endsWith (" 16"))
            EXPECT_EQ (p.rate, sixteenth);
        if (name.endsWith (" 32"))
            EXPECT_EQ (p.rate, thirtySecond);
        if (name.contains ("Trance"))
            EXPECT_EQ (p.shape, tavro::tranceShape);
        if (name.contains ("Sine") || name.contains ("Bounce") || name.contains ("Breath"))
            EXPECT_EQ (p.shape, tavro::sineShape);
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

TEST (FactoryPresets, DrawnCurvesHaveTheFormTheirNamesPromise)
{
    // Ducks rise from silence; a fall falls; a gate or a staircase holds levels of 0 and 1 (or
    // sevenths); a swell starts low and ends at the top.
    for (const auto* name : { "Deep Duck", "Tight Kick", "Long Swell", "Clean Kick Duck", "Hard Drop Duck", "Late Release" })
    {
        const auto curve = tavro::preset (indexOf (name)).curve;
        EXPECT_TRUE (rising (curve)) << name;
        EXPECT_EQ (curve[0], 0.0f) << name;
    }
    for (const auto* name : { "Reverse Rise", "Ramp Down Gate", "Filter Fall" })
    {
        const auto curve = tavro::preset (indexOf (name)).curve;
        EXPECT_TRUE (falling (curve)) << name;
        EXPECT_EQ (curve[0], 1.0f) << name;
        EXPECT_EQ (curve[32], 0.0f) << name;
    }
    for (const auto* name : { "Offbeat Gate", "Half Time Choke", "Syncopated Gate", "Rolling Gate" })
        for (const auto v : tavro::preset (indexOf (name)).curve)
            EXPECT_TRUE (v == 0.0f || v == 1.0f) << name << ": " << v;

    const auto stairs = tavro::preset (indexOf ("Filter Staircase")).curve;
    EXPECT_TRUE (rising (stairs));
    for (const auto v : stairs)
        EXPECT_FLOAT_EQ (v * 7.0f, std::round (v * 7.0f)) << v;

    // Presets of a repeated movement repeat their drawn points: twice, or four times a cycle.
    for (const auto& [name, period] : { std::pair { "Double Pump", 16 }, std::pair { "Stereo Pump Flow", 16 },
                                        std::pair { "Four On Floor", 8 }, std::pair { "Rolling Gate", 8 } })
    {
        const auto curve = tavro::preset (indexOf (name)).curve;
        for (int i = 0; i + period < 32; ++i)
            EXPECT_EQ (curve[(size_t) i], curve[(size_t) (i + period)]) << name << " point " << i;
    }
}

TEST (FactoryPresets, DrawnCurvesAtPointsWorkedOutByHand)
{
    struct Point
    {
        const char* preset;
        int point;
        float value;
    };

    // Each value from the preset's curve written out by hand: Tight Kick 1 - e^(-15 x), Deep
    // Duck x^2.2, Gallop Duck 1 - e^(-6 u) over a long duck and two short ones, Broken Duck's
    // four ducks released after 0.1, 0.45, 0.2 and 0.6 of their quarter, Filter Fall 1 - x^0.6,
    // Filter Staircase (trunc (i / 4) up to 7) / 7, Double Pump PUMP twice, Offbeat Gate and
    // Half Time Choke gates, Syncopated Gate 1 0 1 1 0 1 0 0 and closed at the end.
    const Point points[] = {
        { "Tight Kick", 1, 0.374216f },
        { "Deep Duck", 16, 0.217638f },
        { "Gallop Duck", 15, 0.996393f },
        { "Gallop Duck", 16, 0.0f },
        { "Gallop Duck", 17, 0.527633f },
        { "Broken Duck", 8, 0.0f },
        { "Broken Duck", 11, 0.0f },
        { "Broken Duck", 12, 0.516775f },
        { "Filter Fall", 1, 0.875f },
        { "Filter Fall", 32, 0.0f },
        { "Filter Staircase", 3, 0.0f },
        { "Filter Staircase", 4, 0.142857f },
        { "Filter Staircase", 28, 1.0f },
        { "Filter Staircase", 32, 1.0f },
        { "Double Pump", 16, 0.0f },
        { "Double Pump", 32, 0.999088f },
        { "Offbeat Gate", 15, 0.0f },
        { "Offbeat Gate", 16, 1.0f },
        { "Half Time Choke", 23, 1.0f },
        { "Half Time Choke", 24, 0.0f },
        { "Syncopated Gate", 0, 1.0f },
        { "Syncopated Gate", 4, 0.0f },
        { "Syncopated Gate", 12, 1.0f },
        { "Syncopated Gate", 20, 1.0f },
        { "Syncopated Gate", 24, 0.0f },
        { "Syncopated Gate", 32, 0.0f },
    };

    for (const auto& pt : points)
        EXPECT_NEAR (tavro::preset (indexOf (pt.preset)).curve[(size_t) pt.point], pt.value, 5.0e-7f)
            << pt.preset << " point " << pt.point;

    // Reverse Rise is exact: 1, 0.96875, ..., 0.03125, 0.
    const auto reverseRise = tavro::preset (indexOf ("Reverse Rise")).curve;
    for (int i = 0; i < 33; ++i)
        EXPECT_EQ (reverseRise[(size_t) i], 1.0f - (float) i / 32.0f) << i;
}

TEST (FactoryPresets, SettingsOfAFewPresetsWorkedOutByHand)
{
    // Drop Pump is the starting record (above). Filter Tavro: a light pump with the filter
    // swept from 16 kHz; Ping Pong Pan: a square swung fully left and right on eighths, the
    // volume left alone; Broken Duck: a bar at speed 1.25, so a cycle of 3.2 beats.
    const auto filterTavro = tavro::preset (indexOf ("Filter Tavro"));
    EXPECT_EQ (filterTavro.shape, tavro::pumpShape);
    EXPECT_EQ (filterTavro.volume, 0.3f);
    EXPECT_EQ (filterTavro.filter, 0.9f);
    EXPECT_EQ (filterTavro.cutoff, 16000.0f);

    const auto pingPong = tavro::preset (indexOf ("Ping Pong Pan"));
    EXPECT_EQ (pingPong.shape, tavro::squareShape);
    EXPECT_EQ (pingPong.rate, eighth);
    EXPECT_EQ (pingPong.pan, 1.0f);
    EXPECT_EQ (pingPong.volume, 0.0f);

    const auto brokenDuck = tavro::preset (indexOf ("Broken Duck"));
    EXPECT_EQ (tavro::beats[(size_t) brokenDuck.rate] / brokenDuck.speed, 3.2);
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
        SCOPED_TRACE (tavro::presetName (index));
        processor.applyPreset (index);
        const auto p = tavro::preset (index);

        EXPECT_EQ (plain (processor, "shape"), (float) p.shape);
        EXPECT_EQ (plain (processor, "rate"), (float) p.rate);
        EXPECT_NEAR (plain (processor, "speed"), p.speed, 1.0e-6f);
        EXPECT_NEAR (plain (processor, "volume"), p.volume, 1.0e-6f);
        EXPECT_NEAR (plain (processor, "pan"), p.pan, 1.0e-6f);
        EXPECT_NEAR (plain (processor, "filter"), p.filter, 1.0e-6f);
        EXPECT_EQ (plain (processor, "cutoff"), p.cutoff);
        EXPECT_EQ (plain (processor, "mix"), 1.0f);
        EXPECT_EQ (plain (processor, "custom"), p.custom ? 1.0f : 0.0f);

        for (int i = 0; i < 33; ++i)
            EXPECT_EQ (plain (processor, pointId (i)), p.curve[(size_t) i]) << pointId (i);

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
