#pragma once

#include <juce_graphics/juce_graphics.h>

/** The window's colours as a picture of it must show them, for the tests that read pixels: the
    product's palette, written out here rather than read from the code that paints. */
namespace test_support::palette
{
inline const juce::Colour background { 0xFF111B1E };
inline const juce::Colour panel { 0xFF1D2B2C };
inline const juce::Colour accent { 0xFFB4F76C };
inline const juce::Colour textBright { 0xFFEDF5EE };
inline const juce::Colour rule { 0xFF334440 };
inline const juce::Colour logoPlate { 0xFFE6EDDF };
inline const juce::Colour buttonFill { 0xFF253432 };
} // namespace test_support::palette
