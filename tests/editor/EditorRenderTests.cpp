/*
 * Renders the editor into an image, saves it as a PNG under the build's screenshots folder for a
 * person to inspect, and checks chosen pixels against the palette. The pixels cover the
 * background, the graph's panel, play line and curve, the footer divider, the logo plate and its
 * ink, and lit and unlit shape buttons. Positions inside the graph are written as its top-left
 * corner (182, 150) plus an offset. The plot inside the graph runs from x 12 across 606 pixels.
 * The second test draws a curve through the graph's own mouse handlers, then checks point 0's dot
 * and the play line.
 */
#include "EditorTestSupport.h"
#include "support/Palette.h"

using namespace tavro::test;

namespace
{
using namespace test_support::palette;

/** Where the tests leave their pictures: build/screenshots, beside the standalone's. */
juce::File screenshotFolder()
{
    // Takes the folder that holds the test executable and uses its sibling named "screenshots".
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getSiblingFile ("screenshots");
}

void save (const juce::Image& image, const juce::String& name)
{
    const auto file = screenshotFolder().getChildFile (name);
    file.getParentDirectory().createDirectory();
    // The old file is deleted first because FileOutputStream appends to an existing file, which
    // would leave stale bytes after the new image.
    file.deleteFile();

    juce::FileOutputStream out (file);
    // ASSERT in a void helper returns from save only; the calling test goes on to its pixel
    // checks.
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

bool isNear (juce::Colour a, juce::Colour b, int tolerance)
{
    // Alpha is ignored, and each colour channel may differ by up to tolerance out of 255.
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

struct EditorRender : EditorFixture
{
    // A scale of 1.0 makes image pixels match editor coordinates; true includes the child
    // components.
    juce::Image render() { return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f); }
};
} // namespace

TEST_F (EditorRender, TheWindowIsPaintedWhereItShouldBe)
{
    // uiPhase is what the audio side publishes; tick runs the editor's timer so the graph picks it
    // up.
    processor.uiPhase = 0.5f; // default PUMP shape, custom off
    tick();
    const auto image = render();
    save (image, "editor.png");

    EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), background.getARGB());
    EXPECT_EQ (image.getPixelAt (830, 690).getARGB(), background.getARGB());
    EXPECT_EQ (image.getPixelAt (182 + 600, 150 + 15).getARGB(), panel.getARGB()) << "the graph's panel";
    // Half of the 606-pixel plot is 12 + 303 = 315. Column 314 being panel shows the line starts
    // exactly at 315.
    EXPECT_EQ (image.getPixelAt (182 + 315, 150 + 120).getARGB(), textBright.getARGB()) << "play line at half the cycle";
    EXPECT_EQ (image.getPixelAt (182 + 314, 150 + 120).getARGB(), panel.getARGB());
    EXPECT_EQ (image.getPixelAt (182 + 600, 150 + 35).getARGB(), accent.getARGB()) << "PUMP near its top at the right";
    EXPECT_EQ (image.getPixelAt (400, 638).getARGB(), rule.getARGB()) << "the footer's divider";
    EXPECT_EQ (image.getPixelAt (400, 640).getARGB(), background.getARGB());
    EXPECT_EQ (image.getPixelAt (670, 50).getARGB(), logoPlate.getARGB()) << "the logo's plate";
    EXPECT_TRUE (isNear (image.getPixelAt (34, 352), accent, 24)) << "PUMP is lit";
    EXPECT_TRUE (isNear (image.getPixelAt (146, 352), buttonFill, 24)) << "SINE is not";

    // The logo: dark ink on the plate, inside the box it is fitted into and nowhere else.
    int ink = 0, stray = 0;
    // Rows 20 to 81 and columns 670 to 806 stay inside the plate's rounded corners. Any pixel with
    // brightness below 0.3 counts as ink inside the 125-by-56 box at (676, 23) and as stray
    // anywhere else.
    for (int y = 20; y < 82; ++y) // the plate inside its rounded corners
        for (int x = 670; x < 807; ++x)
            if (image.getPixelAt (x, y).getBrightness() < 0.3f)
                (juce::Rectangle<int> (676, 23, 125, 56).contains (x, y) ? ink : stray)++;
    EXPECT_GT (ink, 400);
    EXPECT_EQ (stray, 0);
}

TEST_F (EditorRender, ADrawnCurveIsShownWithItsDots)
{
    auto& graph = waveEditor();
    graph.mouseDown (mouseAt (graph, { 12.0f, 160.0f }));
    // Drags from x 12 to 618 in steps of 6. Setting y to 172 - v * 137 maps v 0 to y 172 and v 1
    // to y 35 within the graph.
    for (int x = 12; x <= 618; x += 6)
    {
        const auto u = (float) (x - 12) / 606.0f;
        // Two sine cycles centred on 0.5. The swing shrinks from 0.42 at the left to 0.42 * 0.4 =
        // 0.168 at the right.
        const auto v = 0.5f + 0.42f * std::sin (juce::MathConstants<float>::twoPi * u * 2.0f) * (1.0f - 0.6f * u);
        graph.mouseDrag (mouseAt (graph, { (float) x, 172.0f - v * 137.0f }));
    }
    // Released with no buttons held, as a real mouse-up arrives.
    graph.mouseUp (mouseAt (graph, { 618.0f, 100.0f }, juce::ModifierKeys()));
    // Clearing the box without notification applies no preset over the drawn curve.
    presetBox().setSelectedId (0, juce::dontSendNotification);
    processor.uiPhase = 0.3f;
    processor.uiHostLocked = true;
    processor.uiBpm = 124.0f;
    tick();

    const auto image = render();
    save (image, "editor-custom-curve.png");

    EXPECT_TRUE (control<juce::Button> ("Custom curve").getToggleState());
    for (const auto* title : { "PUMP shape", "SINE shape" })
        EXPECT_FALSE (control<juce::Button> (title).getToggleState()) << title;

    // Point 0 sits at the drawn value; its dot reaches 2 pixels beyond the 2.5-pixel stroke.
    const auto y0 = 150.0f + 172.0f - points (processor)[0] * 137.0f;
    EXPECT_TRUE (isNear (image.getPixelAt (182 + 12, (int) y0), accent, 8));
    // 12 + 0.3 * 606 = 193.8, which the play line covers at column 193.
    EXPECT_EQ (image.getPixelAt (182 + 193, 150 + 120).getARGB(), textBright.getARGB()) << "play line at 0.3: x 12 + 181.8";
}
