#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/DrivingCurve.h"

#include <functional>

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
        graph when the driving curve differs, else the old and the new column of the play line
        when it has moved. The window's timer calls it 30 times a second; the graph paints what
        it read last. */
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
    };

    View readView() const;
    int playLineColumn (float phase) const;
    juce::Rectangle<int> playLineStrip (int column) const;
    void repaintPlayLine (int from, int to);

    /** The graph without its play line: the panel, the hint, the grid, the curve and its dots. */
    void paintGraph (juce::Graphics&, const tavro::DrivingCurve&) const;

    /** The graph painted into an image at a whole number of pixels per unit, kept until the
        driving curve, the size or the scale differs from the picture's: the play line moves 30
        times a second over a curve that mostly stays, and a copy of the image's pixels is the
        same wherever a repaint starts and ends. */
    const juce::Image& graphImage (int pixelsPerUnit);

    TavroProcessor& processorRef;
    int lastIndex = 0;
    float lastValue = 0.0f;
    bool dragging = false;

    // What the screen shows, as the last refresh or mouse edit read it. Every paint draws this,
    // so that a part painted on its own always matches the rest of the picture.
    View shown;

    // Whether the last paint could copy the graph's image: at a scale of a fraction of a pixel
    // the graph is painted as shapes instead, and a moving play line repaints all of it.
    bool copiesImage = true;

    struct Picture
    {
        juce::Image image;
        tavro::DrivingCurve curve;
        int pixelsPerUnit = 0;
        juce::Rectangle<int> size;
    };
    Picture picture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavroWaveEditor)
};
