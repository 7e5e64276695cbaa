#pragma once

#include "Renderer.h"

#include <vector>

class TavroProcessor;

namespace tavro::render
{
/** The movement of a render as it is heard, for the plot: where cycles start in the file and
    how loud each channel is at every position of one cycle. It is measured, not computed:
    traceMovement runs a second processor with the same settings and the same transport over a
    constant signal of 1.0, one sample per block, and reads the cycle position that the
    processor publishes after every block. */
struct MovementTrace
{
    struct Point
    {
        float position; // 0 to 1 within the cycle
        float left;     // output over input, left (or mono) channel
        float right;    // output over input, right channel (the left one again for mono)
    };

    juce::int64 windowLength = 0;         // samples to show: whole cycles covering about two bars
    std::vector<juce::int64> cycleStarts; // samples inside the window at which a cycle begins
    std::vector<Point> cycle;             // one whole cycle (or as much of one as the file holds)
    double bpm = 120.0;                   // the tempo the effect followed
    bool hostLocked = false;              // whether it followed the transport's position
};

/** Measures the movement of the first cycles of a file of the given length. The source
    processor is only read. shouldStop, when given, is asked now and then and ends the trace. */
MovementTrace traceMovement (TavroProcessor& source, int numChannels, double sampleRate, juce::int64 fileLength,
                             const HostSettings& host, const std::function<bool()>& shouldStop = {});

/** The curve that drives the movement, read from the processor's shape or custom curve
    parameters, at numPoints evenly spaced positions from 0 to the end of the cycle. */
std::vector<float> sampleDrivingCurve (TavroProcessor& processor, int numPoints);
} // namespace tavro::render
