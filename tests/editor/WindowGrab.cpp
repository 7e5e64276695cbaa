/*
 * Reads back what the X server shows of a mapped window, through a fresh Xlib connection, and
 * turns it into a JUCE RGB image; it also warps the pointer through such a connection. Each
 * function opens its own display in a unique_ptr whose deleter calls XCloseDisplay, so every early
 * return closes the connection, and the XImage is destroyed the same way. Colour channels come out
 * of each pixel by masking with the image's channel masks and shifting right by each mask's lowest
 * set bit.
 */
#include "WindowGrab.h"

// After JUCE: Xlib's macros (None, Bool, Status...) would clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace tavro::test
{
namespace
{
    struct DisplayCloser
    {
        void operator() (Display* display) const { XCloseDisplay (display); }
    };

    struct ImageDestroyer
    {
        void operator() (XImage* image) const { XDestroyImage (image); }
    };

    // Counts the zero bits below the mask's lowest set bit: a mask of 0xFF0000 gives 16. A zero
    // mask gives 0 and does not loop.
    int shiftOf (unsigned long mask)
    {
        int shift = 0;
        while (mask != 0 && (mask & 1) == 0)
        {
            mask >>= 1;
            ++shift;
        }
        return shift;
    }
} // namespace

juce::Image grabWindow (juce::ComponentPeer& peer)
{
    const std::unique_ptr<Display, DisplayCloser> display { XOpenDisplay (nullptr) };
    if (display == nullptr)
        return {};

    // The peer's native handle holds the X window id in a pointer, so it goes through a
    // pointer-sized integer to become a Window.
    const auto window = (Window) reinterpret_cast<juce::pointer_sized_uint> (peer.getNativeHandle());

    XWindowAttributes attributes {};
    // XGetWindowAttributes returns 0 on failure; an unmapped or unviewable window also yields a
    // null image rather than a read.
    if (XGetWindowAttributes (display.get(), window, &attributes) == 0 || attributes.map_state != IsViewable)
        return {};

    // Our own connection sees the server after everything JUCE's connection has flushed to it.
    XSync (display.get(), False);

    const std::unique_ptr<XImage, ImageDestroyer> image {
        XGetImage (display.get(), window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap)
    };
    if (image == nullptr)
        return {};

    const auto redShift = shiftOf (image->red_mask), greenShift = shiftOf (image->green_mask),
               blueShift = shiftOf (image->blue_mask);

    juce::Image result (juce::Image::RGB, attributes.width, attributes.height, false);
    juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x)
        {
            const auto pixel = XGetPixel (image.get(), x, y);
            // For example, pixel 0x336699 with a red mask of 0xFF0000 and a shift of 16 gives a
            // red byte of 0x33.
            out.setPixelColour (x, y, juce::Colour ((juce::uint8) ((pixel & image->red_mask) >> redShift), (juce::uint8) ((pixel & image->green_mask) >> greenShift), (juce::uint8) ((pixel & image->blue_mask) >> blueShift)));
        }

    return result;
}

bool movePointerTo (juce::Point<int> screenPixel)
{
    const std::unique_ptr<Display, DisplayCloser> display { XOpenDisplay (nullptr) };
    if (display == nullptr)
        return false;

    // A source window of 0 with zero width and height moves the pointer to an absolute position on
    // the root window; XSync waits until the server has processed the warp before the connection
    // closes.
    XWarpPointer (display.get(), 0, DefaultRootWindow (display.get()), 0, 0, 0, 0, screenPixel.x, screenPixel.y);
    XSync (display.get(), False);
    return true;
}
} // namespace tavro::test
