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
    if (dragging)
        processorRef.endCurveEdit();
}

juce::Rectangle<float> TavroWaveEditor::getPlotArea() const
{
    auto area = getLocalBounds().toFloat();
    area.removeFromTop (27.0f);
    return area.reduced (12.0f, 8.0f);
}

TavroWaveEditor::CurvePosition TavroWaveEditor::mapPosition (juce::Point<float> position) const
{
    const auto area = getPlotArea();
    const auto index = juce::roundToInt ((position.x - area.getX()) / area.getWidth() * 32.0f);
    const auto value = (area.getBottom() - position.y) / area.getHeight();

    return { juce::jlimit (0, tavro::numCurvePoints - 1, index), juce::jlimit (0.0f, 1.0f, value) };
}

void TavroWaveEditor::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown() || ! getPlotArea().contains (e.position))
        return;

    if (dragging)
        processorRef.endCurveEdit();

    processorRef.beginCurveEdit();
    dragging = true;

    const auto at = mapPosition (e.position);
    lastIndex = at.index;
    lastValue = at.value;
    processorRef.editCurveSpan (at.index, at.value, at.index, at.value);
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

bool TavroWaveEditor::View::drawsSameCurveAs (const View& other) const
{
    return curve.drivesSameAs (other.curve);
}

TavroWaveEditor::View TavroWaveEditor::readView() const
{
    return { processorRef.drivingCurve(), processorRef.uiPhase.load() };
}

int TavroWaveEditor::playLineColumn (float phase) const
{
    const auto area = getPlotArea();
    return (int) (area.getX() + area.getWidth() * phase);
}

juce::Rectangle<int> TavroWaveEditor::playLineStrip (int column) const
{
    const auto area = getPlotArea();
    const auto top = (int) std::floor (area.getY());
    const auto bottom = (int) std::ceil (area.getBottom());
    return { column, top, 1, bottom - top };
}

float TavroWaveEditor::curveHeightAt (const View& view, int column) const
{
    const auto area = getPlotArea();
    const auto u = std::min ((double) column / (double) area.getWidth(), tavro::lastCyclePosition);
    const auto v = view.curve.valueAt (u);
    return area.getBottom() - v * area.getHeight();
}

juce::Rectangle<int> TavroWaveEditor::curveBandAt (const View& view, int column) const
{
    // The rows in which the curve's stroke (2.5 pixels wide, with its dots of 4 when custom)
    // can touch the play line's column, across the whole graph: painting only part of a row
    // would split the runs of equal coverage that the renderer blends in one go, and a run
    // blended pixel by pixel can come out a shade different.
    constexpr int reach = 3, margin = 4;
    const auto area = getPlotArea();
    const auto first = column - (int) area.getX();
    auto top = area.getBottom(), bottom = area.getY();

    for (int j = std::max (0, first - reach); j <= std::min ((int) area.getWidth(), first + reach); ++j)
    {
        const auto y = curveHeightAt (view, j);
        top = std::min (top, y);
        bottom = std::max (bottom, y);
    }

    if (top > bottom)
        return {};

    const auto y1 = (int) std::floor (top) - margin, y2 = (int) std::ceil (bottom) + margin;
    return getLocalBounds().getIntersection ({ 0, y1, getWidth(), y2 - y1 });
}

void TavroWaveEditor::repaintPlayLine (const View& view, int from, int to)
{
    // A step of a few columns is repainted as one strip and one band rather than two of each:
    // fewer rectangles for the renderer to clip every shape against.
    constexpr int mergedStep = 16;

    if (std::abs (to - from) > mergedStep)
    {
        repaintPlayLine (view, from, from);
        repaintPlayLine (view, to, to);
        return;
    }

    tavro::repaintAligned (*this, playLineStrip (from).getUnion (playLineStrip (to)));

    const auto fromBand = curveBandAt (view, from), toBand = curveBandAt (view, to);
    const auto band = fromBand.isEmpty() ? toBand : (toBand.isEmpty() ? fromBand : fromBand.getUnion (toBand));
    if (! band.isEmpty())
        tavro::repaintAligned (*this, band);
}

void TavroWaveEditor::refresh()
{
    const auto now = readView();

    if (! now.drawsSameCurveAs (shown))
    {
        tavro::repaintAligned (*this);
    }
    else
    {
        const auto from = playLineColumn (shown.phase);
        const auto to = playLineColumn (now.phase);

        if (from != to)
            repaintPlayLine (now, from, to);
    }

    shown = now;
}

const TavroWaveEditor::Stroke& TavroWaveEditor::strokedCurve (const View& view, float pixelScale)
{
    const auto area = getPlotArea();

    if (stroke.has_value() && view.drawsSameCurveAs (stroke->view) && stroke->pixelScale == pixelScale
        && stroke->area == area)
        return *stroke;

    // One vertex per pixel column, from the same functions that the audio path reads, so that
    // what is drawn is what is heard.
    std::vector<juce::Point<float>> vertices;
    const auto columns = (int) area.getWidth();
    for (int j = 0; j <= columns; ++j)
        vertices.push_back ({ j == 0 ? area.getX() : area.getX() + (float) j, curveHeightAt (view, j) });

    // What juce::Graphics::strokePath does, kept for the paints that follow.
    juce::Path outline;
    juce::PathStrokeType (2.5f).createStrokedPath (outline, polyline (vertices, 0, (int) vertices.size()), {}, pixelScale);
    stroke = Stroke { std::move (vertices), std::move (outline), view, pixelScale, area };
    return *stroke;
}

juce::Path TavroWaveEditor::polyline (const std::vector<juce::Point<float>>& vertices, int begin, int end)
{
    juce::Path path;
    path.startNewSubPath (vertices[(size_t) begin]);
    for (auto i = begin + 1; i < end; ++i)
        path.lineTo (vertices[(size_t) i]);
    return path;
}

void TavroWaveEditor::fillCurve (juce::Graphics& g, const View& view)
{
    const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto& curve = strokedCurve (view, pixelScale);
    const auto& vertices = curve.vertices;

    // The renderer scans a path's every edge over the clip's bounds, and the play line's
    // repaints span the window's corners to keep anti-aliasing aligned: filling the whole
    // outline for a strip of a few columns costs most of a tick. A piece of the curve whose
    // stroke cannot reach the clip changes no pixel inside it, so only the pieces near the
    // clip are stroked, each with a piece of curve more on either side: their joins inside the
    // clip are those of the whole outline, and their ends lie where nothing is painted.
    constexpr int piece = 8;
    constexpr float reach = 4.0f; // the stroke's half width, an anti-aliased pixel, and spare
    const auto numVertices = (int) vertices.size();
    const auto numPieces = (numVertices + piece - 2) / piece;

    const auto nearClip = [&] (int p)
    {
        const auto first = p * piece, last = std::min (first + piece, numVertices - 1);
        auto top = vertices[(size_t) first].y, bottom = top;
        for (auto i = first + 1; i <= last; ++i)
        {
            top = std::min (top, vertices[(size_t) i].y);
            bottom = std::max (bottom, vertices[(size_t) i].y);
        }
        const auto box = juce::Rectangle<float>::leftTopRightBottom (vertices[(size_t) first].x, top, vertices[(size_t) last].x, bottom);
        return g.clipRegionIntersects (box.expanded (reach).getSmallestIntegerContainer());
    };

    juce::Path pieces;
    auto wholeCurve = true;

    for (int p = 0; p < numPieces;)
    {
        if (! nearClip (p))
        {
            wholeCurve = false;
            ++p;
            continue;
        }

        auto last = p;
        while (last + 1 < numPieces && (nearClip (last + 1) || (last + 2 < numPieces && nearClip (last + 2))))
            ++last;

        const auto begin = std::max (0, (p - 1) * piece);
        const auto end = std::min (numVertices, (last + 2) * piece + 1);
        juce::Path outline;
        juce::PathStrokeType (2.5f).createStrokedPath (outline, polyline (vertices, begin, end), {}, pixelScale);
        pieces.addPath (outline);
        p = last + 1;
    }

    g.fillPath (wholeCurve ? curve.outline : pieces);
}

void TavroWaveEditor::paint (juce::Graphics& g)
{
    using namespace tavro;

    const auto& view = shown;

    g.setColour (Palette::panel);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 12.0f);

    const auto area = getPlotArea();
    const auto plotLeft = area.getX();
    const auto plotTop = area.getY();
    const auto plotWidth = area.getWidth();
    const auto plotHeight = area.getHeight();
    const auto plotRight = area.getRight();
    const auto plotBottom = area.getBottom();

    const auto& points = view.curve.points;
    const auto customOn = view.curve.custom;

    g.setColour (Palette::textMuted);
    g.setFont (Fonts::small());
    g.drawText (customOn ? "CUSTOM CURVE  /  DRAG TO DRAW" : "DRAG ANY SHAPE TO MAKE IT YOURS",
                juce::Rectangle<int> (12, 4, getWidth() - 24, 20), juce::Justification::left, true);

    g.setColour (Palette::rule);
    for (int i = 0; i <= 8; ++i)
        g.drawVerticalLine ((int) (plotLeft + (float) i * plotWidth * 0.125f), plotTop, plotBottom);
    for (int i = 0; i <= 4; ++i)
        g.drawHorizontalLine ((int) (plotTop + (float) i * plotHeight * 0.25f), plotLeft, plotRight);

    g.setColour (Palette::accent);
    fillCurve (g, view);

    // Each dot is a shape of its own for the renderer: only those in the clip are filled.
    if (customOn)
        for (size_t j = 0; j < points.size(); ++j)
            if (const juce::Rectangle<float> dot { plotLeft + (float) j * plotWidth * 0.03125f - 2.0f,
                                                   plotBottom - points[j] * plotHeight - 2.0f, 4.0f, 4.0f };
                g.clipRegionIntersects (dot.expanded (1.0f).getSmallestIntegerContainer()))
                g.fillEllipse (dot);

    g.setColour (Palette::textBright);
    g.drawVerticalLine (playLineColumn (view.phase), plotTop, plotBottom);
}
