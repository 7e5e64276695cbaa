#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tavro::test
{
/** What the X server shows of a window right now, read back with a connection of its own (not
    what the component would paint): the pixels a user sees. The window must lie wholly on the
    screen. Returns a null image if the window cannot be read. */
juce::Image grabWindow (juce::ComponentPeer& peer);
} // namespace tavro::test
