// The six built-in shapes, the sampling of a shape into 33 points and the reading of a curve.
// Expected values come from the formulas written out here, from hand-computed literals, or from
// tables worked out by hand; never from the functions under test.
#include "engine/Shapes.h"
#include "support/DefaultCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using tavro::Curve;

enum : int
{
    PUMP = 0,
    SINE,
    SQUARE,
    GATE,
    TRANCE,
    SH
};

// The eight sample-and-hold levels, as 16-bit numbers over 65535.
constexpr float shLevel[8] = { 27365.0f / 65535.0f, 56664.0f / 65535.0f, 12177.0f / 65535.0f, 492.0f / 65535.0f,
                               30320.0f / 65535.0f, 11919.0f / 65535.0f, 51907.0f / 65535.0f, 1787.0f / 65535.0f };

double below (double x) { return std::nextafter (x, -1.0); }

struct ValueCase
{
    int shape;
    double position;
    float expected;
};
} // namespace

TEST (Shapes, ValuesAtPositionsIncludingEveryBoundary)
{
    const ValueCase cases[] = {
        // PUMP: 1 - e^(-7 f), to float; hand values 0.5034 at 0.1 and 0.8262 at 0.25.
        { PUMP, 0.0, 0.0f },
        { PUMP, 0.1, (float) (1.0 - std::exp (-0.7)) },
        { PUMP, 0.25, (float) (1.0 - std::exp (-1.75)) },
        { PUMP, 0.5, (float) (1.0 - std::exp (-3.5)) },
        { PUMP, 1.25, (float) (1.0 - std::exp (-1.75)) },
        // SINE: 0 on the beat, 1 in the middle.
        { SINE, 0.0, 0.0f },
        { SINE, 0.25, 0.5f },
        { SINE, 0.5, 1.0f },
        { SINE, 0.75, 0.5f },
        // SQUARE, GATE, TRANCE: strict less-than, each boundary belongs to the next segment.
        { SQUARE, 0.0, 1.0f },
        { SQUARE, below (0.5), 1.0f },
        { SQUARE, 0.5, 0.0f },
        { SQUARE, 0.99, 0.0f },
        { GATE, below (0.25), 1.0f },
        { GATE, 0.25, 0.0f },
        { GATE, 0.9, 0.0f },
        { TRANCE, 0.1, 1.0f },
        { TRANCE, below (0.25), 1.0f },
        { TRANCE, 0.25, 0.0f },
        { TRANCE, below (0.5), 0.0f },
        { TRANCE, 0.5, 1.0f },
        { TRANCE, below (0.625), 1.0f },
        { TRANCE, 0.625, 0.0f },
        { TRANCE, below (0.875), 0.0f },
        { TRANCE, 0.875, 1.0f },
        { TRANCE, 0.95, 1.0f },
        // S&H: step 3 is the lowest level over the whole of [0.375, 0.5).
        { SH, 0.375, shLevel[3] },
        { SH, 0.44, shLevel[3] },
        { SH, below (0.5), shLevel[3] },
        { SH, 0.5, shLevel[4] },
        { SH, below (0.125), shLevel[0] },
        { SH, 0.125, shLevel[1] },
        // Negative positions wrap from the top.
        { PUMP, -0.75, (float) (1.0 - std::exp (-1.75)) },
        { SQUARE, -0.25, 0.0f },
        { GATE, -0.9, 1.0f },
        { TRANCE, -0.5, 1.0f },
        { SH, -0.25, shLevel[6] },
        // Shape indices outside 0..5 are clamped.
        { -3, 0.25, (float) (1.0 - std::exp (-1.75)) },
        { 6, 0.3, shLevel[2] },
        { 99, 0.9, shLevel[7] },
    };

    for (const auto& c : cases)
        EXPECT_EQ (tavro::shapeValue (c.shape, c.position), c.expected) << "shape " << c.shape << " at " << c.position;

    EXPECT_NEAR (tavro::shapeValue (PUMP, 0.1), 0.5034, 1.0e-4);
    EXPECT_NEAR (tavro::shapeValue (PUMP, 0.25), 0.8262, 1.0e-4);
}

TEST (Shapes, SampleAndHoldHasEightFixedLevelsPerCycle)
{
    for (int step = 0; step < 8; ++step)
    {
        for (const double within : { 0.0, 0.5, 0.999 })
        {
            const auto f = (step + within) / 8.0;
            EXPECT_EQ (tavro::shapeValue (SH, f), shLevel[step]) << "step " << step << " at " << f;
            EXPECT_EQ (tavro::shapeValue (SH, f + 3.0), shLevel[step]) << "a later cycle";
        }
    }

    EXPECT_NEAR (tavro::shapeValue (SH, 0.0), 0.41756f, 1.0e-5f);
    EXPECT_NEAR (tavro::shapeValue (SH, 0.4), 0.00751f, 1.0e-5f);
}

TEST (Shapes, EndOfCycleReadsAsTheStartOfTheNext)
{
    const float atStart[6] = { 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, shLevel[0] };

    for (int shape = 0; shape < 6; ++shape)
    {
        EXPECT_EQ (tavro::shapeValue (shape, 1.0), atStart[shape]) << "shape " << shape;
        EXPECT_EQ (tavro::shapeValue (shape, 0.0), atStart[shape]) << "shape " << shape;
        EXPECT_EQ (tavro::shapeValue (shape, 7.0), atStart[shape]) << "shape " << shape;
    }
}

TEST (Shapes, TinyNegativePositionStaysOnTheLastStep)
{
    // -1e-20 - floor (-1e-20) rounds to exactly 1.0 in double: the position sits at the very end
    // of the cycle. Sample-and-hold must stay on its last step, not read a ninth level.
    const double tiny = -1.0e-20;
    ASSERT_EQ (tiny - std::floor (tiny), 1.0);

    EXPECT_EQ (tavro::shapeValue (SH, tiny), shLevel[7]);
    EXPECT_EQ (tavro::shapeValue (SQUARE, tiny), 0.0f);
    EXPECT_EQ (tavro::shapeValue (PUMP, tiny), (float) (1.0 - std::exp (-7.0)));
}

TEST (Shapes, SampledShapesMatchTheirTables)
{
    const auto pump = tavro::sampleShape (PUMP);
    for (int i = 0; i < 33; ++i)
    {
        const auto u = std::min (i / 32.0, 0.999999999);
        EXPECT_EQ (pump[(size_t) i], (float) (1.0 - std::exp (-7.0 * u))) << "point " << i;
        EXPECT_NEAR (pump[(size_t) i], test_support::defaultCurve[i], 0.6e-6) << "point " << i;
    }
    EXPECT_EQ (pump[0], 0.0f);

    const auto sine = tavro::sampleShape (SINE);
    EXPECT_EQ (sine[0], 0.0f);
    EXPECT_EQ (sine[8], 0.5f);
    EXPECT_EQ (sine[16], 1.0f);
    EXPECT_EQ (sine[24], 0.5f);
    EXPECT_NEAR (sine[32], 0.0f, 1.0e-12f);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (sine[(size_t) i], (float) (0.5 - 0.5 * std::cos (6.283185307179586 * (i / 32.0)))) << "point " << i;

    // Where each step shape is 1, point by point (index ranges are inclusive).
    struct Step
    {
        int shape;
        std::vector<std::pair<int, int>> ones;
    };
    const Step steps[] = {
        { SQUARE, { { 0, 15 } } },
        { GATE, { { 0, 7 } } },
        { TRANCE, { { 0, 7 }, { 16, 19 }, { 28, 32 } } },
    };

    for (const auto& s : steps)
    {
        const auto points = tavro::sampleShape (s.shape);
        for (int i = 0; i < 33; ++i)
        {
            auto one = false;
            for (const auto& [first, last] : s.ones)
                one = one || (i >= first && i <= last);
            EXPECT_EQ (points[(size_t) i], one ? 1.0f : 0.0f) << "shape " << s.shape << " point " << i;
        }
    }

    const auto sh = tavro::sampleShape (SH);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (sh[(size_t) i], shLevel[i / 4]) << "point " << i;
    EXPECT_EQ (sh[32], shLevel[7]);
}

TEST (Shapes, CurveIsReadByLinearInterpolationWithoutWrapping)
{
    Curve c {};
    for (int i = 0; i < 33; ++i)
        c[(size_t) i] = (float) ((i * 7) % 11) / 10.0f; // an irregular curve, point 32 differs from point 0

    struct Case
    {
        double position;
        float expected;
    };
    const Case cases[] = {
        { 0.0, c[0] },
        { 0.5, c[16] },
        { 3.5, c[16] },
        { 5.0 / 32.0, c[5] },
        { 31.5 / 32.0, c[31] + (c[32] - c[31]) * 0.5f },
        { 2.25 / 32.0, c[2] + (c[3] - c[2]) * 0.25f },
        { -0.5, c[16] },
        { -31.0 / 32.0, c[1] },
        { 1.0, c[0] },       // the wrap restarts at point 0
        { -1.0e-20, c[32] }, // ... and just before it, point 32
        { below (1.0), c[31] + (c[32] - c[31]) * (float) (below (1.0) * 32.0 - 31.0) },
    };

    for (const auto& k : cases)
        EXPECT_EQ (tavro::curveValue (c, k.position), k.expected) << "at " << k.position;
}

TEST (Shapes, SampledSquareRampsWhereTheFormulaJumps)
{
    const auto square = tavro::sampleShape (SQUARE);

    EXPECT_EQ (tavro::curveValue (square, 15.0 / 32.0), 1.0f);
    EXPECT_EQ (tavro::curveValue (square, 15.25 / 32.0), 0.75f);
    EXPECT_EQ (tavro::curveValue (square, 15.5 / 32.0), 0.5f);
    EXPECT_EQ (tavro::curveValue (square, 16.0 / 32.0), 0.0f);

    EXPECT_EQ (tavro::shapeValue (SQUARE, 15.5 / 32.0), 1.0f);
    EXPECT_EQ (tavro::shapeValue (SQUARE, 0.5), 0.0f);
}
