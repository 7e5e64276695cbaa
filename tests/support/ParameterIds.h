#pragma once

#include <juce_core/juce_core.h>

namespace test_support
{
/** "point00" to "point32". */
inline juce::String pointId (int i)
{
    return "point" + juce::String (i).paddedLeft ('0', 2);
}
} // namespace test_support
