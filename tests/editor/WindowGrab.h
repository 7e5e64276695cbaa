#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tavro::test
{
/** What the X server shows of a window right now, read back with a connection of its own (not
    what the component would paint): the pixels a user sees. The window must lie wholly on the
    screen. Returns a null image if the window cannot be read. */
juce::Image grabWindow (juce::ComponentPeer& peer);

/** Moves the pointer to a point of the screen (in the server's pixels) from a connection of its
    own, as the user's mouse moves it: the server sends the windows the same motion, enter and
    leave events. Returns false if there is no display. */
bool movePointerTo (juce::Point<int> screenPixel);
} // namespace tavro::test
