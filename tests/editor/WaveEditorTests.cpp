#include "EditorTestSupport.h"
#include "support/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

using namespace tavro::test;

namespace
{
// The window gives the graph 630 by 180 pixels, so the plot area is x 12 to 618 and y 35 to
// 172 (606 by 137), and curve point i sits at x = 12 + i * 606 / 32 = 12 + 18.9375 i.
constexpr float plotLeft = 12.0f, plotTop = 35.0f, plotWidth = 606.0f, plotHeight = 137.0f;
constexpr float plotBottom = plotTop + plotHeight;
constexpr float sentinel = 0.125f;

float xOfPoint (int index) { return plotLeft + (float) index * plotWidth / 32.0f; }
float yOfValue (float value) { return plotBottom - value * plotHeight; }

/** A graph of the window's size over its own processor, drawing the custom curve (so a press
    seeds nothing) whose points all start at the sentinel value. */
struct WaveEditorGraph : ::testing::Test
{
    WaveEditorGraph()
    {
        setPlain (processor, "custom", 1.0f);
        setAllPoints (processor, sentinel);
        graph.setSize (630, 180);
        graph.onEdit = [this]
        { ++edits; };
    }

    void press (float x, float y, juce::ModifierKeys mods = leftButton) { graph.mouseDown (mouseAt (graph, { x, y }, mods)); }
    void drag (float x, float y, juce::ModifierKeys mods = leftButton) { graph.mouseDrag (mouseAt (graph, { x, y }, mods)); }
    void release (float x, float y) { graph.mouseUp (mouseAt (graph, { x, y }, juce::ModifierKeys())); }

    /** Every point still holds the sentinel, except those listed with their expected values. */
    void expectPoints (const std::map<int, float>& changed)
    {
        const auto values = points (processor);
        for (int i = 0; i < 33; ++i)
        {
            const auto found = changed.find (i);
            EXPECT_NEAR (values[(size_t) i], found == changed.end() ? sentinel : found->second, 1.0e-5f) << "point " << i;
        }
    }

    TavroProcessor processor;
    GestureCounter gestures { processor };
    TavroWaveEditor graph { processor };
    int edits = 0;
};

struct PressCase
{
    float x, y;
    int point;
    float value;
};

class WavePressMapping : public WaveEditorGraph
    , public ::testing::WithParamInterface<PressCase>
{
};
} // namespace

TEST_P (WavePressMapping, APressWritesThePointNearestToTheMouse)
{
    const auto c = GetParam();

    press (c.x, c.y);

    expectPoints ({ { c.point, c.value } });
    EXPECT_EQ (edits, 1);

    release (c.x, c.y);
    for (int i = 0; i < 33; ++i)
    {
        EXPECT_EQ (gestures.begins (firstPointParameterIndex + i), 1) << "point " << i;
        EXPECT_EQ (gestures.ends (firstPointParameterIndex + i), 1) << "point " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Cases, WavePressMapping,
    ::testing::Values (PressCase { 12.0f, 35.0f, 0, 1.0f },          // top-left corner of the plot area
                       PressCase { 617.9f, 103.5f, 32, 0.5f },       // 31.99 rounds to the last point
                       PressCase { 21.46875f, 103.5f, 0, 0.5f },     // half-way between 0 and 1: to the even one
                       PressCase { 40.40625f, 103.5f, 2, 0.5f },     // half-way between 1 and 2: to the even one
                       PressCase { 106.6875f, 137.75f, 5, 0.25f },   // exactly on point 5, a quarter up
                       PressCase { 200.0f, 171.99f, 10, 0.0000730f } // just above the bottom edge
                       ));

TEST_F (WaveEditorGraph, PressesOutsideThePlotAreaOrWithoutTheLeftButtonAreIgnored)
{
    const std::vector<std::pair<juce::Point<float>, juce::ModifierKeys>> ignored {
        { { 618.0f, 100.0f }, leftButton },  // right edge
        { { 100.0f, 172.0f }, leftButton },  // bottom edge
        { { 11.9f, 100.0f }, leftButton },   // left of the area
        { { 100.0f, 34.9f }, leftButton },   // in the hint strip
        { { 100.0f, 100.0f }, rightButton }, // inside, but the right button
    };

    for (const auto& [position, mods] : ignored)
    {
        press (position.x, position.y, mods);
        drag (300.0f, 60.0f, mods); // a drag after an ignored press draws nothing
        release (300.0f, 60.0f);
    }

    expectPoints ({});
    EXPECT_EQ (edits, 0);
    EXPECT_EQ (gestures.totalBegins(), 0);
    EXPECT_EQ (gestures.totalEnds(), 0);
}

TEST_F (WaveEditorGraph, ADragThatSkipsPointsFillsThemOnAStraightLine)
{
    press (xOfPoint (3), yOfValue (0.2f));
    drag (xOfPoint (7), yOfValue (0.6f));

    expectPoints ({ { 3, 0.2f }, { 4, 0.3f }, { 5, 0.4f }, { 6, 0.5f }, { 7, 0.6f } });

    // Backwards from the last position: 7 at 0.6 down to 5 at 0.0.
    drag (xOfPoint (5), yOfValue (0.0f));
    expectPoints ({ { 3, 0.2f }, { 4, 0.3f }, { 5, 0.0f }, { 6, 0.3f }, { 7, 0.6f } });
    EXPECT_EQ (edits, 1) << "only the press announces a new drawing";
}

TEST_F (WaveEditorGraph, DragsBeyondTheGraphAreLimitedToTheNearestPointAndValue)
{
    press (xOfPoint (1), yOfValue (0.5f));
    drag (xOfPoint (1), -50.0f); // above the component: value 1
    EXPECT_NEAR (points (processor)[1], 1.0f, 1.0e-6f);

    drag (-40.0f, 400.0f); // left of and below it: point 0, value 0, on a line from point 1 at 1
    expectPoints ({ { 0, 0.0f }, { 1, 1.0f } });

    drag (900.0f, 400.0f); // far right: every point up to 32 at 0
    std::map<int, float> allZero;
    for (int i = 0; i < 33; ++i)
        allZero[i] = 0.0f;
    expectPoints (allZero);
}

TEST_F (WaveEditorGraph, PressingOnABuiltInShapeSeedsThatShapeFirst)
{
    setAllPoints (processor, 0.5f);
    setPlain (processor, "shape", 2.0f); // SQUARE
    setPlain (processor, "custom", 0.0f);

    press (xOfPoint (20), yOfValue (0.75f));

    // SQUARE sampled at i/32 (the last point just before the wrap): 1 for the first half, then 0.
    EXPECT_GT (plain (processor, "custom"), 0.5f);
    const auto values = points (processor);
    for (int i = 0; i < 33; ++i)
        EXPECT_NEAR (values[(size_t) i], i == 20 ? 0.75f : (i < 16 ? 1.0f : 0.0f), 1.0e-6f) << "point " << i;

    release (0.0f, 0.0f);
    EXPECT_EQ (gestures.totalBegins(), gestures.totalEnds());
}

TEST_F (WaveEditorGraph, EveryStrokeIsClosedExactlyOnce)
{
    const auto point5 = firstPointParameterIndex + 5;

    press (100.0f, 100.0f);
    EXPECT_EQ (gestures.begins (point5), 1);
    EXPECT_EQ (gestures.ends (point5), 0);

    press (200.0f, 100.0f); // a second press while the stroke is open closes it first
    EXPECT_EQ (gestures.begins (point5), 2);
    EXPECT_EQ (gestures.ends (point5), 1);

    release (200.0f, 100.0f);
    release (200.0f, 100.0f); // a stray release closes nothing more
    EXPECT_EQ (gestures.ends (point5), 2);
}

TEST (WaveEditorLifetime, DestroyingTheWindowMidStrokeClosesTheGesturesOnce)
{
    TavroProcessor processor;
    setPlain (processor, "custom", 1.0f);
    GestureCounter gestures { processor };

    std::unique_ptr<juce::AudioProcessorEditor> editor { processor.createEditor() };
    auto& graph = *editor->findChildWithID ("waveEditor");
    graph.mouseDown (mouseAt (graph, { 300.0f, 100.0f }));
    graph.mouseDrag (mouseAt (graph, { 400.0f, 60.0f }));

    for (int i = 0; i < 33; ++i)
        ASSERT_EQ (gestures.begins (firstPointParameterIndex + i), 1);
    EXPECT_EQ (gestures.totalEnds(), 0);

    editor.reset();

    for (int i = 0; i < 33; ++i)
        EXPECT_EQ (gestures.ends (firstPointParameterIndex + i), 1) << "point " << i;
    EXPECT_EQ (gestures.totalBegins(), gestures.totalEnds());
}

//==============================================================================
namespace
{
using namespace test_support::palette;

struct WaveEditorRender : WaveEditorGraph
{
    juce::Image render()
    {
        graph.refresh(); // what the window's timer does before the graph is painted
        return graph.createComponentSnapshot (graph.getLocalBounds(), true, 1.0f);
    }
};
} // namespace

TEST_F (WaveEditorRender, ThePlayLineFollowsThePublishedPosition)
{
    setPlain (processor, "custom", 0.0f);
    setPlain (processor, "shape", 3.0f); // GATE: up for the first quarter, down after it

    for (const auto& [phase, x] : { std::pair { 0.5f, 315 }, std::pair { 0.0f, 12 }, std::pair { 0.8f, 496 } })
    {
        processor.uiPhase = phase;
        const auto image = render();
        EXPECT_EQ (image.getPixelAt (x, 120).getARGB(), textBright.getARGB()) << "phase " << phase;
        EXPECT_NE (image.getPixelAt (x + 1, 120).getARGB(), textBright.getARGB()) << "phase " << phase;
        EXPECT_NE (image.getPixelAt (x - 1, 120).getARGB(), textBright.getARGB()) << "phase " << phase;
    }
}

TEST_F (WaveEditorRender, DrawsPanelGridAndTheShapeFromItsFormula)
{
    setPlain (processor, "custom", 0.0f);
    setPlain (processor, "shape", 3.0f); // GATE
    processor.uiPhase = 0.9f;
    const auto image = render();

    EXPECT_EQ (image.getPixelAt (600, 15).getARGB(), panel.getARGB());   // hint strip, right of the text
    EXPECT_EQ (image.getPixelAt (87, 120).getARGB(), rule.getARGB());    // vertical grid line
    EXPECT_EQ (image.getPixelAt (300, 69).getARGB(), rule.getARGB());    // horizontal grid line
    EXPECT_EQ (image.getPixelAt (60, 35).getARGB(), accent.getARGB());   // GATE at 1 until a quarter
    EXPECT_EQ (image.getPixelAt (400, 171).getARGB(), accent.getARGB()); // then at 0
    EXPECT_EQ (image.getPixelAt (400, 100).getARGB(), panel.getARGB());  // nothing in between
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "the panel's corners are rounded";
}

TEST_F (WaveEditorRender, ACustomCurveShowsADotOnEveryPoint)
{
    setAllPoints (processor, 0.5f); // a flat line at y 103.5, 2.5 pixels thick
    processor.uiPhase = 0.9f;
    const auto image = render();

    // Row 105 lies below the stroke but inside the dots of radius 2 around each point.
    for (int i = 1; i < 32; ++i)
    {
        const auto x = (int) xOfPoint (i);
        EXPECT_NE (image.getPixelAt (x, 105).getARGB(), panel.getARGB()) << "dot of point " << i;
    }
    EXPECT_EQ (image.getPixelAt ((int) xOfPoint (3) + 9, 105).getARGB(), panel.getARGB()) << "between two dots";

    setPlain (processor, "custom", 0.0f);
    setPlain (processor, "shape", 3.0f);
    EXPECT_EQ (render().getPixelAt ((int) xOfPoint (21), 105).getARGB(), panel.getARGB()) << "no dots on a built-in shape";
}
