/*
 * Formats the progress of a run as one terminal line and redraws it in place through the writer
 * function it is given. `update` limits how often it redraws, builds the text with the static
 * `line` and pads over whatever it drew last. `clear` blanks the line so other output can be
 * printed, and the next `update` draws again. `clockTime` and `realtimeText` are also used for the
 * run's reports.
 */
#include "Progress.h"

#include <cmath>

namespace tavro::render
{
juce::String clockTime (double seconds)
{
    // Negative times count as zero and fractions are dropped, so 59.9 s shows as "0:59".
    const auto whole = (long long) std::floor (juce::jmax (0.0, seconds));

    // From one hour on, hours lead and the minutes are padded to two digits: 3723 s gives 1:02:03,
    // while 750 s gives 12:30.
    if (whole >= 3600)
        return juce::String::formatted ("%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);

    return juce::String::formatted ("%lld:%02lld", whole / 60, whole % 60);
}

juce::String realtimeText (double audioSeconds, double wallSeconds)
{
    // A wall time of zero gives a factor of 0 instead of a division by zero.
    const auto factor = wallSeconds > 0.0 ? audioSeconds / wallSeconds : 0.0;
    // Factors below 10 keep one decimal ("8.6x"); from 10 up they are rounded to whole numbers
    // ("412x").
    return (factor < 10.0 ? juce::String (factor, 1) : juce::String (juce::roundToInt (factor))) + "x realtime";
}

ProgressBar::ProgressBar (std::function<void (const juce::String&)> writeText, bool shouldDraw, int files, bool forOneFile)
    : write (std::move (writeText))
    , enabled (shouldDraw)
    , oneFile (forOneFile)
    , numFiles (files)
    , startedAt (juce::Time::getMillisecondCounterHiRes())
{
}

juce::String ProgressBar::line (bool oneFile, int filesEnded, int files, double done, double total, double wallSeconds)
{
    const auto width = oneFile ? 30 : 20;
    // With a known total the bar follows audio done over audio total, clamped to 0..1. With no
    // total yet it follows files ended over files, and with no files it shows as full.
    const auto fraction = total > 0.0 ? juce::jlimit (0.0, 1.0, done / total) : (files > 0 ? (double) filesEnded / files : 1.0);
    // For example, a fraction of 0.5 on the 20-wide bar gives 10 '#' and 10 '-'.
    const auto filled = (int) std::floor (fraction * width);
    auto text = "  rendering  [" + juce::String::repeatedString ("#", filled) + juce::String::repeatedString ("-", width - filled) + "]  ";

    if (oneFile)
        return text + juce::String ((int) std::floor (fraction * 100.0)).paddedLeft (' ', 3) + "%  " + clockTime (done) + " / " + clockTime (total);

    // The ended count is padded to the width of the file count, so the line does not shift as it
    // grows: 3 of 16 shows as " 3/16".
    text << juce::String (filesEnded).paddedLeft (' ', juce::String (files).length()) << "/" << files << " files  "
         << clockTime (done) << " / " << clockTime (total) << " audio";

    if (done > 0.0 && wallSeconds > 0.0)
        text << "  " << realtimeText (done, wallSeconds) << "  " << clockTime (std::ceil (juce::jmax (0.0, total - done) * wallSeconds / done)) << " left";

    return text;
}

void ProgressBar::update (int filesEnded, double audioSecondsDone, double audioSecondsTotal)
{
    const auto now = juce::Time::getMillisecondCounter();

    // A redraw waits 100 ms after the last one. The first draw, when lastLine is empty, goes at
    // once, and so does every update once all files have ended, so the final state always shows.
    if (! enabled || (lastLine.isNotEmpty() && now - lastDrawn < 100 && filesEnded < numFiles))
        return;

    // Once every file has ended, all the audio is done (the jobs report it in steps).
    const auto done = filesEnded >= numFiles ? audioSecondsTotal : audioSecondsDone;
    const auto text = line (oneFile, filesEnded, numFiles, done, audioSecondsTotal, (juce::Time::getMillisecondCounterHiRes() - startedAt) / 1000.0);

    // Pad over the end of a longer line drawn before.
    write ("\r" + text.paddedRight (' ', lastLine.length()));
    // Kept so the next redraw can pad over it and `clear` knows how much to blank.
    lastLine = text;
    lastDrawn = now;
}

void ProgressBar::clear()
{
    if (enabled && lastLine.isNotEmpty())
        write ("\r" + juce::String::repeatedString (" ", lastLine.length()) + "\r");

    // An empty lastLine also lets the next update draw at once, whatever the time limit.
    lastLine = {};
}
} // namespace tavro::render
