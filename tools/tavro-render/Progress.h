#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace tavro::render
{
/** A progress bar on one terminal line, redrawn in place at most ten times a second:
    "  rendering  [##########----------]  50%  0:30 / 1:00". It draws only when enabled (the
    program enables it when standard error is a terminal and the run is not quiet). */
class ProgressBar
{
public:
    ProgressBar (std::function<void (const juce::String&)> writeText, bool enabled, juce::int64 total, double sampleRate);

    void update (juce::int64 done);

    /** Clears the line, so that what follows starts on a clean line. */
    void finish();

    /** The bar's line for a given state, without the carriage return. */
    static juce::String line (juce::int64 done, juce::int64 total, double sampleRate);

private:
    std::function<void (const juce::String&)> write;
    bool enabled;
    juce::int64 total;
    double sampleRate;
    juce::uint32 lastDrawn = 0;
    bool drawn = false;
};

/** The progress of many files rendering at once, on one terminal line redrawn in place at
    most ten times a second: "  rendering  [#####---------------]   3/16 files  4:00 / 16:00
    audio  412x realtime  0:02 left". It draws only when enabled, like ProgressBar. */
class BatchProgressBar
{
public:
    BatchProgressBar (std::function<void (const juce::String&)> writeText, bool enabled, int numFiles);

    /** totalAudioSeconds: what is known or estimated of the whole, which can change as files start. */
    void update (int filesEnded, double audioSecondsDone, double totalAudioSeconds);

    /** Clears the line, so that other text can be written; the next update draws it again. */
    void clear();

    /** The line for a given state, without the carriage return. */
    static juce::String line (int filesEnded, int numFiles, double audioSecondsDone, double totalAudioSeconds, double wallSeconds);

private:
    std::function<void (const juce::String&)> write;
    bool enabled;
    int numFiles;
    double startedAt;
    juce::String lastLine;
};

/** "0:07", "12:30", "1:02:03". */
juce::String clockTime (double seconds);
} // namespace tavro::render
