#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tavro
{
/** The part of an image that holds every pixel with a non-zero alpha, however faint. An image
    with no such pixel, or a null image, comes back as it was. The result shares the pixel data
    of the image it was cut from. */
juce::Image cropToVisible (const juce::Image& image);

/** The logo decoded from PNG data (through the image cache) and cropped to its visible part; a
    null image when the data cannot be decoded. */
juce::Image loadLogo (const void* pngData, int pngSize);

/** The product's own logo, built into the program, cropped to its visible part. */
juce::Image loadLogo();
} // namespace tavro
