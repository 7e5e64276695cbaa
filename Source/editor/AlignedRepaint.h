#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tavro
{
/** Repaints part of a component so that its pixels come out exactly as a repaint of the whole
    window would paint them.

    JUCE paints each batch of dirty areas into an image that starts at the batch's top-left
    corner and moves every coordinate there in floating point; and a component rasterises its
    shapes within the bounding box of its own part of the dirty areas. Both shift the
    anti-aliasing: a part painted on its own can differ by a shade on edge pixels, and along the
    right edge of what was repainted, from the same part painted with the whole window. Adding
    the window's top-left pixel and the component's two corner pixels to the batch gives the
    image and the component the bounds of a whole-window paint, while only the dirty areas
    themselves are painted and copied to the screen; the three pixels cost next to nothing. */
inline void repaintAligned (juce::Component& component, juce::Rectangle<int> area)
{
    component.repaint (area);
    component.repaint (0, 0, 1, 1);
    component.repaint (component.getWidth() - 1, component.getHeight() - 1, 1, 1);
    component.getTopLevelComponent()->repaint (0, 0, 1, 1);
}

inline void repaintAligned (juce::Component& component) { repaintAligned (component, component.getLocalBounds()); }
} // namespace tavro
