#pragma once

#include "AudioFiles.h"
#include "Renderer.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

class TavroProcessor;

namespace tavro::render
{
/** The cores this process may run on (its CPU affinity where the system has one): the number
    of files to render at once when the user does not say. */
int availableCores();

/** One file of a batch: what to read and where its result goes. */
struct BatchItem
{
    juce::File input;
    juce::File output;
};

/** How one file of a batch ended. */
struct BatchOutcome
{
    enum class State
    {
        waiting, // not started (the batch was stopped first)
        done,    // written and moved into place
        failed,  // see message
        stopped  // interrupted while rendering: nothing written
    };

    State state = State::waiting;
    juce::String message; // why it failed
    double audioSeconds = 0.0;
    double wallSeconds = 0.0;
    int numChannels = 0;
    double sampleRate = 0.0;
    float outputPeak = 0.0f;
};

/** Renders many files into their own outputs on several threads at once. Every file gets its
    own processor, set up by the same configure function, its own reader, writer and staged
    output, so each comes out exactly as a single render of it would. The jobs share only what
    they read (the items, the encoding, the transport, the configure function) and two counters;
    a file's outcome is written by its job alone. A file that fails does not stop the others;
    a stop request ends every render between blocks and leaves no file of an unfinished one. */
class BatchRenderer
{
public:
    /** Sets up a fresh processor for one file. Called on the job's thread, so it must only read
        shared data. A failure fails that file. */
    using Configure = std::function<juce::Result (TavroProcessor&)>;

    BatchRenderer (std::vector<BatchItem> items, Configure configure, OutputEncoding encoding, HostSettings host);

    /** Renders every item on up to numJobs threads (never more threads than items) and returns
        when all have ended. shouldStop is asked between blocks from every thread at once; once
        it answers true no file starts and the running ones stop. whileWaiting, if given, is
        called on the calling thread about ten times a second until the work is done. */
    void run (int numJobs, const std::function<bool()>& shouldStop, const std::function<void()>& whileWaiting = {});

    const std::vector<BatchItem>& getItems() const noexcept { return items; }

    /** The outcomes, in the items' order; complete once run() has returned. */
    const std::vector<BatchOutcome>& getOutcomes() const noexcept { return outcomes; }

    /** Rendered audio so far, summed over every file, in milliseconds. */
    juce::int64 audioMillisecondsDone() const noexcept { return millisecondsDone.load(); }

    /** Files that have ended so far (done, failed or stopped). */
    int filesEnded() const noexcept { return ended.load(); }

    /** Takes the indices of the files that ended since the last call, in the order they ended. */
    std::vector<size_t> takeNewlyEnded();

private:
    void work (const std::function<bool()>& shouldStop);
    BatchOutcome renderOne (const BatchItem& item, const std::function<bool()>& shouldStop);

    const std::vector<BatchItem> items;
    const Configure configure;
    const OutputEncoding encoding;
    const HostSettings host;

    std::vector<BatchOutcome> outcomes;
    std::atomic<size_t> nextItem { 0 };
    std::atomic<bool> stopRequested { false }; // read by every job every block
    std::atomic<int> ended { 0 };

    std::mutex endedLock; // guards newlyEnded only; never held while rendering
    std::vector<size_t> newlyEnded;

    // Added to by the jobs a few times a second each. Last and aligned to a cache line, so the
    // line holds nothing else (the object's size is a whole number of lines), away from the
    // flag that every job reads every block.
    alignas (64) std::atomic<juce::int64> millisecondsDone { 0 };
};
} // namespace tavro::render
