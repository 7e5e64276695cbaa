#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The window's colours and fonts: a dark, green-tinted grey scheme with one lime accent. */
namespace tavro::Palette
{
inline const juce::Colour background { 0xFF111B1E };   // the whole window
inline const juce::Colour panel { 0xFF1D2B2C };        // the wave editor's rounded panel
inline const juce::Colour accent { 0xFFB4F76C };       // curve, dots, knob arcs, thumbs, buttons that are on
inline const juce::Colour textBright { 0xFFEDF5EE };   // title, "SPEED", play line, knob values
inline const juce::Colour textMuted { 0xFF8DA39A };    // header, captions, tempo and status lines, footer, hint
inline const juce::Colour rule { 0xFF334440 };         // footer divider, graph grid
inline const juce::Colour logoPlate { 0xFFE6EDDF };    // the light plate behind the logo
inline const juce::Colour knobTrack { 0xFF303D3E };    // background arc of rotary knobs
inline const juce::Colour comboFill { 0xFF202D2C };    // combo box background
inline const juce::Colour buttonFill { 0xFF253432 };   // buttons that are off
inline const juce::Colour buttonTextOn { 0xFF10201A }; // text of buttons that are on
} // namespace tavro::Palette

/** The four fonts of the painted texts, all in JUCE's default sans-serif face. */
namespace tavro::Fonts
{
inline juce::Font title() { return juce::Font (42.0f, juce::Font::bold); }
inline juce::Font speedCaption() { return juce::Font (13.0f, juce::Font::bold); }
inline juce::Font caption() { return juce::Font (11.0f, juce::Font::bold); }
inline juce::Font small() { return juce::Font (11.0f, juce::Font::plain); }
} // namespace tavro::Fonts

/** JUCE's V4 look, recoloured with the palette. It draws nothing of its own. */
class TavroLook : public juce::LookAndFeel_V4
{
public:
    TavroLook();
    ~TavroLook() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavroLook)
};
