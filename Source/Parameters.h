#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/CycleTiming.h"
#include "engine/Defaults.h"
#include "engine/Shapes.h"

#include <array>
#include <iterator>

/** The 44 automatable parameters: IDs, names, ranges and defaults. Hosts number parameters by
    their ID texts, so these must never change. */
namespace tavro
{
namespace ids
{
    inline constexpr const char* shape = "shape";
    inline constexpr const char* rate = "rate";
    inline constexpr const char* volume = "volume";
    inline constexpr const char* pan = "pan";
    inline constexpr const char* filter = "filter";
    inline constexpr const char* cutoff = "cutoff";
    inline constexpr const char* mix = "mix";
    inline constexpr const char* host = "host";
    inline constexpr const char* tempo = "tempo";
    inline constexpr const char* speed = "speed";
    inline constexpr const char* custom = "custom";
} // namespace ids

/** The main parameters in the order hosts list them, before the curve points. */
enum MainParameter
{
    shapeParam = 0,
    rateParam,
    volumeParam,
    panParam,
    filterParam,
    cutoffParam,
    mixParam,
    hostParam,
    tempoParam,
    speedParam,
    customParam,
    numMainParameters
};

inline constexpr std::array<const char*, numMainParameters> mainParameterIds {
    ids::shape, ids::rate, ids::volume, ids::pan, ids::filter, ids::cutoff,
    ids::mix, ids::host, ids::tempo, ids::speed, ids::custom
};

inline constexpr int numParameters = numMainParameters + numCurvePoints;

/** The built-in shapes' names, in the order of ShapeIndex. */
inline constexpr const char* shapeNames[] = { "PUMP", "SINE", "SQUARE", "GATE", "TRANCE", "S&H" };
static_assert (std::size (shapeNames) == numShapes, "one name for every built-in shape");

/** The rate choices' names, in the order of the beats table. */
inline constexpr const char* rateNames[] = { "1 bar", "1/2", "1/4", "1/8", "1/16", "1/32", "1/8 D", "1/8 T" };
static_assert (std::size (rateNames) == beats.size(), "one name for every cycle length");

/** Choice texts of the shape parameter and of the shape buttons. */
inline const juce::StringArray shapes (shapeNames, (int) std::size (shapeNames));

/** Choice texts of the rate parameter and of the rate box. */
inline const juce::StringArray rates (rateNames, (int) std::size (rateNames));

/** "point00" to "point32". */
juce::String pointId (int index);

/** The parameter layout, in host order. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace tavro
