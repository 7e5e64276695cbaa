#include "editor/TavroLogo.h"
#include "editor/TavroLook.h"

#include <gtest/gtest.h>

namespace
{
struct ColourCase
{
    int colourId;
    juce::uint32 argb;
};

// The nine colours that the look sets, transcribed from the palette table.
const ColourCase lookColours[] {
    { juce::Slider::rotarySliderFillColourId, 0xFFB4F76C },
    { juce::Slider::rotarySliderOutlineColourId, 0xFF303D3E },
    { juce::Slider::textBoxOutlineColourId, 0x00000000 },
    { juce::Slider::textBoxTextColourId, 0xFFEDF5EE },
    { juce::Slider::thumbColourId, 0xFFB4F76C },
    { juce::ComboBox::backgroundColourId, 0xFF202D2C },
    { juce::TextButton::buttonColourId, 0xFF253432 },
    { juce::TextButton::buttonOnColourId, 0xFFB4F76C },
    { juce::TextButton::textColourOnId, 0xFF10201A },
};

/** Each channel of a within tolerance of b: JUCE shades buttons a little. */
void expectNear (juce::Colour a, juce::Colour b, int tolerance, const char* what)
{
    EXPECT_NEAR (a.getRed(), b.getRed(), tolerance) << what;
    EXPECT_NEAR (a.getGreen(), b.getGreen(), tolerance) << what;
    EXPECT_NEAR (a.getBlue(), b.getBlue(), tolerance) << what;
}
} // namespace

TEST (TavroLook, SetsTheNinePaletteColoursAndKeepsTheDarkSchemeForTheRest)
{
    TavroLook look;
    const juce::LookAndFeel_V4 plain;

    for (const auto& c : lookColours)
        EXPECT_EQ (look.findColour (c.colourId).getARGB(), c.argb) << "colour id 0x" << std::hex << c.colourId;

    for (const auto id : { (int) juce::Label::textColourId, (int) juce::ComboBox::textColourId, (int) juce::ComboBox::outlineColourId,
                           (int) juce::ComboBox::arrowColourId, (int) juce::TextButton::textColourOffId, (int) juce::Slider::trackColourId,
                           (int) juce::PopupMenu::backgroundColourId, (int) juce::TooltipWindow::backgroundColourId })
        EXPECT_EQ (look.findColour (id), plain.findColour (id)) << "colour id 0x" << std::hex << id;
}

TEST (TavroLook, ButtonsThatAreOnShowALimePlateAndThoseThatAreOffADarkOne)
{
    TavroLook look;
    juce::TextButton button ("CUSTOM");
    button.setLookAndFeel (&look);
    button.setSize (112, 34);

    button.setToggleState (true, juce::dontSendNotification);
    const auto on = button.createComponentSnapshot (button.getLocalBounds()).getPixelAt (6, 6);
    button.setToggleState (false, juce::dontSendNotification);
    const auto off = button.createComponentSnapshot (button.getLocalBounds()).getPixelAt (6, 6);
    button.setLookAndFeel (nullptr);

    expectNear (on, juce::Colour (0xFFB4F76C), 16, "button on");
    expectNear (off, juce::Colour (0xFF253432), 16, "button off");
}

//==============================================================================
namespace
{
juce::Image transparentImage (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    return image;
}
} // namespace

TEST (LogoCrop, OneFaintPixelCropsToThatPixel)
{
    auto image = transparentImage (40, 30);
    image.setPixelAt (17, 9, juce::Colour::fromRGBA (0, 0, 0, 1));

    const auto cropped = tavro::cropToVisible (image);

    ASSERT_EQ (cropped.getWidth(), 1);
    ASSERT_EQ (cropped.getHeight(), 1);
    EXPECT_EQ (cropped.getPixelAt (0, 0).getAlpha(), 1);
}

TEST (LogoCrop, AFullyTransparentImageIsKeptWhole)
{
    const auto image = transparentImage (40, 30);
    const auto cropped = tavro::cropToVisible (image);

    EXPECT_EQ (cropped.getBounds(), image.getBounds());
    EXPECT_EQ (cropped, image) << "the very same pixels";
}

TEST (LogoCrop, VisibleCornersKeepEveryPixel)
{
    auto image = transparentImage (40, 30);
    for (const auto& [x, y] : { std::pair { 0, 0 }, std::pair { 39, 0 }, std::pair { 0, 29 }, std::pair { 39, 29 } })
        image.setPixelAt (x, y, juce::Colours::black);

    EXPECT_EQ (tavro::cropToVisible (image).getBounds(), image.getBounds());
}

TEST (LogoCrop, ABlockIsCutOutWithItsPixels)
{
    auto image = transparentImage (50, 40);
    image.setPixelAt (12, 7, juce::Colours::red);
    image.setPixelAt (30, 21, juce::Colours::blue);

    const auto cropped = tavro::cropToVisible (image);

    ASSERT_EQ (cropped.getBounds(), juce::Rectangle<int> (0, 0, 19, 15));
    EXPECT_EQ (cropped.getPixelAt (0, 0), juce::Colours::red);
    EXPECT_EQ (cropped.getPixelAt (18, 14), juce::Colours::blue);
}

TEST (LogoCrop, OurLogoLosesItsTransparentMargin)
{
    // Measured on Resources/Logo.png with ImageMagick (the bounding box of every pixel whose
    // alpha is not 0): 603 by 302 pixels at (108, 104) of the 800 by 600 canvas.
    const auto logo = tavro::loadLogo();

    ASSERT_TRUE (logo.isValid());
    EXPECT_EQ (logo.getWidth(), 603);
    EXPECT_EQ (logo.getHeight(), 302);

    // Every edge of the crop touches the mark, and the mark is the one near-black ink.
    auto edgeHasInk = [&logo] (int x0, int y0, int dx, int dy, int count)
    {
        for (int i = 0; i < count; ++i)
            if (logo.getPixelAt (x0 + i * dx, y0 + i * dy).getAlpha() != 0)
                return true;
        return false;
    };
    EXPECT_TRUE (edgeHasInk (0, 0, 1, 0, 603));
    EXPECT_TRUE (edgeHasInk (0, 301, 1, 0, 603));
    EXPECT_TRUE (edgeHasInk (0, 0, 0, 1, 302));
    EXPECT_TRUE (edgeHasInk (602, 0, 0, 1, 302));

    // Inside the disc, below the wave cut: canvas (400, 200) is (292, 96) of the crop.
    EXPECT_EQ (logo.getPixelAt (292, 96).getARGB(), 0xFF1D1D1Bu);
}

TEST (LogoCrop, DataThatIsNoImageGivesNoLogo)
{
    const char garbage[] = "this is not a PNG file at all";
    EXPECT_FALSE (tavro::loadLogo (garbage, (int) sizeof (garbage)).isValid());
}
