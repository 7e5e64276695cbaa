/*
 * Decodes the built-in logo and trims away its fully transparent border, scanning every pixel's
 * alpha once, so that the editor fits only the visible mark into its plate.
 */
#include "editor/TavroLogo.h"

#include "TavroBrand.h"

namespace tavro
{
juce::Image cropToVisible (const juce::Image& image)
{
    if (! image.isValid())
        return image;

    const auto width = image.getWidth();
    const auto height = image.getHeight();
    // Starts inverted so the first visible pixel sets all four; the max values are exclusive, one
    // past the last visible column and row.
    auto minX = width, minY = height, maxX = 0, maxY = 0;

    // One read-only view of the whole image: the same values as getPixelAt, without setting up
    // a view for every single pixel.
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            if (pixels.getPixelColour (x, y).getAlpha() != 0)
            {
                minX = std::min (minX, x);
                minY = std::min (minY, y);
                maxX = std::max (maxX, x + 1);
                maxY = std::max (maxY, y + 1);
            }
        }
    }

    // Still inverted only when no pixel had any alpha, and then the image comes back whole.
    if (minX < maxX && minY < maxY)
        return image.getClippedImage ({ minX, minY, maxX - minX, maxY - minY });

    return image;
}

juce::Image loadLogo (const void* pngData, int pngSize)
{
    return cropToVisible (juce::ImageCache::getFromMemory (pngData, pngSize));
}

juce::Image loadLogo()
{
    return loadLogo (TavroBrand::Logo_png, TavroBrand::Logo_pngSize);
}
} // namespace tavro
