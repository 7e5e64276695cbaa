/*
 * Renders a batch of files on several threads at once. run starts up to numJobs threads, and each
 * loops in work, taking the next index from an atomic counter, so every item goes to exactly one
 * thread, in item order. renderOne builds a processor, reader and staged writer for its file,
 * renders, reads the result back and commits it. Outcomes land in a vector sized up front, at the
 * item's own index. Ended indices go to a mutex-guarded list that the caller drains with
 * takeNewlyEnded, while progress is summed into an atomic millisecond counter. Once shouldStop
 * answers true, stopRequested latches it for every thread.
 */
#include "BatchRender.h"

#include "OutputFiles.h"

#include "Plugin.h"

#include <system_error>
#include <thread>

#if JUCE_LINUX
#include <sched.h>
#endif

namespace tavro::render
{
// CPU_COUNT counts the cores in the affinity mask. hardware_concurrency may return 0, so both
// paths are kept at one or more.
int availableCores()
{
#if JUCE_LINUX
    cpu_set_t cores;

    if (sched_getaffinity (0, sizeof (cores), &cores) == 0)
        return juce::jmax (1, CPU_COUNT (&cores));
#endif

    return juce::jmax (1, (int) std::thread::hardware_concurrency());
}

// outcomes is sized to the items here, so threads later write to distinct existing elements and
// never resize the vector; each starts in the waiting state.
BatchRenderer::BatchRenderer (std::vector<BatchItem> itemsToRender, Configure configureFunction, OutputEncoding encodingToUse, HostSettings hostToUse)
    : items (std::move (itemsToRender))
    , configure (std::move (configureFunction))
    , encoding (encodingToUse)
    , host (hostToUse)
    , outcomes (items.size())
{
}

void BatchRenderer::run (int numJobs, const std::function<bool()>& shouldStop, const std::function<void()>& whileWaiting)
{
    // For example, 3 items with numJobs 8 gives 3 threads. numJobs 0 gives 1 thread, and 0 items
    // gives 1 thread that finds nothing and returns.
    const auto numThreads = (size_t) juce::jlimit (1, juce::jmax (1, (int) items.size()), numJobs);
    std::vector<std::thread> threads;
    threads.reserve (numThreads);

    // Counts the jobs not yet finished; the waiting loop polls this count rather than joining, so
    // that whileWaiting can run meanwhile.
    std::atomic<size_t> working { numThreads };
    const auto job = [this, &shouldStop, &working]
    {
        work (shouldStop);
        working.fetch_sub (1);
    };

    for (size_t i = 0; i < numThreads; ++i)
    {
        try
        {
            threads.emplace_back (job);
        }
        catch (const std::system_error&)
        {
            // The system has no more threads to give: the ones started share the work, or this
            // thread does it all.
            working.fetch_sub (numThreads - i);
            break;
        }
    }

    if (threads.empty())
    {
        // With no thread started, working is 0 after the catch at i 0; one is added back for the
        // job run right here. That job runs synchronously, so the polling loop below finds working
        // at 0 and only the final whileWaiting call happens.
        working.fetch_add (1);
        job();
    }

    if (whileWaiting)
    {
        // Looks ten times a second, and within 10 ms of the last job's end.
        for (int tick = 0; working.load() > 0; ++tick)
        {
            if (tick % 10 == 0)
                whileWaiting();

            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    }

    for (auto& thread : threads)
        thread.join();

    // The last call comes after every join, so the caller sees the final outcomes and counters.
    if (whileWaiting)
        whileWaiting();
}

// Swapping under the lock hands over the list and leaves it empty; the indices come in the order
// the jobs pushed them.
std::vector<size_t> BatchRenderer::takeNewlyEnded()
{
    const std::lock_guard<std::mutex> lock (endedLock);
    std::vector<size_t> taken;
    taken.swap (newlyEnded);
    return taken;
}

void BatchRenderer::work (const std::function<bool()>& shouldStop)
{
    // Latches the answer: once shouldStop has said true, no thread asks it again, and every thread
    // stops at its next check.
    const auto stop = [this, &shouldStop]
    {
        if (! stopRequested.load() && shouldStop && shouldStop())
            stopRequested.store (true);

        return stopRequested.load();
    };

    for (;;)
    {
        if (stop())
            return;

        // Each index is handed to one thread only; once the counter passes the end, every later
        // fetch is also past it, and that thread returns.
        const auto index = nextItem.fetch_add (1);

        if (index >= items.size())
            return;

        // The outcome is written before its index is pushed under endedLock, and takeNewlyEnded
        // takes the same lock, so a caller holding an index sees that item's finished outcome.
        outcomes[index] = renderOne (items[index], stop);
        ended.fetch_add (1);

        const std::lock_guard<std::mutex> lock (endedLock);
        newlyEnded.push_back (index);
    }
}

BatchOutcome BatchRenderer::renderOne (const BatchItem& item, const std::function<bool()>& shouldStop)
{
    BatchOutcome outcome;
    // Returns a copy of the outcome marked failed, so each early return below reads as a single
    // expression.
    const auto failed = [&outcome] (const juce::String& message)
    {
        outcome.state = BatchOutcome::State::failed;
        outcome.message = message;
        return outcome;
    };

    const auto started = juce::Time::getMillisecondCounterHiRes();
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    TavroProcessor processor;

    if (const auto configured = configure (processor); configured.failed())
        return failed (configured.getErrorMessage());

    std::unique_ptr<juce::AudioFormatReader> reader;

    if (const auto opened = openAudioInput (formats, item.input, reader); opened.failed())
        return failed (opened.getErrorMessage());

    const auto sampleRate = reader->sampleRate;
    const auto length = reader->lengthInSamples;
    outcome.numChannels = (int) reader->numChannels;
    outcome.sampleRate = sampleRate;

    StagedOutputs staged; // removes the unfinished file on every early return
    const auto temporary = staged.stage (item.output);
    std::unique_ptr<juce::AudioFormatWriter> writer;

    if (const auto created = createAudioWriter (encoding, temporary, sampleRate, outcome.numChannels, writer); created.failed())
        return failed (created.getErrorMessage());

    // The shared counter moves in steps of a tenth of a second of audio or more, so that the
    // jobs seldom touch the same memory.
    juce::int64 millisecondsCounted = 0;
    RenderCallbacks callbacks;
    callbacks.shouldStop = shouldStop;
    // Example at 48 kHz: done 4800 gives 100 ms, which is added; done 9600 adds another 100. The
    // final call, with done equal to length, adds whatever is left, so each file contributes its
    // whole length, rounded down to milliseconds.
    callbacks.progress = [this, &millisecondsCounted, sampleRate, length] (juce::int64 done)
    {
        const auto milliseconds = (juce::int64) ((double) done * 1000.0 / sampleRate);

        if (milliseconds - millisecondsCounted >= 100 || done == length)
        {
            millisecondsDone.fetch_add (milliseconds - millisecondsCounted);
            millisecondsCounted = milliseconds;
        }
    };

    RenderReport report;
    const auto rendered = renderFile (processor, *reader, *writer, host, callbacks, report);
    writer.reset(); // completes the file

    // A stop is checked before failure, so an interrupted render is reported as stopped; the
    // staged temporary is removed when the function returns.
    if (report.stopped)
    {
        outcome.state = BatchOutcome::State::stopped;
        return outcome;
    }

    if (rendered.failed())
        return failed (rendered.getErrorMessage());

    // The temporary file is read back, and its length must equal the input's before it is allowed
    // into place.
    if (std::unique_ptr<juce::AudioFormatReader> check (formats.createReaderFor (temporary)); check == nullptr || check->lengthInSamples != length)
        return failed ("the output could not be written completely (is the disk full?)");

    // The file is moved to its output name only after the read-back check has passed.
    if (const auto committed = staged.commit(); committed.failed())
        return failed (committed.getErrorMessage());

    outcome.state = BatchOutcome::State::done;
    outcome.audioSeconds = (double) length / sampleRate;
    // Wall time counts everything from processor setup through the commit, not only the render
    // itself.
    outcome.wallSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    outcome.outputPeak = report.outputPeak;
    return outcome;
}
} // namespace tavro::render
