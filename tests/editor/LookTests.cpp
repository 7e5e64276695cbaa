// The look and the palette: what the window's controls take from the palette, and whether its
// texts can be read. The pictures of the window (EditorRenderTests) show where the colours land.
#include "editor/TavroLogo.h"
#include "editor/TavroLook.h"
#include "support/Palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
/** Each channel of a within tolerance of b: JUCE shades buttons a little. */
void expectNear (juce::Colour a, juce::Colour b, int tolerance, const char* what)
{
    EXPECT_NEAR (a.getRed(), b.getRed(), tolerance) << what;
    EXPECT_NEAR (a.getGreen(), b.getGreen(), tolerance) << what;
    EXPECT_NEAR (a.getBlue(), b.getBlue(), tolerance) << what;
}

/** Relative luminance, as the web's contrast guidelines define it. */
double luminance (juce::Colour c)
{
    const auto linear = [] (juce::uint8 channel)
    {
        const auto v = channel / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
}

/** The contrast ratio of two colours, from 1 (the same) to 21 (black on white). */
double contrast (juce::Colour a, juce::Colour b)
{
    const auto la = luminance (a), lb = luminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

/** Every colour of the controls that the window uses. */
const int controlColourIds[] = {
    juce::Slider::backgroundColourId,
    juce::Slider::thumbColourId,
    juce::Slider::trackColourId,
    juce::Slider::rotarySliderFillColourId,
    juce::Slider::rotarySliderOutlineColourId,
    juce::Slider::textBoxTextColourId,
    juce::Slider::textBoxBackgroundColourId,
    juce::Slider::textBoxHighlightColourId,
    juce::Slider::textBoxOutlineColourId,
    juce::ComboBox::backgroundColourId,
    juce::ComboBox::textColourId,
    juce::ComboBox::outlineColourId,
    juce::ComboBox::buttonColourId,
    juce::ComboBox::arrowColourId,
    juce::ComboBox::focusedOutlineColourId,
    juce::TextButton::buttonColourId,
    juce::TextButton::buttonOnColourId,
    juce::TextButton::textColourOffId,
    juce::TextButton::textColourOnId,
    juce::Label::textColourId,
    juce::Label::backgroundColourId,
    juce::Label::outlineColourId,
    juce::PopupMenu::backgroundColourId,
    juce::PopupMenu::textColourId,
    juce::TooltipWindow::backgroundColourId,
    juce::TooltipWindow::textColourId,
};
} // namespace

TEST (TavroLook, RecoloursControlsOnlyWithThePaletteAndKeepsTheDarkSchemeForTheRest)
{
    using namespace tavro;
    TavroLook look;
    const juce::LookAndFeel_V4 plain;
    const juce::Colour palette[] = { Palette::background, Palette::panel, Palette::accent, Palette::textBright,
                                     Palette::textMuted, Palette::rule, Palette::logoPlate, Palette::knobTrack,
                                     Palette::comboFill, Palette::buttonFill, Palette::buttonTextOn,
                                     juce::Colours::transparentBlack };

    int recoloured = 0;
    for (const auto id : controlColourIds)
    {
        const auto colour = look.findColour (id);
        if (colour == plain.findColour (id))
            continue;

        ++recoloured;
        EXPECT_NE (std::find (std::begin (palette), std::end (palette), colour), std::end (palette))
            << "colour id 0x" << std::hex << id << " is 0x" << colour.getARGB() << ", not of the palette";
    }
    EXPECT_GT (recoloured, 0);

    // The lime accent marks what moves and what is on; the value boxes have no outline.
    EXPECT_EQ (look.findColour (juce::Slider::rotarySliderFillColourId), test_support::palette::accent);
    EXPECT_EQ (look.findColour (juce::TextButton::buttonOnColourId), test_support::palette::accent);
    EXPECT_EQ (look.findColour (juce::Slider::textBoxOutlineColourId).getAlpha(), 0);
}

TEST (TavroLook, TextStandsOutFromWhatItIsWrittenOn)
{
    // Contrast ratios worked out by hand from the palette's values: bright text on the window
    // 15.76, on the graph's panel 13.18; muted text on the window 6.54; dark text on the lime of
    // a button that is on 13.24. The guidelines ask at least 4.5 of small text.
    using namespace tavro;
    TavroLook look;
    EXPECT_NEAR (contrast (look.findColour (juce::Slider::textBoxTextColourId), Palette::background), 15.76, 0.01);
    EXPECT_NEAR (contrast (Palette::textBright, Palette::panel), 13.18, 0.01);
    EXPECT_NEAR (contrast (Palette::textMuted, Palette::background), 6.54, 0.01);
    EXPECT_NEAR (contrast (look.findColour (juce::TextButton::textColourOnId), look.findColour (juce::TextButton::buttonOnColourId)), 13.24, 0.01);

    for (const auto& [text, ground] : { std::pair { Palette::textBright, Palette::buttonFill }, std::pair { Palette::textBright, Palette::comboFill },
                                        std::pair { Palette::textMuted, Palette::panel } })
        EXPECT_GE (contrast (text, ground), 4.5) << text.toDisplayString (false) << " on " << ground.toDisplayString (false);

    // The controls' own greys lie just above the window's, each a step apart: the panel 1.20,
    // the combo boxes 1.23, the buttons that are off 1.35, the knobs' tracks 1.55, the rules 1.70.
    EXPECT_NEAR (contrast (Palette::panel, Palette::background), 1.196, 0.001);
    EXPECT_NEAR (contrast (look.findColour (juce::ComboBox::backgroundColourId), Palette::background), 1.228, 0.001);
    EXPECT_NEAR (contrast (look.findColour (juce::TextButton::buttonColourId), Palette::background), 1.347, 0.001);
    EXPECT_NEAR (contrast (look.findColour (juce::Slider::rotarySliderOutlineColourId), Palette::background), 1.553, 0.001);
    EXPECT_NEAR (contrast (Palette::rule, Palette::background), 1.702, 0.001);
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

    expectNear (on, test_support::palette::accent, 16, "button on");
    expectNear (off, test_support::palette::buttonFill, 16, "button off");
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
