/*
 * Draws the curve graph with its play line and turns left-button drags into curve edits. A press
 * opens an edit with beginCurveEdit, each drag writes a span from the last point to the new one,
 * and release closes the edit with endCurveEdit; the destructor closes one still open. The graph
 * is cached as an image at the screen's pixel scale and rebuilt only when the driving curve, scale
 * or size changes, so that refresh, called by the editor's tick, can repaint just the play line's
 * old and new columns. The shown view holds what was last painted, and paint and every comparison
 * read it.
 */
#include "editor/TavroWaveEditor.h"

#include "Plugin.h"
#include "editor/AlignedRepaint.h"
#include "editor/TavroLook.h"

TavroWaveEditor::TavroWaveEditor (TavroProcessor& p)
    : processorRef (p)
    , shown (readView())
{
    setComponentID ("waveEditor");
    setMouseCursor (juce::MouseCursor::CrosshairCursor);
    setTitle ("Wave editor");
    setDescription ("Drag across the graph to edit the selected shape. Custom recalls your last edited curve.");
    setHelpText ("Curve editor: press and drag with the left mouse button to draw the 33-point curve. "
                 "The bright vertical line shows the current position in the cycle.");
}

TavroWaveEditor::~TavroWaveEditor()
{
    // Closes an edit left open if the editor goes away mid-drag, keeping begin and end paired.
    if (dragging)
        processorRef.endCurveEdit();
}

juce::Rectangle<float> TavroWaveEditor::getPlotArea() const
{
    auto area = getLocalBounds().toFloat();
    // The top 27 pixels hold the hint text; a 630 by 180 editor gives a plot at (12, 35), 606 by
    // 137.
    area.removeFromTop (27.0f);
    return area.reduced (12.0f, 8.0f);
}

TavroWaveEditor::CurvePosition TavroWaveEditor::mapPosition (juce::Point<float> position) const
{
    const auto area = getPlotArea();
    // Index on a 32-step grid: 100 pixels into a 606-wide plot gives 100 / 606 * 32, about 5.28,
    // rounded to 5; the value is the height above the bottom, 1 at the top.
    const auto index = juce::roundToInt ((position.x - area.getX()) / area.getWidth() * 32.0f);
    const auto value = (area.getBottom() - position.y) / area.getHeight();

    // A drag outside the plot lands on the nearest end point and on 0 or 1.
    return { juce::jlimit (0, tavro::numCurvePoints - 1, index), juce::jlimit (0.0f, 1.0f, value) };
}

void TavroWaveEditor::mouseDown (const juce::MouseEvent& e)
{
    // Only left presses inside the plot start an edit; a press on the hint strip or the margin
    // does nothing.
    if (! e.mods.isLeftButtonDown() || ! getPlotArea().contains (e.position))
        return;

    // An edit still open is closed first, so each begin has exactly one end.
    if (dragging)
        processorRef.endCurveEdit();

    processorRef.beginCurveEdit();
    dragging = true;

    const auto at = mapPosition (e.position);
    lastIndex = at.index;
    lastValue = at.value;
    // A span from the point to itself sets that single point.
    processorRef.editCurveSpan (at.index, at.value, at.index, at.value);
    // Read at once so that this repaint draws the new curve without waiting for refresh.
    shown = readView();
    tavro::repaintAligned (*this);

    if (onEdit != nullptr)
        onEdit();
}

void TavroWaveEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;

    const auto at = mapPosition (e.position);
    // Each call covers the stretch from the previous drag point to this one.
    processorRef.editCurveSpan (lastIndex, lastValue, at.index, at.value);
    lastIndex = at.index;
    lastValue = at.value;
    shown = readView();
    tavro::repaintAligned (*this);
}

void TavroWaveEditor::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;

    processorRef.endCurveEdit();
    dragging = false;
}

TavroWaveEditor::View TavroWaveEditor::readView() const
{
    // A snapshot of the driving curve and the play phase the processor publishes.
    return { processorRef.drivingCurve(), processorRef.uiPhase.load() };
}

int TavroWaveEditor::playLineColumn (float phase) const
{
    const auto area = getPlotArea();
    // Truncates to a whole column: phase 0.5 on a plot from x 12, 606 wide, gives 12 + 303 = 315.
    return (int) (area.getX() + area.getWidth() * phase);
}

juce::Rectangle<int> TavroWaveEditor::playLineStrip (int column) const
{
    const auto area = getPlotArea();
    // Floor and ceiling make the strip cover the plot's full height even with fractional edges.
    const auto top = (int) std::floor (area.getY());
    const auto bottom = (int) std::ceil (area.getBottom());
    return { column, top, 1, bottom - top };
}

void TavroWaveEditor::repaintPlayLine (int from, int to)
{
    // A step of a few columns is repainted as one strip rather than two: fewer rectangles for
    // the renderer to clip against.
    constexpr int mergedStep = 16;

    // Columns 100 and 110 become one strip 11 wide; columns 100 and 300 become two strips 1 wide.
    if (std::abs (to - from) > mergedStep)
    {
        tavro::repaintAligned (*this, playLineStrip (from));
        tavro::repaintAligned (*this, playLineStrip (to));
        return;
    }

    tavro::repaintAligned (*this, playLineStrip (from).getUnion (playLineStrip (to)));
}

void TavroWaveEditor::refresh()
{
    const auto now = readView();

    // A changed curve needs the whole graph repainted; otherwise only a move of the play line
    // matters.
    if (! now.curve.drivesSameAs (shown.curve))
    {
        tavro::repaintAligned (*this);
    }
    else if (const auto from = playLineColumn (shown.phase), to = playLineColumn (now.phase); from != to)
    {
        // copiesImage was set by the last paint, so the choice follows the pixel scale that paint
        // last saw.
        if (copiesImage)
            repaintPlayLine (from, to);
        else
            tavro::repaintAligned (*this);
    }

    // Recorded even when nothing was repainted, so the next comparison starts from the newest
    // view.
    shown = now;
}

const juce::Image& TavroWaveEditor::graphImage (int pixelsPerUnit)
{
    const auto size = getLocalBounds();

    // A repaint that only moves the play line finds the same curve, scale and size and reuses the
    // image.
    if (picture.image.isValid() && picture.curve.drivesSameAs (shown.curve) && picture.pixelsPerUnit == pixelsPerUnit
        && picture.size == size)
        return picture.image;

    // Sized in physical pixels, at least 1 by 1: a 630 by 180 graph at scale 2 gives 1260 by 360.
    juce::Image image (juce::Image::ARGB, std::max (1, size.getWidth() * pixelsPerUnit), std::max (1, size.getHeight() * pixelsPerUnit), true);
    {
        juce::Graphics g (image);
        // The scale lets paintGraph draw in component units while filling every physical pixel.
        g.addTransform (juce::AffineTransform::scale ((float) pixelsPerUnit));
        paintGraph (g, shown.curve);
    }

    picture = { image, shown.curve, pixelsPerUnit, size };
    return picture.image;
}

void TavroWaveEditor::paintGraph (juce::Graphics& g, const tavro::DrivingCurve& curve) const
{
    using namespace tavro;

    g.setColour (Palette::panel);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 12.0f);

    const auto area = getPlotArea();

    g.setColour (Palette::textMuted);
    g.setFont (Fonts::small());
    g.drawText (curve.custom ? "CUSTOM CURVE  /  DRAG TO DRAW" : "DRAG ANY SHAPE TO MAKE IT YOURS",
                juce::Rectangle<int> (12, 4, getWidth() - 24, 20), juce::Justification::left, true);

    g.setColour (Palette::rule);
    // Nine vertical lines cut the plot into eighths; five horizontal lines below cut it into
    // quarters.
    for (int i = 0; i <= 8; ++i)
        g.drawVerticalLine ((int) (area.getX() + (float) i * area.getWidth() * 0.125f), area.getY(), area.getBottom());
    for (int i = 0; i <= 4; ++i)
        g.drawHorizontalLine ((int) (area.getY() + (float) i * area.getHeight() * 0.25f), area.getX(), area.getRight());

    // One vertex per pixel column, from the same function that the audio path reads, so that
    // what is drawn is what is heard.
    juce::Path line;
    // Truncated: a 606-wide plot gives 607 vertices, j from 0 to 606.
    const auto columns = (int) area.getWidth();
    for (int j = 0; j <= columns; ++j)
    {
        // u runs from 0 to 1 across the plot, capped at tavro::lastCyclePosition.
        const auto u = std::min ((double) j / (double) area.getWidth(), tavro::lastCyclePosition);
        const juce::Point<float> vertex { j == 0 ? area.getX() : area.getX() + (float) j, area.getBottom() - curve.valueAt (u) * area.getHeight() };

        if (j == 0)
            line.startNewSubPath (vertex);
        else
            line.lineTo (vertex);
    }

    g.setColour (Palette::accent);
    g.strokePath (line, juce::PathStrokeType (2.5f));

    // Dots only on a custom curve, one per point, a 32nd of the width apart and 4 pixels wide,
    // centred on each point.
    if (curve.custom)
        for (size_t j = 0; j < curve.points.size(); ++j)
            g.fillEllipse (area.getX() + (float) j * area.getWidth() * 0.03125f - 2.0f,
                           area.getBottom() - curve.points[j] * area.getHeight() - 2.0f, 4.0f, 4.0f);
}

void TavroWaveEditor::paint (juce::Graphics& g)
{
    // A whole number of pixels per unit copies the graph's image pixel for pixel; a fraction of
    // one would blur it, so the graph is then painted as shapes.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto pixelsPerUnit = juce::roundToInt (scale);
    // Scale 2.0 copies the image at 2 pixels per unit; 1.5 rounds to 2 but misses the tolerance,
    // so the graph is painted as shapes.
    copiesImage = pixelsPerUnit >= 1 && std::abs (scale - (float) pixelsPerUnit) < 1.0e-4f;

    if (copiesImage)
    {
        // Images take the context's opacity, so it is set to full before copying.
        g.setOpacity (1.0f);
        // Scaling by 1 / pixelsPerUnit puts each image pixel on one physical pixel.
        g.drawImageTransformed (graphImage (pixelsPerUnit), juce::AffineTransform::scale (1.0f / (float) pixelsPerUnit));
    }
    else
        paintGraph (g, shown.curve);

    const auto area = getPlotArea();
    g.setColour (tavro::Palette::textBright);
    // The play line is drawn on top at each paint and is not part of the cached image, so moving
    // it never rebuilds the graph.
    g.drawVerticalLine (playLineColumn (shown.phase), area.getY(), area.getBottom());
}
