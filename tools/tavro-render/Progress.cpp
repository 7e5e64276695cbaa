#include "Progress.h"

#include <cmath>

namespace tavro::render
{
juce::String clockTime (double seconds)
{
    const auto whole = (juce::int64) std::floor (juce::jmax (0.0, seconds));
    const auto hours = whole / 3600;
    const auto minutes = (whole / 60) % 60;
    const auto secs = whole % 60;
    const auto two = [] (juce::int64 v)
    { return juce::String (v).paddedLeft ('0', 2); };

    return hours > 0 ? juce::String (hours) + ":" + two (minutes) + ":" + two (secs)
                     : juce::String (minutes) + ":" + two (secs);
}

ProgressBar::ProgressBar (std::function<void (const juce::String&)> writeText, bool shouldDraw, juce::int64 length, double rate)
    : write (std::move (writeText))
    , enabled (shouldDraw)
    , total (length)
    , sampleRate (rate)
{
}

juce::String ProgressBar::line (juce::int64 done, juce::int64 total, double sampleRate)
{
    constexpr int width = 30;
    const auto fraction = total > 0 ? juce::jlimit (0.0, 1.0, (double) done / (double) total) : 1.0;
    const auto filled = (int) std::floor (fraction * width);

    return "  rendering  [" + juce::String::repeatedString ("#", filled) + juce::String::repeatedString ("-", width - filled) + "]  "
           + juce::String ((int) std::floor (fraction * 100.0)).paddedLeft (' ', 3) + "%  "
           + clockTime ((double) done / sampleRate) + " / " + clockTime ((double) total / sampleRate);
}

void ProgressBar::update (juce::int64 done)
{
    if (! enabled)
        return;

    const auto now = juce::Time::getMillisecondCounter();

    if (drawn && now - lastDrawn < 100 && done < total)
        return;

    write ("\r" + line (done, total, sampleRate));
    lastDrawn = now;
    drawn = true;
}

void ProgressBar::finish()
{
    if (enabled && drawn)
        write ("\r" + juce::String::repeatedString (" ", line (total, total, sampleRate).length()) + "\r");

    drawn = false;
}

BatchProgressBar::BatchProgressBar (std::function<void (const juce::String&)> writeText, bool shouldDraw, int files)
    : write (std::move (writeText))
    , enabled (shouldDraw)
    , numFiles (files)
    , startedAt (juce::Time::getMillisecondCounterHiRes())
{
}

juce::String BatchProgressBar::line (int filesEnded, int files, double done, double total, double wallSeconds)
{
    constexpr int width = 20;
    const auto fraction = total > 0.0 ? juce::jlimit (0.0, 1.0, done / total) : (files > 0 ? (double) filesEnded / files : 1.0);
    const auto filled = (int) std::floor (fraction * width);
    const auto factor = wallSeconds > 0.0 ? done / wallSeconds : 0.0;
    const auto digits = juce::String (files).length();

    auto text = "  rendering  [" + juce::String::repeatedString ("#", filled) + juce::String::repeatedString ("-", width - filled) + "]  "
                + juce::String (filesEnded).paddedLeft (' ', digits) + "/" + juce::String (files) + " files  "
                + clockTime (done) + " / " + clockTime (total) + " audio";

    if (factor > 0.0)
        text << "  " << (factor < 10.0 ? juce::String (factor, 1) : juce::String (juce::roundToInt (factor))) << "x realtime  "
             << clockTime (std::ceil (juce::jmax (0.0, total - done) / factor)) << " left";

    return text;
}

void BatchProgressBar::update (int filesEnded, double audioSecondsDone, double totalAudioSeconds)
{
    if (! enabled)
        return;

    const auto wall = (juce::Time::getMillisecondCounterHiRes() - startedAt) / 1000.0;
    // The jobs count whole milliseconds: once every file has ended, all the audio is done.
    const auto done = filesEnded >= numFiles ? totalAudioSeconds : audioSecondsDone;
    const auto text = line (filesEnded, numFiles, done, totalAudioSeconds, wall);

    // Pad over the end of a longer line drawn before.
    write ("\r" + text.paddedRight (' ', lastLine.length()));
    lastLine = text;
}

void BatchProgressBar::clear()
{
    if (enabled && lastLine.isNotEmpty())
        write ("\r" + juce::String::repeatedString (" ", lastLine.length()) + "\r");

    lastLine = {};
}
} // namespace tavro::render
