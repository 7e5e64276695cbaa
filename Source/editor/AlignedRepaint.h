#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tavro
{
/** Repaints part of a component so that its pixels come out exactly as a repaint of the whole
    window would paint them.

    JUCE paints each batch of dirty areas into an image that spans the batch's bounding box and
    moves every coordinate to that box's corner in floating point; and each component rasterises
    its shapes within the bounding box of its own part of the dirty areas. Both shift the
    anti-aliasing: a part painted on its own can differ by a shade on edge pixels, and along the
    right edge of what was repainted, from the same part painted with the whole window. Adding
    the corner pixels of the component and of the window to the batch gives both the bounding
    boxes of a whole-window paint, while only the dirty areas themselves are painted and copied
    to the screen; the four pixels cost next to nothing. */
inline void repaintAligned (juce::Component& component, juce::Rectangle<int> area)
{
    component.repaint (area);

    for (auto* c : { &component, component.getTopLevelComponent() })
    {
        c->repaint (0, 0, 1, 1);
        c->repaint (c->getWidth() - 1, c->getHeight() - 1, 1, 1);
    }
}

inline void repaintAligned (juce::Component& component) { repaintAligned (component, component.getLocalBounds()); }
} // namespace tavro
