/*
 * Fills the look's colour table with the palette for knobs, slider value boxes, combo boxes and
 * text buttons; every colour not set here keeps the V4 look's own value.
 */
#include "editor/TavroLook.h"

TavroLook::TavroLook()
{
    using namespace tavro;

    setColour (juce::Slider::rotarySliderFillColourId, Palette::accent);
    setColour (juce::Slider::rotarySliderOutlineColourId, Palette::knobTrack);
    // Transparent, so the value boxes under the knobs draw no outline.
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxTextColourId, Palette::textBright);
    setColour (juce::Slider::thumbColourId, Palette::accent);
    setColour (juce::ComboBox::backgroundColourId, Palette::comboFill);
    setColour (juce::TextButton::buttonColourId, Palette::buttonFill);
    setColour (juce::TextButton::buttonOnColourId, Palette::accent);
    setColour (juce::TextButton::textColourOnId, Palette::buttonTextOn);
}

TavroLook::~TavroLook() = default;
