#include "MovementTrace.h"

#include "HostTransport.h"
#include "Plugin.h"

#include <cmath>
#include <optional>

namespace tavro::render
{
namespace
{
    // The plot shows at least two bars, whole cycles only, and never more than a minute.
    constexpr double beatsShown = 8.0;
    constexpr double longestWindowSeconds = 60.0;
    constexpr size_t cycleBins = 2048;

    /** Points of one cycle kept by position, at most one per bin, so that a cycle of any
        length takes the same small amount of memory. */
    using CycleBins = std::vector<std::optional<MovementTrace::Point>>;

    void add (CycleBins& bins, const MovementTrace::Point& point)
    {
        bins[(size_t) juce::jlimit (0, (int) bins.size() - 1, (int) (point.position * (float) bins.size()))] = point;
    }

    std::vector<MovementTrace::Point> points (const CycleBins& bins)
    {
        std::vector<MovementTrace::Point> result;

        for (const auto& bin : bins)
            if (bin)
                result.push_back (*bin);

        return result;
    }
} // namespace

MovementTrace traceMovement (TavroProcessor& source, int numChannels, double sampleRate, juce::int64 fileLength,
                             const HostSettings& host, const std::function<bool()>& shouldStop)
{
    MovementTrace trace;
    TavroProcessor probe;
    juce::MemoryBlock settings;
    source.getStateInformation (settings);
    probe.restoreState (settings.getData(), (int) settings.getSize());

    if (setChannelLayout (probe, numChannels).failed() || fileLength <= 0)
        return trace;

    HostTransport transport (host.bpm, host.startBeats, sampleRate);
    probe.setPlayHead (&transport);
    probe.setRateAndBufferSizeDetails (sampleRate, 1);
    probe.prepareToPlay (sampleRate, 1);

    juce::AudioBuffer<float> sample (numChannels, 1);
    juce::MidiBuffer midi;

    // A block without samples runs the clock's start and end of block without advancing it, so
    // it publishes the position of the first sample.
    juce::AudioBuffer<float> empty (numChannels, 0);
    transport.moveTo (0);
    probe.processBlock (empty, midi);
    float phase = probe.uiPhase.load();
    trace.bpm = (double) probe.uiBpm.load();
    trace.hostLocked = probe.uiHostLocked.load();

    const auto limit = juce::jmin (fileLength, (juce::int64) (longestWindowSeconds * sampleRate));
    const auto shortestWindow = (juce::int64) std::ceil (beatsShown * 60.0 * sampleRate / juce::jmax (1.0, trace.bpm));

    // The cycle shown is the first whole one that does not begin at the file's first sample,
    // where the smoothers are still gliding from their reset values; failing that, the first
    // whole one, or as much of a cycle as there is.
    CycleBins current (cycleBins), chosen (cycleBins);
    bool currentIsWhole = phase < 1.0e-6f;
    bool currentStartsFile = true;
    bool haveChosen = false, chosenIsWhole = false, chosenSettled = false;

    if (currentIsWhole)
        trace.cycleStarts.push_back (0);

    juce::int64 n = 0;

    for (; n < limit; ++n)
    {
        if (shouldStop && (n & 0x3fff) == 0 && shouldStop())
            break;

        for (int channel = 0; channel < numChannels; ++channel)
            sample.setSample (channel, 0, 1.0f);

        transport.moveTo (n);
        probe.processBlock (sample, midi);

        if (! chosenSettled)
            add (current, { phase, sample.getSample (0, 0), sample.getSample (numChannels > 1 ? 1 : 0, 0) });

        const auto next = probe.uiPhase.load();

        if (next < phase) // the cycle wrapped: sample n + 1 starts a new one
        {
            if (! chosenSettled && (! haveChosen || (currentIsWhole && ! chosenIsWhole) || (currentIsWhole && ! currentStartsFile)))
            {
                chosen = current;
                haveChosen = true;
                chosenIsWhole = currentIsWhole;
                chosenSettled = currentIsWhole && ! currentStartsFile;
            }

            current.assign (cycleBins, std::nullopt);
            currentIsWhole = true;
            currentStartsFile = false;
            trace.cycleStarts.push_back (n + 1);

            if (n + 1 >= shortestWindow && chosenSettled)
            {
                ++n;
                break;
            }
        }

        phase = next;
    }

    trace.windowLength = n;

    while (! trace.cycleStarts.empty() && trace.cycleStarts.back() >= trace.windowLength)
        trace.cycleStarts.pop_back();

    trace.cycle = points (haveChosen ? chosen : current);
    probe.releaseResources();
    probe.setPlayHead (nullptr);
    return trace;
}

std::vector<float> sampleDrivingCurve (TavroProcessor& processor, int numPoints)
{
    const auto driving = processor.drivingCurve();
    std::vector<float> values;

    for (int i = 0; i < numPoints; ++i)
    {
        const auto position = juce::jmin ((double) i / (double) juce::jmax (1, numPoints - 1), tavro::lastCyclePosition);
        values.push_back (driving.valueAt (position));
    }

    return values;
}
} // namespace tavro::render
