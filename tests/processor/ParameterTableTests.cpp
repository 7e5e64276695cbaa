/*
 * Checks the parameter list a host sees on a fresh TavroProcessor. There are 44 parameters: the
 * eleven main ones come first, in a fixed order with names and defaults, and then 33 curve points
 * whose defaults trace an exponential rise. Further tests check which parameters are choices or
 * bools, each float range's bounds, interval and skew, case-sensitive ids, skewed mapping at
 * sample points, and the snapping and clamping of stored values. Each test builds its own
 * processor, so no parameter state carries from one to the next.
 */
#include "Plugin.h"
#include "support/DefaultCurve.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct ExpectedParameter
{
    const char* id;
    const char* name;
    float defaultValue; // plain units
    // This is the value the host reads in 0..1. Rate's default choice 2 of indices 0..7 gives 2/7.
    // Tempo's 120 in 30..300 gives 90/270 = 1/3. Speed's 1.0 in 0.25..4 with skew 0.5 gives
    // (0.75/3.75)^0.5 = sqrt(0.2) ≈ 0.4472136.
    float defaultNormalised;
};

// The host-facing contract, written out by hand.
const ExpectedParameter mainParameters[] = {
    { "shape", "Shape", 0.0f, 0.0f },
    { "rate", "Rate", 2.0f, 2.0f / 7.0f },
    { "volume", "VOLUME", 0.85f, 0.85f },
    { "pan", "PAN", 0.0f, 0.0f },
    { "filter", "FILTER", 0.0f, 0.0f },
    { "cutoff", "Cutoff Hz", 20000.0f, 1.0f },
    { "mix", "Mix", 1.0f, 1.0f },
    { "host", "Host sync", 1.0f, 1.0f },
    { "tempo", "Manual BPM", 120.0f, 1.0f / 3.0f },
    { "speed", "Speed multiplier", 1.0f, 0.4472136f },
    { "custom", "Custom curve", 0.0f, 0.0f },
};

// Returns nullptr for an id the tree does not hold; the point33 and wrong-case checks rely on
// that.
juce::RangedAudioParameter* param (TavroProcessor& p, const juce::String& id)
{
    return p.apvts.getParameter (id);
}
} // namespace

TEST (ParameterTable, FortyFourParametersInHostOrderWithNamesAndDefaults)
{
    TavroProcessor processor;
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), 44);

    // Rows are matched by position, and the index is also cast to tavro::MainParameter, so the
    // enum's order must equal the host order.
    for (int i = 0; i < 11; ++i)
    {
        SCOPED_TRACE (mainParameters[i].id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), mainParameters[i].id);
        EXPECT_EQ (p->getName (100), mainParameters[i].name);
        EXPECT_NEAR (p->getDefaultValue(), mainParameters[i].defaultNormalised, 1.0e-6);
        // Mapping the normalised default back must give the plain default exactly, to float
        // precision.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), mainParameters[i].defaultValue);
        EXPECT_FLOAT_EQ (processor.rawValue ((tavro::MainParameter) i), mainParameters[i].defaultValue);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_EQ (p->getLabel(), "");
    }

    for (int i = 0; i < 33; ++i)
    {
        // The curve points occupy positions 11 to 43, directly after the main parameters.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[11 + i]);
        ASSERT_NE (p, nullptr);
        // Ids are zero-padded and 0-based, while names are 1-based: point00 is "Curve point 1".
        const auto id = juce::String::formatted ("point%02d", i);
        EXPECT_EQ (p->getParameterID(), id);
        EXPECT_EQ (p->getName (100), "Curve point " + juce::String (i + 1));

        // Literal formula of the PUMP shape sampled at i/32, the last point just before the wrap.
        const auto x = std::min (i / 32.0, 0.999999999);
        // For i = 16, x = 0.5 and the default is 1 - e^-3.5 ≈ 0.970. For i = 32, the clamp keeps x
        // below 1, so the value is about 1 - e^-7 ≈ 0.9991 rather than the 0 that a fractional
        // part of 1.0 would give.
        const auto expected = (float) (1.0 - std::exp (-7.0 * (x - std::trunc (x))));
        // Exact equality: the processor must produce this very float, while the shared table only
        // has to agree to within 5e-7.
        EXPECT_EQ (p->convertFrom0to1 (p->getDefaultValue()), expected) << id;
        EXPECT_NEAR (expected, test_support::defaultCurve[i], 5.0e-7) << id;
        EXPECT_EQ (processor.getCurve()[(size_t) i], expected) << id;
    }

    EXPECT_EQ (param (processor, "point00")->convertFrom0to1 (param (processor, "point00")->getDefaultValue()), 0.0f);
    // There are only 33 points, point00 to point32.
    EXPECT_EQ (param (processor, "point33"), nullptr);
}

TEST (ParameterTable, ChoicesKindsAndRanges)
{
    TavroProcessor processor;

    auto* shape = dynamic_cast<juce::AudioParameterChoice*> (param (processor, "shape"));
    auto* rate = dynamic_cast<juce::AudioParameterChoice*> (param (processor, "rate"));
    ASSERT_NE (shape, nullptr);
    ASSERT_NE (rate, nullptr);
    EXPECT_EQ (shape->choices, juce::StringArray ({ "PUMP", "SINE", "SQUARE", "GATE", "TRANCE", "S&H" }));
    EXPECT_EQ (rate->choices, juce::StringArray ({ "1 bar", "1/2", "1/4", "1/8", "1/16", "1/32", "1/8 D", "1/8 T" }));
    // The exported arrays must match the parameters' own choices, so a choice added in one place
    // and not the other fails here.
    EXPECT_EQ (tavro::shapes, shape->choices);
    EXPECT_EQ (tavro::rates, rate->choices);

    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (param (processor, "host")), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (param (processor, "custom")), nullptr);

    struct RangeCase
    {
        const char* id;
        // A skew of 1 is linear, and an interval of 0 means continuous, as for the curve points.
        float start, end, interval, skew;
    };
    const RangeCase ranges[] = {
        { "volume", 0.0f, 1.0f, 0.01f, 1.0f },
        { "pan", 0.0f, 1.0f, 0.01f, 1.0f },
        { "filter", 0.0f, 1.0f, 0.01f, 1.0f },
        { "cutoff", 40.0f, 20000.0f, 1.0f, 0.3f },
        { "mix", 0.0f, 1.0f, 0.01f, 1.0f },
        { "tempo", 30.0f, 300.0f, 0.01f, 1.0f },
        { "speed", 0.25f, 4.0f, 0.001f, 0.5f },
        { "point00", 0.0f, 1.0f, 0.0f, 1.0f },
        { "point32", 0.0f, 1.0f, 0.0f, 1.0f },
    };

    for (const auto& c : ranges)
    {
        SCOPED_TRACE (c.id);
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (param (processor, c.id));
        ASSERT_NE (p, nullptr);
        const auto& r = p->getNormalisableRange();
        EXPECT_EQ (r.start, c.start);
        EXPECT_EQ (r.end, c.end);
        EXPECT_FLOAT_EQ (r.interval, c.interval);
        EXPECT_FLOAT_EQ (r.skew, c.skew);
        EXPECT_FALSE (r.symmetricSkew);
    }
}

TEST (ParameterTable, IdsAreCaseSensitive)
{
    TavroProcessor processor;
    EXPECT_EQ (param (processor, "Volume"), nullptr);
    EXPECT_EQ (param (processor, "POINT00"), nullptr);
    EXPECT_NE (param (processor, "volume"), nullptr);
}

TEST (ParameterTable, SkewedRangesMapAsDocumented)
{
    TavroProcessor processor;
    auto* cutoff = param (processor, "cutoff");
    // For cutoff, n = 0.5 gives 0.5^(1/0.3) ≈ 0.0992, so 40 + 19960 × 0.0992 ≈ 2020. For speed,
    // 0.25 + 3.75 × 0.5^2 = 1.1875, which lies halfway between two 0.001 steps.
    auto* speed = param (processor, "speed");

    // start + (end - start) * n^(1/skew), snapped to the interval.
    EXPECT_NEAR (cutoff->convertFrom0to1 (0.5f), 2020.0f, 1.0f);
    EXPECT_NEAR (cutoff->convertFrom0to1 (0.25f), 236.0f, 1.0f);
    EXPECT_NEAR (cutoff->convertFrom0to1 (0.75f), 7691.0f, 1.0f);
    // The inverse: ((1000 - 40) / 19960)^0.3 = 0.0481^0.3 ≈ 0.402.
    EXPECT_NEAR (cutoff->convertTo0to1 (1000.0f), 0.402f, 0.001f);
    EXPECT_NEAR (speed->convertFrom0to1 (0.5f), 1.1875f, 0.0006f); // 1.1875 before snapping to 0.001
}

TEST (ParameterTable, ValuesSnapToTheirInterval)
{
    struct SnapCase
    {
        const char* id;
        float requested, stored;
    };
    const SnapCase cases[] = {
        { "tempo", 120.004f, 120.0f },
        { "cutoff", 1234.6f, 1235.0f },
        { "speed", 1.23456f, 1.235f },
        { "volume", 0.333f, 0.33f },
        { "point05", 0.123456f, 0.123456f }, // curve points are continuous
        { "point32", 0.987654f, 0.987654f },
        { "cutoff", 25000.0f, 20000.0f }, // and everything is clamped
        { "tempo", 10.0f, 30.0f },
    };

    TavroProcessor processor;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.requested));
        auto* p = param (processor, c.id);
        // Goes through the host's normalised path, then reads the tree's stored plain value; the
        // 2e-5 tolerance covers the float round trip.
        p->setValueNotifyingHost (p->convertTo0to1 (c.requested));
        EXPECT_NEAR (processor.apvts.getRawParameterValue (c.id)->load(), c.stored, 2.0e-5f);
    }
}
