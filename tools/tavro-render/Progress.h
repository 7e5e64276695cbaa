#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace tavro::render
{
/** The progress of a run on one terminal line, redrawn in place at most ten times a second (and
    once more when the last file ends). One file: "  rendering  [##########----------]  50%
    0:30 / 1:00"; many: "  rendering  [#####-----]   3/16 files  4:00 / 16:00 audio  412x realtime
    0:02 left". It draws only when enabled (the program enables it when standard error is a
    terminal and the run is not quiet). */
class ProgressBar
{
public:
    ProgressBar (std::function<void (const juce::String&)> writeText, bool enabled, int numFiles, bool oneFile);

    /** The files ended so far and the audio rendered, against what is known or estimated of
        the whole, which can change as files start. */
    void update (int filesEnded, double audioSecondsDone, double audioSecondsTotal);

    /** Clears the line, so that other text can be written; the next update draws it again. */
    void clear();

    /** The line for a given state, without the carriage return. */
    static juce::String line (bool oneFile, int filesEnded, int numFiles, double audioSecondsDone, double audioSecondsTotal, double wallSeconds);

private:
    std::function<void (const juce::String&)> write;
    bool enabled, oneFile;
    int numFiles;
    double startedAt;
    juce::uint32 lastDrawn = 0;
    juce::String lastLine;
};

/** "0:07", "12:30", "1:02:03". */
juce::String clockTime (double seconds);

/** "412x realtime", "8.6x realtime": audio rendered per second of wall time. */
juce::String realtimeText (double audioSeconds, double wallSeconds);
} // namespace tavro::render
