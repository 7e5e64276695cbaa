#pragma once

#include "MovementTrace.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace tavro::render
{
/** Everything the render plot shows, gathered by the program; drawing it needs nothing else. */
struct PlotData
{
    std::vector<float> inputPeaks;   // peak per column over the window, before processing
    std::vector<float> outputPeaks;  // the same after processing
    std::vector<float> outputLevels; // RMS level per column after processing
    double windowSeconds = 0.0;      // length of the window the envelopes cover
    std::vector<double> cycleStarts; // cycle starts inside the window, as fractions of it

    std::vector<float> curve;                // the driving curve over one cycle, evenly spaced
    std::vector<MovementTrace::Point> cycle; // measured gain over one cycle
    juce::String cycleLength;                // "469 MS", "1.88 S"

    juce::String title;              // the preset's name, or what the settings came from
    juce::String subtitle;           // shape, rate and clock in one line
    juce::StringArray settingNames;  // side table: captions
    juce::StringArray settingValues; // side table: values
    juce::String footer;             // files and format
    juce::String credit;             // program and version
};

inline constexpr int plotWidth = 1280;
inline constexpr int plotHeight = 720;

/** Columns that the envelope panel draws; recorders should gather this many. */
inline constexpr int plotEnvelopeColumns = 1144;

/** The deepest point of the movement over one cycle, as a level in decibels: the lowest gain
    of the louder channel, so that a pure balance motion counts as no dip at all. */
float deepestDip (const std::vector<MovementTrace::Point>& cycle);

/** Draws the plot: the input and output envelopes over the first cycles above, the curve and
    the measured gain over one cycle and the settings below, in the effect's palette. */
juce::Image drawRenderPlot (const PlotData& data);

/** Writes the image as PNG, replacing the file. */
juce::Result writePng (const juce::Image& image, const juce::File& file);
} // namespace tavro::render
