/*
 * Renders a fixed plotWidth by plotHeight report into a software RGB image and writes it out as
 * PNG. drawRenderPlot fills the background, then draws the header, envelope panel, one-cycle
 * panel, numbers panel and footer in that order. Each reads only the PlotData it is given and sits
 * at fixed pixel positions taken from the shared layout constants. mirroredEnvelope and linePath
 * turn per-column values or normalised points into paths, deepestDip turns a measured cycle into
 * the decibel figure shown in the numbers panel, and writePng replaces the target file.
 */
#include "PlotImage.h"

#include "editor/TavroLook.h"

#include <cmath>

namespace tavro::render
{
namespace
{
    namespace Palette = tavro::Palette;
    namespace Fonts = tavro::Fonts;

    // All layout is in fixed pixels for the 1280 by 720 canvas; with the margin kept on both
    // sides, innerWidth is 1280 - 96 = 1184.
    constexpr float margin = 48.0f;
    constexpr float innerWidth = (float) plotWidth - 2.0f * margin; // between the margins
    const juce::Rectangle<float> envelopePanel { margin, 108.0f, innerWidth, 300.0f };
    const juce::Rectangle<float> cyclePanel { margin, 424.0f, 760.0f, 248.0f };
    // Starts 16 pixels right of the cycle panel, whose right edge is 48 + 760 = 808, and ends at
    // the right margin, so it is 408 pixels wide.
    const juce::Rectangle<float> numbersPanel { 824.0f, 424.0f, (float) plotWidth - margin - 824.0f, 248.0f };

    // Captions sit in a 16-pixel strip inset 20 by 12 from the top left, so callers start their
    // content about 40 pixels below the panel's top.
    void drawPanel (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& caption)
    {
        g.setColour (Palette::panel);
        g.fillRoundedRectangle (area, 10.0f);
        g.setColour (Palette::textMuted);
        g.setFont (Fonts::caption());
        g.drawText (caption, area.reduced (20.0f, 12.0f).withHeight (16.0f), juce::Justification::centredLeft);
    }

    /** Legend entries drawn right to left from the panel's top right corner. */
    void drawLegend (juce::Graphics& g, juce::Rectangle<float> panel, const std::vector<std::pair<juce::String, juce::Colour>>& entries)
    {
        g.setFont (Fonts::caption());
        // Each entry's text is right-aligned at the cursor, with its 14 by 6 swatch 22 pixels to
        // its left. The cursor then moves left by the text width plus 40. Walking the entries in
        // reverse leaves the first entry leftmost.
        auto right = panel.getRight() - 20.0f;

        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        {
            const auto width = (float) g.getCurrentFont().getStringWidth (it->first);
            g.setColour (Palette::textMuted);
            g.drawText (it->first, juce::Rectangle<float> (right - width, panel.getY() + 12.0f, width, 16.0f), juce::Justification::centredRight);
            g.setColour (it->second);
            g.fillRoundedRectangle (right - width - 22.0f, panel.getY() + 17.0f, 14.0f, 6.0f, 3.0f);
            right -= width + 40.0f;
        }
    }

    /** A filled envelope, mirrored around the area's centre line. */
    juce::Path mirroredEnvelope (const std::vector<float>& peaks, juce::Rectangle<float> area, float scale)
    {
        juce::Path path;

        // With no peaks the path stays empty and filling it draws nothing.
        if (peaks.empty())
            return path;

        const auto centre = area.getCentreY();
        const auto half = area.getHeight() * 0.5f;
        // Columns share the width evenly: 1144 peaks over a 1144-pixel area give one pixel per
        // column.
        const auto columnWidth = area.getWidth() / (float) peaks.size();
        // The clamp at 1 keeps a peak above the scaled full level from leaving the area; each half
        // of the envelope spans at most half the height.
        const auto heightAt = [&] (size_t i)
        { return juce::jmin (1.0f, peaks[i] * scale) * half; };

        // The top edge is traced left to right as flat steps, one per column, and the bottom edge
        // right to left. This gives one closed outline that never crosses itself.
        path.startNewSubPath (area.getX(), centre - heightAt (0));

        for (size_t i = 0; i < peaks.size(); ++i)
        {
            const auto x = area.getX() + (float) i * columnWidth;
            path.lineTo (x, centre - heightAt (i));
            path.lineTo (x + columnWidth, centre - heightAt (i));
        }

        for (size_t i = peaks.size(); i-- > 0;)
        {
            const auto x = area.getX() + (float) i * columnWidth;
            path.lineTo (x + columnWidth, centre + heightAt (i));
            path.lineTo (x, centre + heightAt (i));
        }

        path.closeSubPath();
        return path;
    }

    void drawHeader (juce::Graphics& g, const PlotData& data)
    {
        g.setColour (Palette::textMuted);
        g.setFont (Fonts::caption());
        g.drawText ("HALVORN  /  MOVEMENT FX  /  OFFLINE RENDER", juce::Rectangle<float> (margin, 22.0f, innerWidth, 16.0f), juce::Justification::centredLeft);

        g.setColour (Palette::textBright);
        g.setFont (Fonts::title());
        g.drawText ("TAVRO", juce::Rectangle<float> (margin, 40.0f, 300.0f, 50.0f), juce::Justification::centredLeft);

        g.setFont (juce::Font (24.0f, juce::Font::bold));
        g.drawText (data.title.toUpperCase(), juce::Rectangle<float> (margin + 300.0f, 34.0f, innerWidth - 300.0f, 30.0f), juce::Justification::centredRight);

        g.setColour (Palette::textMuted);
        g.setFont (Fonts::small());
        g.drawText (data.subtitle, juce::Rectangle<float> (margin + 300.0f, 66.0f, innerWidth - 300.0f, 18.0f), juce::Justification::centredRight);
    }

    void drawEnvelopes (juce::Graphics& g, const PlotData& data)
    {
        drawPanel (g, envelopePanel, "INPUT  /  OUTPUT  /  FIRST " + juce::String ((int) data.cycleStarts.size()) + " CYCLES");
        drawLegend (g, envelopePanel, { { "DRY INPUT", Palette::textMuted }, { "PROCESSED", Palette::accent } });

        // The width is plotEnvelopeColumns, so each gathered column lands on one pixel. The area's
        // right edge, 48 + 20 + 1144 = 1212, is exactly 20 pixels inside the panel's right edge at
        // 1232.
        const auto area = juce::Rectangle<float> (envelopePanel.getX() + 20.0f, envelopePanel.getY() + 40.0f,
                                                  (float) plotEnvelopeColumns, envelopePanel.getHeight() - 72.0f);

        // Input and output share one scale set by the loudest peak of either, so the level change
        // from processing stays visible. A loudest peak of zero keeps the scale at 1 instead of
        // dividing by zero.
        const auto loudest = juce::jmax (juce::findMaximum (data.inputPeaks.data(), (int) data.inputPeaks.size()),
                                         juce::findMaximum (data.outputPeaks.data(), (int) data.outputPeaks.size()));
        const auto scale = loudest > 0.0f ? 1.0f / loudest : 1.0f;

        // Cycle grid, numbered below; numbers thin out when cycles are narrow.
        const auto spacing = data.cycleStarts.size() > 1 ? area.getWidth() * (float) (data.cycleStarts[1] - data.cycleStarts[0]) : area.getWidth();
        // Numbers appear only on every labelEvery-th line, so labels are at least about 24 pixels
        // apart. A 10-pixel spacing gives ceil(2.4) = 3, labelling cycles 1, 4, 7. The spacing is
        // taken from the first gap alone and floored at 1 pixel.
        const auto labelEvery = juce::jmax (1, (int) std::ceil (24.0f / juce::jmax (1.0f, spacing)));
        g.setFont (Fonts::small());

        for (size_t i = 0; i < data.cycleStarts.size(); ++i)
        {
            const auto x = area.getX() + (float) data.cycleStarts[i] * area.getWidth();
            g.setColour (Palette::rule);
            g.drawVerticalLine (juce::roundToInt (x), area.getY(), area.getBottom());

            if (i % (size_t) labelEvery == 0)
            {
                g.setColour (Palette::textMuted);
                g.drawText (juce::String ((int) i + 1), juce::Rectangle<float> (x + 4.0f, area.getBottom() + 4.0f, 40.0f, 16.0f), juce::Justification::centredLeft);
            }
        }

        g.setColour (Palette::rule);
        g.drawHorizontalLine (juce::roundToInt (area.getCentreY()), area.getX(), area.getRight());

        // Peaks light, the RMS level of the result solid, as a DAW draws a waveform.
        g.setColour (Palette::textMuted.withAlpha (0.45f));
        g.fillPath (mirroredEnvelope (data.inputPeaks, area, scale));
        // The processed peaks are filled after the dry ones so they lie on top, and the solid RMS
        // fill comes last.
        g.setColour (Palette::accent.withAlpha (0.45f));
        g.fillPath (mirroredEnvelope (data.outputPeaks, area, scale));
        g.setColour (Palette::accent);
        g.fillPath (mirroredEnvelope (data.outputLevels, area, scale));

        g.setColour (Palette::textMuted);
        g.drawText (juce::String (data.windowSeconds, 2) + " s", juce::Rectangle<float> (area.getRight() - 120.0f, area.getBottom() + 4.0f, 120.0f, 16.0f),
                    juce::Justification::centredRight);
    }

    // Points are fractions of the area, clamped to 0 to 1, with y measured upward from the bottom.
    // An empty list gives an empty path.
    juce::Path linePath (juce::Rectangle<float> area, const std::vector<std::pair<float, float>>& points)
    {
        juce::Path path;

        for (size_t i = 0; i < points.size(); ++i)
        {
            const auto x = area.getX() + juce::jlimit (0.0f, 1.0f, points[i].first) * area.getWidth();
            const auto y = area.getBottom() - juce::jlimit (0.0f, 1.0f, points[i].second) * area.getHeight();

            if (i == 0)
                path.startNewSubPath (x, y);
            else
                path.lineTo (x, y);
        }

        return path;
    }

    void drawCycle (juce::Graphics& g, const PlotData& data)
    {
        drawPanel (g, cyclePanel, "ONE CYCLE  /  " + data.cycleLength);

        // The channels count as different once any point's left and right gains differ by more
        // than 0.001. Only then are both channels drawn and named LEFT and RIGHT; otherwise only
        // the left is drawn, labelled GAIN.
        bool channelsDiffer = false;

        for (const auto& p : data.cycle)
            channelsDiffer = channelsDiffer || std::abs (p.left - p.right) > 1.0e-3f;

        if (channelsDiffer)
            drawLegend (g, cyclePanel, { { "CURVE", Palette::accent }, { "LEFT", Palette::textBright }, { "RIGHT", Palette::textMuted } });
        else
            drawLegend (g, cyclePanel, { { "CURVE", Palette::accent }, { "GAIN", Palette::textBright } });

        const auto area = juce::Rectangle<float> (cyclePanel.getX() + 52.0f, cyclePanel.getY() + 48.0f,
                                                  cyclePanel.getWidth() - 76.0f, cyclePanel.getHeight() - 84.0f);

        g.setFont (Fonts::small());
        const char* xLabels[] = { "0", "1/4", "1/2", "3/4", "1" };

        for (int i = 0; i <= 4; ++i)
        {
            const auto x = area.getX() + area.getWidth() * (float) i / 4.0f;
            g.setColour (Palette::rule);
            g.drawVerticalLine (juce::roundToInt (x), area.getY(), area.getBottom());
            g.setColour (Palette::textMuted);
            g.drawText (xLabels[i], juce::Rectangle<float> (x - 20.0f, area.getBottom() + 6.0f, 40.0f, 16.0f), juce::Justification::centred);
        }

        // The horizontal lines mark gains 0, 0.5 and 1; only the middle label gets a decimal
        // place.
        for (int i = 0; i <= 2; ++i)
        {
            const auto y = area.getBottom() - area.getHeight() * (float) i / 2.0f;
            g.setColour (Palette::rule);
            g.drawHorizontalLine (juce::roundToInt (y), area.getX(), area.getRight());
            g.setColour (Palette::textMuted);
            g.drawText (juce::String ((float) i / 2.0f, i == 1 ? 1 : 0), juce::Rectangle<float> (area.getX() - 44.0f, y - 8.0f, 36.0f, 16.0f),
                        juce::Justification::centredRight);
        }

        std::vector<std::pair<float, float>> curve, left, right;

        // Curve samples are spread evenly from 0 to 1, so five samples land at 0, 0.25, 0.5, 0.75
        // and 1. The jmax keeps a single sample from dividing by zero.
        for (size_t i = 0; i < data.curve.size(); ++i)
            curve.emplace_back ((float) i / (float) juce::jmax ((size_t) 1, data.curve.size() - 1), data.curve[i]);

        for (const auto& p : data.cycle)
        {
            left.emplace_back (p.position, p.left);
            right.emplace_back (p.position, p.right);
        }

        const juce::PathStrokeType thick (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
        const juce::PathStrokeType thin (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

        g.setColour (Palette::accent);
        g.strokePath (linePath (area, curve), thick);

        // The right channel is stroked before the left so the left lies on top where they overlap.
        if (channelsDiffer)
        {
            g.setColour (Palette::textMuted);
            g.strokePath (linePath (area, right), thin);
        }

        g.setColour (Palette::textBright);
        g.strokePath (linePath (area, left), thin);
    }

    juce::String levelText (float decibels)
    {
        // deepestDip returns minus infinity for a zero gain, which shows as SILENT.
        if (! std::isfinite (decibels))
            return "SILENT";

        // Levels above -0.05 would round to "-0.0", so they are shown as "0.0 dB".
        if (decibels > -0.05f)
            return "0.0 dB";

        return juce::String (decibels, 1) + " dB";
    }

    void drawNumbers (juce::Graphics& g, const PlotData& data)
    {
        drawPanel (g, numbersPanel, "DEEPEST DIP");
        const auto inner = numbersPanel.reduced (20.0f, 0.0f);

        g.setColour (Palette::accent);
        g.setFont (Fonts::title());
        g.drawText (levelText (deepestDip (data.cycle)), juce::Rectangle<float> (inner.getX(), numbersPanel.getY() + 30.0f, inner.getWidth(), 48.0f),
                    juce::Justification::centredLeft);

        // The settings fill two columns, the first from top to bottom. With 5 names there are 3
        // rows per column, and index 3 starts the second column. The jmax guards the empty case.
        // settingValues is read with the same index, so it must hold at least as many entries as
        // settingNames.
        const auto rowsPerColumn = (data.settingNames.size() + 1) / 2;
        const auto columnWidth = inner.getWidth() / 2.0f;
        const auto top = numbersPanel.getY() + 98.0f;

        for (int i = 0; i < data.settingNames.size(); ++i)
        {
            const auto x = inner.getX() + (float) (i / juce::jmax (1, rowsPerColumn)) * columnWidth;
            const auto y = top + (float) (i % juce::jmax (1, rowsPerColumn)) * 34.0f;

            g.setColour (Palette::textMuted);
            g.setFont (Fonts::caption());
            g.drawText (data.settingNames[i], juce::Rectangle<float> (x, y, columnWidth - 8.0f, 14.0f), juce::Justification::centredLeft);
            g.setColour (Palette::textBright);
            g.setFont (Fonts::speedCaption());
            g.drawText (data.settingValues[i], juce::Rectangle<float> (x, y + 14.0f, columnWidth - 8.0f, 16.0f), juce::Justification::centredLeft);
        }
    }

    void drawFooter (juce::Graphics& g, const PlotData& data)
    {
        g.setColour (Palette::rule);
        g.fillRect (margin, 688.0f, innerWidth, 1.0f);

        g.setColour (Palette::textMuted);
        g.setFont (Fonts::small());
        // The footer gets all but the rightmost 200 pixels, which hold the right-aligned credit.
        g.drawText (data.footer, juce::Rectangle<float> (margin, 694.0f, innerWidth - 200.0f, 18.0f), juce::Justification::centredLeft);
        g.drawText (data.credit, juce::Rectangle<float> (margin + innerWidth - 200.0f, 694.0f, 200.0f, 18.0f), juce::Justification::centredRight);
    }
} // namespace

float deepestDip (const std::vector<MovementTrace::Point>& cycle)
{
    if (cycle.empty())
        return 0.0f;

    auto lowest = 1.0f;

    for (const auto& p : cycle)
        lowest = juce::jmin (lowest, juce::jmax (p.left, p.right));

    return lowest > 0.0f ? juce::jmin (0.0f, 20.0f * std::log10 (lowest)) : -std::numeric_limits<float>::infinity();
}

juce::Image drawRenderPlot (const PlotData& data)
{
    // A cleared software RGB image is drawn into directly. The background is filled first because
    // every panel paints over it.
    juce::Image image (juce::Image::RGB, plotWidth, plotHeight, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (Palette::background);

    drawHeader (g, data);
    drawEnvelopes (g, data);
    drawCycle (g, data);
    drawNumbers (g, data);
    drawFooter (g, data);
    return image;
}

juce::Result writePng (const juce::Image& image, const juce::File& file)
{
    juce::FileOutputStream stream (file);

    // A JUCE FileOutputStream opened on an existing file writes at its end. Rewinding to 0 and
    // truncating is what replaces the old contents instead of appending to them.
    if (! stream.openedOk() || ! stream.setPosition (0) || ! stream.truncate().wasOk())
        return juce::Result::fail ("cannot write '" + file.getFullPathName() + "': " + stream.getStatus().getErrorMessage());

    juce::PNGImageFormat png;

    if (! png.writeImageToStream (image, stream))
        return juce::Result::fail ("cannot encode the plot as PNG");

    // Buffered data is flushed before the status is checked, so a failure while writing the last
    // bytes is still reported.
    stream.flush();

    if (stream.getStatus().failed())
        return juce::Result::fail ("cannot write '" + file.getFullPathName() + "': " + stream.getStatus().getErrorMessage());

    return juce::Result::ok();
}
} // namespace tavro::render
