#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/DrivingCurve.h"

#include <functional>
#include <optional>
#include <vector>

class TavroProcessor;

/** The graph in the middle of the window: one cycle of the curve that drives the effect, with
    its grid and a line at the current position, on which the user draws a new curve.

    A left press inside the plot area opens a drawing stroke; every drag writes a straight run of
    points from the previous mouse position to the new one; the release closes the stroke. A
    stroke still open when the graph is destroyed is closed then. */
class TavroWaveEditor : public juce::Component
{
public:
    explicit TavroWaveEditor (TavroProcessor&);
    ~TavroWaveEditor() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** Reads the processor's values and repaints only what they change on screen: the whole
        graph when the drawn curve differs (the shape, the custom switch or, while it is on, a
        point), else the old and the new column of the play line when it has moved. The window's
        timer calls it 30 times a second; the graph paints what it read last. */
    void refresh();

    /** Called after a press has opened a stroke and written its first point. */
    std::function<void()> onEdit;

private:
    /** Where the curve is drawn: what is left of the bounds below the 27-pixel hint strip, inset
        by 12 pixels at the sides and 8 at the top and bottom. */
    juce::Rectangle<float> getPlotArea() const;

    struct CurvePosition
    {
        int index = 0;
        float value = 0.0f;
    };

    /** The curve point nearest to a position and the value its height stands for, both limited
        to their ranges. */
    CurvePosition mapPosition (juce::Point<float> position) const;

    /** Everything the graph's picture depends on besides its size. */
    struct View
    {
        tavro::DrivingCurve curve;
        float phase = 0.0f;

        /** Whether both draw the same curve, hint and dots (the play line aside). */
        bool drawsSameCurveAs (const View&) const;
    };

    View readView() const;
    int playLineColumn (float phase) const;
    juce::Rectangle<int> playLineStrip (int column) const;

    /** The height at which the curve passes a column of the plot area (0 at its left edge). */
    float curveHeightAt (const View&, int column) const;
    juce::Rectangle<int> curveBandAt (const View&, int column) const;
    /** Repaints the play line's move from one column to another, and the curve around both. */
    void repaintPlayLine (const View&, int from, int to);

    /** The curve's stroke as the clip needs it: the whole outline when the clip reaches every
        part of the curve, otherwise only the pieces of the curve that pass near the clip. */
    void fillCurve (juce::Graphics&, const View&);

    /** The heights and the outline of the curve's 2.5-pixel stroke for a view, made again only
        when the curve, the plot area or the pixel density differs from the last one: the play
        line moves 30 times a second over a curve that mostly stays. */
    struct Stroke;
    const Stroke& strokedCurve (const View&, float pixelScale);
    static juce::Path polyline (const std::vector<juce::Point<float>>& vertices, int begin, int end);

    TavroProcessor& processorRef;
    int lastIndex = 0;
    float lastValue = 0.0f;
    bool dragging = false;

    // What the screen shows, as the last refresh or mouse edit read it. Every paint draws this,
    // so that a part painted on its own always matches the rest of the picture.
    View shown;

    struct Stroke
    {
        std::vector<juce::Point<float>> vertices; // one per pixel column of the plot area
        juce::Path outline;
        View view;
        float pixelScale = 1.0f;
        juce::Rectangle<float> area;
    };
    std::optional<Stroke> stroke;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavroWaveEditor)
};
