// Shape selection, curve strokes and whole-curve writes, as the host hears them: every change
// inside a gesture, in the order a host must see them.
#include "curves/GestureRecorder.h"

#include <cmath>

namespace
{
using Kind = GestureRecorder::Kind;
using Events = std::vector<GestureRecorder::Event>;
using namespace test_support;

// Each test gets a fresh processor and a recorder attached to it. The recorder is declared after
// the processor so that it is constructed after the processor it takes by reference.
class CurveEditing : public testing::Test
{
protected:
    /** A drawn curve that no shape produces: 0.05, 0.08, ..., 1.01 clipped to 1. */
    static tavro::Curve drawnCurve()
    {
        tavro::Curve c {};
        for (size_t i = 0; i < c.size(); ++i)
            c[i] = std::min (0.05f + 0.03f * (float) i, 1.0f);
        return c;
    }

    /** Puts a drawn curve in the points and switches the custom curve on, without gestures. */
    void drawWithoutGestures (const tavro::Curve& c)
    {
        for (int i = 0; i < 33; ++i)
            setPlain (processor, pointId (i), c[(size_t) i]);
        setPlain (processor, "custom", 1.0f);
    }

    // The default tolerance of zero demands exact equality, so points must read back from the
    // parameters unchanged.
    void expectPoints (const tavro::Curve& expected, float tolerance = 0.0f)
    {
        for (int i = 0; i < 33; ++i)
            EXPECT_NEAR (plain (processor, pointId (i)), expected[(size_t) i], tolerance) << pointId (i);
    }

    TavroProcessor processor;
    GestureRecorder recorder { processor };
};

// setValue takes plain units, and the host sees one gesture carrying the normalised value.
TEST_F (CurveEditing, SetValueIsOneGestureInTheParametersOwnUnits)
{
    struct Case
    {
        const char* id;
        float plainValue;
        double normalised; // from the range's formula
        float stored;
    };

    // Worked ranges: shape spans 0..5, so 3 gives 3/5. Tempo spans 30..300, so 90 gives 60/270.
    // Speed spans 0.25..4 with a square-root skew, so 2 gives sqrt(1.75/3.75). Cutoff spans
    // 40..20000 with exponent 0.3, so 1000 gives (960/19960)^0.3.
    const Case cases[] = {
        { "shape", 3.0f, 3.0 / 5.0, 3.0f },
        { "rate", 7.0f, 1.0, 7.0f },
        { "volume", 0.4f, 0.4, 0.4f },
        { "volume", 1.7f, 1.0, 1.0f }, // clamped by the range
        { "pan", -0.3f, 0.0, 0.0f },   // clamped by the range
        { "cutoff", 1000.0f, std::pow (960.0 / 19960.0, 0.3), 1000.0f },
        { "cutoff", 1234.6f, std::pow (1195.0 / 19960.0, 0.3), 1235.0f }, // snapped to whole hertz first
        { "tempo", 90.0f, 60.0 / 270.0, 90.0f },
        { "speed", 2.0f, std::sqrt (1.75 / 3.75), 2.0f },
        { "host", 0.0f, 0.0, 0.0f },
        { "custom", 1.0f, 1.0, 1.0f },
        { "point05", 0.3f, 0.3, 0.3f },
    };

    for (const auto& c : cases)
    {
        // Clearing per case leaves only this call's events to compare.
        recorder.clear();
        processor.setValue (c.id, c.plainValue);
        SCOPED_TRACE (c.id);
        // The 2e-6 tolerance absorbs float rounding of the pow and sqrt normalisations.
        recorder.expectEvents (GestureRecorder::gesture (c.id, (float) c.normalised), 2.0e-6f);
        // The stored value is read back in plain units, which shows the clamping and snapping.
        EXPECT_NEAR (plain (processor, c.id), c.stored, 1.0e-3f);
    }
}

// Lookup is exact. Different case, a missing zero pad, index 33, an empty id and a trailing space
// all miss.
TEST_F (CurveEditing, IdsThatNameNoParameterChangeNothing)
{
    const auto before = snapshot (processor);

    for (const auto* id : { "Volume", "POINT00", "point33", "point5", "", "shape " })
    {
        processor.setValue (id, 1.0f);
        EXPECT_TRUE (recorder.events().empty()) << id;
    }

    // A whole-state snapshot catches changes that raise no host event.
    EXPECT_EQ (snapshot (processor), before);
}

TEST_F (CurveEditing, SetCurveWritesEveryPointAsItsOwnGestureAndLeavesTheSwitch)
{
    // Both switch states are run to show that setCurve leaves custom as it found it.
    for (const auto customOn : { false, true })
    {
        setPlain (processor, "custom", customOn ? 1.0f : 0.0f);
        recorder.clear();

        const auto curve = drawnCurve();
        processor.setCurve (curve);

        Events expected;
        // Each point gets its own begin, value and end, in index order. Points span 0..1, so the
        // normalised value equals the plain one.
        for (int i = 0; i < 33; ++i)
            GestureRecorder::append (expected, GestureRecorder::gesture (pointId (i), curve[(size_t) i]));

        recorder.expectEvents (expected);
        expectPoints (curve);
        EXPECT_EQ (processor.getCurve(), curve);
        EXPECT_EQ (plain (processor, "custom"), customOn ? 1.0f : 0.0f);
    }
}

TEST_F (CurveEditing, GetCurveReadsTheLivePoints)
{
    // Three points are written directly, and the other 30 must still hold defaultCurve.
    setPlain (processor, "point00", 0.25f);
    setPlain (processor, "point17", 0.5f);
    setPlain (processor, "point32", 1.0f);

    auto expected = tavro::Curve {};
    for (size_t i = 0; i < 33; ++i)
        expected[i] = defaultCurve[i];
    expected[0] = 0.25f;
    expected[17] = 0.5f;
    expected[32] = 1.0f;

    const auto curve = processor.getCurve();
    for (size_t i = 0; i < 33; ++i)
        EXPECT_NEAR (curve[i], expected[i], 5.0e-7f) << i;
}

// The order is the shape gesture, then the custom-off gesture. Shape 1 normalises to 1/5. The
// drawn points stay, so turning custom back on restores them.
TEST_F (CurveEditing, SelectShapeSwitchesToTheShapeAndKeepsTheDrawnPoints)
{
    const auto curve = drawnCurve();
    drawWithoutGestures (curve);
    recorder.clear();

    processor.selectShape (1);

    Events expected = GestureRecorder::gesture ("shape", 1.0f / 5.0f);
    GestureRecorder::append (expected, GestureRecorder::gesture ("custom", 0.0f));
    recorder.expectEvents (expected);
    EXPECT_EQ (plain (processor, "shape"), 1.0f);
    EXPECT_EQ (plain (processor, "custom"), 0.0f);
    expectPoints (curve);
}

// Shape 3 is set first so that any write by an out-of-range index would show. The tested indices
// include INT_MIN.
TEST_F (CurveEditing, SelectShapeOutsideTheSixShapesDoesNothing)
{
    drawWithoutGestures (drawnCurve());
    setPlain (processor, "shape", 3.0f);
    recorder.clear();
    const auto before = snapshot (processor);

    for (const auto index : { -1, 6, 100, std::numeric_limits<int>::min() })
        processor.selectShape (index);

    EXPECT_TRUE (recorder.events().empty()) << recorder.describe();
    EXPECT_EQ (snapshot (processor), before);
}

TEST_F (CurveEditing, StrokeOnABuiltInShapeSeedsItsTableThenHoldsAllPointsInOneGesture)
{
    // Custom is off, so the stroke must seed from SQUARE's table first.
    setPlain (processor, "shape", 2.0f); // SQUARE
    setPlain (processor, "custom", 0.0f);
    recorder.clear();

    processor.beginCurveEdit();

    // First 33 short gestures seeding SQUARE (1 up to point 15, then 0), then custom on, then
    // the 33 long gestures of the stroke.
    Events expected;
    for (int i = 0; i < 33; ++i)
        GestureRecorder::append (expected, GestureRecorder::gesture (pointId (i), i < 16 ? 1.0f : 0.0f));
    GestureRecorder::append (expected, GestureRecorder::gesture ("custom", 1.0f));
    // These begins stay open for the whole stroke, one per point.
    for (int i = 0; i < 33; ++i)
        expected.push_back ({ Kind::begin, pointId (i) });
    recorder.expectEvents (expected);
    EXPECT_EQ (plain (processor, "custom"), 1.0f);

    // The stroke's writes carry no gestures of their own.
    recorder.clear();
    // From 0.2 at point 3 to 0.6 at point 5, point 4 gets the midpoint 0.4. The second call runs 5
    // to 4 reversed and is written from the lower index: 4 gets 0.9, then 5 gets 0.6.
    processor.editCurveSpan (3, 0.2f, 5, 0.6f);
    processor.editCurveSpan (5, 0.6f, 4, 0.9f);
    recorder.expectEvents ({ { Kind::value, "point03", 0.2f },
                             { Kind::value, "point04", 0.4f },
                             { Kind::value, "point05", 0.6f },
                             { Kind::value, "point04", 0.9f },
                             { Kind::value, "point05", 0.6f } });

    recorder.clear();
    // Closing the stroke ends all 33 gestures in index order.
    processor.endCurveEdit();
    expected.clear();
    for (int i = 0; i < 33; ++i)
        expected.push_back ({ Kind::end, pointId (i) });
    recorder.expectEvents (expected);
}

TEST_F (CurveEditing, StrokeSeedsThePointsFromTheSelectedShape)
{
    constexpr double twoPi = 6.283185307179586;

    struct Case
    {
        int shape;
        const char* name;
        std::function<float (int)> point; // by hand from the shape's definition
    };

    const Case cases[] = {
        { 0, "PUMP", [] (int i)
          { return defaultCurve[i]; } },
        { 1, "SINE", [&] (int i)
          { return (float) (0.5 - 0.5 * std::cos (twoPi * std::min (i / 32.0, 0.999999999))); } },
        { 2, "SQUARE", [] (int i)
          { return i <= 15 ? 1.0f : 0.0f; } },
        { 3, "GATE", [] (int i)
          { return i <= 7 ? 1.0f : 0.0f; } },
        { 4, "TRANCE", [] (int i)
          { return (i <= 7 || (i >= 16 && i <= 19) || i >= 28) ? 1.0f : 0.0f; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh processor per case makes seeding start from the default state. Begin followed at
        // once by end seeds without drawing.
        TavroProcessor p;
        setPlain (p, "shape", (float) c.shape);
        p.beginCurveEdit();
        p.endCurveEdit();

        EXPECT_EQ (plain (p, "custom"), 1.0f);
        for (int i = 0; i < 33; ++i)
            EXPECT_NEAR (plain (p, pointId (i)), c.point (i), 5.0e-7f) << pointId (i);
    }
}

// With custom already on, the stroke opens gestures only. It writes no points even though SQUARE
// is selected.
TEST_F (CurveEditing, StrokeOnTheCustomCurveOnlyOpensGestures)
{
    const auto curve = drawnCurve();
    drawWithoutGestures (curve);
    setPlain (processor, "shape", 2.0f);
    recorder.clear();
    const auto before = snapshot (processor);

    processor.beginCurveEdit();

    Events expected;
    for (int i = 0; i < 33; ++i)
        expected.push_back ({ Kind::begin, pointId (i) });
    recorder.expectEvents (expected);
    EXPECT_EQ (snapshot (processor), before);

    processor.endCurveEdit();
    // Every begin opened by the stroke must have been matched by an end.
    recorder.expectGesturesClosed();
}

TEST_F (CurveEditing, DrawingAfterSelectingAShapeStartsFromThatShape)
{
    drawWithoutGestures (drawnCurve());
    // Selecting GATE turns custom off, so the next stroke seeds from GATE and not from the drawn
    // curve. Only point 20 is then redrawn.
    processor.selectShape (3); // GATE, custom off, drawn points kept
    recorder.clear();

    processor.beginCurveEdit();
    processor.editCurveSpan (20, 0.5f, 20, 0.5f);
    processor.endCurveEdit();

    tavro::Curve expected {};
    for (size_t i = 0; i < 33; ++i)
        expected[i] = i <= 7 ? 1.0f : 0.0f;
    expected[20] = 0.5f;
    expectPoints (expected);
    EXPECT_EQ (plain (processor, "custom"), 1.0f);
    recorder.expectGesturesClosed();
}

TEST_F (CurveEditing, EditCurveSpanDrawsAClampedStraightLine)
{
    struct Case
    {
        const char* name;
        int a;
        float va;
        int b;
        float vb;
        // std::map iterates in ascending index, which matches the write order because spans are
        // written from low to high index.
        std::map<int, float> written; // point index -> value, in the order written
    };

    // Indices are clamped into 0..32 while their end values are kept. So -3..1 writes 0 at point
    // 0, not an interpolated value. Values are clamped after interpolating: 2..5 from 0 to 1.5
    // steps by 0.5, so point 5's 1.5 becomes 1.
    const Case cases[] = {
        { "falling, ends reversed", 10, 1.0f, 6, 0.0f, { { 6, 0.0f }, { 7, 0.25f }, { 8, 0.5f }, { 9, 0.75f }, { 10, 1.0f } } },
        { "rising", 6, 0.0f, 10, 1.0f, { { 6, 0.0f }, { 7, 0.25f }, { 8, 0.5f }, { 9, 0.75f }, { 10, 1.0f } } },
        { "one point takes the second value", 5, 0.2f, 5, 0.8f, { { 5, 0.8f } } },
        { "values above 1 and below 0", 0, 1.3f, 1, -0.5f, { { 0, 1.0f }, { 1, 0.0f } } },
        { "clamped after interpolation", 2, 0.0f, 5, 1.5f, { { 2, 0.0f }, { 3, 0.5f }, { 4, 1.0f }, { 5, 1.0f } } },
        { "first index below 0", -3, 0.0f, 1, 1.0f, { { 0, 0.0f }, { 1, 1.0f } } },
        { "both indices past the end", 40, 0.7f, 35, 0.2f, { { 32, 0.2f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TavroProcessor p;
        for (int i = 0; i < 33; ++i)
            setPlain (p, pointId (i), 0.125f);
        setPlain (p, "custom", 1.0f);

        p.beginCurveEdit();
        // The recorder is attached after beginCurveEdit, so the 33 begins are not recorded and
        // only the span's writes are.
        GestureRecorder r (p);
        p.editCurveSpan (c.a, c.va, c.b, c.vb);

        Events expected;
        for (const auto& [index, value] : c.written)
            expected.push_back ({ Kind::value, pointId (index), value });
        r.expectEvents (expected);

        for (int i = 0; i < 33; ++i)
        {
            const auto found = c.written.find (i);
            // EXPECT_FLOAT_EQ allows a few ULPs of difference, enough for the interpolated
            // quarters.
            EXPECT_FLOAT_EQ (plain (p, pointId (i)), found != c.written.end() ? found->second : 0.125f) << pointId (i);
        }

        p.endCurveEdit();
        EXPECT_EQ (plain (p, "custom"), 1.0f);
    }
}

TEST_F (CurveEditing, EditCurveSpanAcrossTheWholeCurve)
{
    // With no stroke open, the span clamps to the whole curve. It then emits 33 events, one per
    // point.
    processor.editCurveSpan (-4, 0.5f, 40, 0.5f);
    tavro::Curve expected {};
    expected.fill (0.5f);
    expectPoints (expected);
    EXPECT_EQ (recorder.events().size(), 33u);
}
} // namespace
