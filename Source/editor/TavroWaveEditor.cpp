#include "editor/TavroWaveEditor.h"

#include "Plugin.h"
#include "editor/TavroLook.h"

TavroWaveEditor::TavroWaveEditor (TavroProcessor& p)
    : processorRef (p)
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
    repaint();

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
    repaint();
}

void TavroWaveEditor::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;

    processorRef.endCurveEdit();
    dragging = false;
}

void TavroWaveEditor::paint (juce::Graphics& g)
{
    using namespace tavro;

    g.setColour (Palette::panel);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 12.0f);

    const auto area = getPlotArea();
    const auto plotLeft = area.getX();
    const auto plotTop = area.getY();
    const auto plotWidth = area.getWidth();
    const auto plotHeight = area.getHeight();
    const auto plotRight = area.getRight();
    const auto plotBottom = area.getBottom();

    Curve points {};
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = processorRef.pointParams[i]->load();

    const auto customOn = processorRef.rawParams[customParam]->load() > 0.5f;
    const auto shape = (int) processorRef.apvts.getRawParameterValue (ids::shape)->load();

    g.setColour (Palette::textMuted);
    g.setFont (Fonts::small());
    g.drawText (customOn ? "CUSTOM CURVE  /  DRAG TO DRAW" : "DRAG ANY SHAPE TO MAKE IT YOURS",
                juce::Rectangle<int> (12, 4, getWidth() - 24, 20), juce::Justification::left, true);

    g.setColour (Palette::rule);
    for (int i = 0; i <= 8; ++i)
        g.drawVerticalLine ((int) (plotLeft + (float) i * plotWidth * 0.125f), plotTop, plotBottom);
    for (int i = 0; i <= 4; ++i)
        g.drawHorizontalLine ((int) (plotTop + (float) i * plotHeight * 0.25f), plotLeft, plotRight);

    // One vertex per pixel column, from the same functions that the audio path reads, so that
    // what is drawn is what is heard.
    juce::Path curve;
    const auto columns = (int) plotWidth;
    for (int j = 0; j <= columns; ++j)
    {
        const auto u = std::min ((double) j / (double) plotWidth, lastCyclePosition);
        const auto v = customOn ? curveValue (points, u) : shapeValue (shape, u);
        const auto cy = plotBottom - v * plotHeight;

        if (j == 0)
            curve.startNewSubPath (plotLeft, cy);
        else
            curve.lineTo (plotLeft + (float) j, cy);
    }

    g.setColour (Palette::accent);
    g.strokePath (curve, juce::PathStrokeType (2.5f));

    if (customOn)
        for (size_t j = 0; j < points.size(); ++j)
            g.fillEllipse (plotLeft + (float) j * plotWidth * 0.03125f - 2.0f,
                           plotBottom - points[j] * plotHeight - 2.0f, 4.0f, 4.0f);

    g.setColour (Palette::textBright);
    g.drawVerticalLine ((int) (plotLeft + plotWidth * processorRef.uiPhase.load()), plotTop, plotBottom);
}
