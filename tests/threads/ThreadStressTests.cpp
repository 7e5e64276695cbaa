// The processor under the threads of a host at work: one thread plays audio in blocks of every
// size while others restore and save sessions, apply presets, select shapes, draw curves and
// automate every parameter, and the message thread opens and closes the editor with its timer
// running. Bounded in time; under ThreadSanitizer (the tsan preset) it also proves the absence
// of data races.
#include "Plugin.h"
#include "curves/FactoryPresets.h"
#include "support/FakePlayHead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>

namespace juce
{
// JUCE's own step of its message loop (juce_events); the test is no application with a loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using Clock = std::chrono::steady_clock;

constexpr double sampleRate = 48000.0;
constexpr int maxBlockSize = 1024;

/** How long the threads run side by side at least, and at most. */
constexpr auto stressTime = std::chrono::milliseconds (3000);
constexpr auto longestStressTime = std::chrono::seconds (60);
constexpr long editorsToOpen = 3;

/** When the workers stop: once the stress time is over and the editor has opened a few times,
    however slowly a sanitizer lets it start, and in any case after the longest stress time. */
struct StressWindow
{
    const Clock::time_point start = Clock::now();
    std::atomic<long> editorsOpened { 0 };

    bool isOver() const
    {
        const auto elapsed = Clock::now() - start;
        return elapsed >= longestStressTime || (elapsed >= stressTime && editorsOpened >= editorsToOpen);
    }
};

/** Closes an editor as a host's wrapper does: the processor hears of it first. */
void closeEditor (juce::AudioProcessor& processor, std::unique_ptr<juce::AudioProcessorEditor>& editor)
{
    editor->removeFromDesktop();
    processor.editorBeingDeleted (editor.get());
    editor.reset();
}

/** Runs the message loop of the calling (message) thread for a while: timers, asynchronous
    updates and window events are delivered as they come. */
void runMessageLoop (std::chrono::milliseconds duration)
{
    const auto end = Clock::now() + duration;

    while (Clock::now() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

/** The host's audio thread: blocks of 1 to 1024 samples of a full-scale signal, and a transport
    that plays, then plays with a loop that jumps back, then stops, over and over. */
class AudioThread
{
public:
    explicit AudioThread (TavroProcessor& p)
        : processor (p)
    {
    }

    ~AudioThread() { stop(); }

    void start()
    {
        thread = std::thread ([this]
                              { run(); });
    }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    std::atomic<bool> running { true };
    std::atomic<long> blocks { 0 };
    std::atomic<long> nonFiniteSamples { 0 };
    std::atomic<long> stageChanges { 0 };

private:
    void run()
    {
        test_support::FakePlayHead playHead;
        processor.setPlayHead (&playHead);

        std::mt19937 random (20261217);
        std::uniform_int_distribution<int> blockSize (1, maxBlockSize);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

        juce::AudioBuffer<float> buffer (2, maxBlockSize);
        juce::MidiBuffer midi;
        double ppq = 0.0;
        int lastStage = -1;

        for (long block = 0; running; ++block)
        {
            // 40 blocks playing, 40 looping over two beats, 40 stopped.
            const auto stage = (int) ((block / 40) % 3);
            if (stage != lastStage)
                ++stageChanges;
            lastStage = stage;

            const auto numSamples = blockSize (random);
            buffer.setSize (2, numSamples, false, false, true);
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < numSamples; ++i)
                    buffer.setSample (channel, i, noise (random));

            playHead.playing = stage != 2;
            playHead.bpm = 126.0;
            playHead.ppq = ppq;

            processor.processBlock (buffer, midi);

            long bad = 0;
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < numSamples; ++i)
                    bad += std::isfinite (buffer.getSample (channel, i)) ? 0 : 1;
            nonFiniteSamples += bad;

            if (stage != 2)
                ppq += numSamples / sampleRate * 126.0 / 60.0;
            if (stage == 1 && ppq >= 2.0)
                ppq -= 2.0;

            blocks = block + 1;
        }

        processor.setPlayHead (nullptr);
    }

    TavroProcessor& processor;
    std::thread thread;
};

/** A worker thread that repeats one kind of host or user action until the stress window is over
    or it is told to stop. It watches the window itself: the message thread, busy with the updates
    the workers cause, must never be the only one that can end them. JUCE's message loop delivers
    messages until its queue is empty, and workers that post faster than a slow message thread
    delivers would otherwise keep it there for ever. */
class Worker
{
public:
    template <typename Action>
    Worker (const StressWindow& window, Action action)
        : thread ([this, &window, action]() mutable
                  {
            for (long round = 0; running && ! window.isOver(); ++round)
            {
                action (round);
                rounds = round + 1;
            } })
    {
    }

    ~Worker() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    std::atomic<bool> running { true };
    std::atomic<long> rounds { 0 };

private:
    std::thread thread;
};

/** Ends the test with a description of where it was when it runs far beyond any reasonable
    time, so that a hang is reported with its place rather than as a bare time-out. */
class Watchdog
{
public:
    Watchdog (std::chrono::seconds limit, std::function<std::string()> describe)
        : thread ([this, limit, describe]
                  {
            std::unique_lock<std::mutex> lock (mutex);
            if (! finished.wait_for (lock, limit, [this] { return done; }))
            {
                std::fprintf (stderr, "still running after %d s: %s\n", (int) limit.count(), describe().c_str());
                std::abort();
            } })
    {
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }
        finished.notify_one();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread thread;
};

/** Every parameter's plain value, as the audio thread reads it. */
std::vector<float> plainValues (TavroProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (processor.apvts.getRawParameterValue (
                                             dynamic_cast<juce::RangedAudioParameter&> (*parameter).getParameterID())
                              ->load());
    return values;
}

/** A session as a host saved it: every parameter away from its default. */
juce::MemoryBlock savedSession()
{
    TavroProcessor source;
    source.applyPreset (34);
    source.setValue ("rate", 6.0f);
    source.setValue ("speed", 1.5f);
    source.setValue ("tempo", 97.0f);
    source.setValue ("host", 0.0f);
    source.setValue ("mix", 0.63f);
    source.beginCurveEdit();
    source.editCurveSpan (3, 0.1f, 29, 0.9f);
    source.endCurveEdit();

    juce::MemoryBlock blob;
    source.getStateInformation (blob);
    return blob;
}
} // namespace

TEST (Threads, HostThreadsAroundTheAudioThreadLeaveOutputFiniteAndStateExact)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
        << "the editor needs a display: run this through tests/editor/run-on-private-display.sh";

    const auto finalSession = savedSession();

    // What restoring the final session gives when nothing else happens at the same time.
    TavroProcessor quiet;
    ASSERT_TRUE (quiet.restoreState (finalSession.getData(), (int) finalSession.getSize()));
    const auto expected = plainValues (quiet);
    {
        TavroProcessor defaults;
        ASSERT_NE (plainValues (defaults), expected) << "the final session must differ from the defaults";
    }

    TavroProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, maxBlockSize);
    processor.prepareToPlay (sampleRate, maxBlockSize);

    AudioThread audio (processor);
    audio.start();

    StressWindow window;
    std::atomic<const char*> step { "starting" };
    const Watchdog watchdog (std::chrono::seconds (240), [&]
                             { return std::string ("step: ") + step.load() + ", audio blocks: " + std::to_string (audio.blocks.load())
                                      + ", editors opened: " + std::to_string (window.editorsOpened.load())
                                      + ", workers stopped: " + (window.isOver() ? "yes" : "no"); });

    {
        // The session thread: saves the state and restores it, or restores an earlier one.
        Worker sessions (window, [&processor, &finalSession] (long round)
                         {
            juce::MemoryBlock blob;
            processor.getStateInformation (blob);
            const auto& restore = round % 3 == 2 ? finalSession : blob;
            processor.setStateInformation (restore.getData(), (int) restore.getSize()); });

        // The user's edits: presets, shape buttons and curve strokes.
        Worker edits (window, [&processor] (long round)
                      {
            processor.applyPreset ((int) (round % tavro::numFactoryPresets));
            processor.selectShape ((int) (round % tavro::numShapes));
            processor.beginCurveEdit();
            for (int i = 0; i < 8; ++i)
                processor.editCurveSpan ((int) (round + i) % 33, 0.125f * (float) i, (int) (round + 3 * i) % 33, 1.0f - 0.1f * (float) i);
            processor.endCurveEdit(); });

        // The host's automation: every parameter, to values across its whole range.
        Worker automation (window, [&processor] (long round)
                           {
            std::mt19937 random ((unsigned) round);
            std::uniform_real_distribution<float> value (0.0f, 1.0f);
            for (auto* parameter : processor.getParameters())
                parameter->setValueNotifyingHost (value (random)); });

        // The message thread: the editor opens in a window, runs its timer, and closes, while
        // the workers run and a few times at least.
        for (; ! window.isOver() || window.editorsOpened < editorsToOpen; ++window.editorsOpened)
        {
            step = "opening the editor";
            std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            editor->addToDesktop (0);
            editor->setVisible (true);
            step = "running the message loop with the editor open";
            runMessageLoop (std::chrono::milliseconds (150));
            step = "closing the editor";
            closeEditor (processor, editor);
        }

        step = "stopping the workers";
        sessions.stop();
        edits.stop();
        automation.stop();

        EXPECT_GT (sessions.rounds.load(), 0);
        EXPECT_GT (edits.rounds.load(), 0);
        EXPECT_GT (automation.rounds.load(), 0);
    }

    // The last thing set, with the audio thread still running and the editor open: a session
    // restore. Nothing the editor or a late asynchronous update does may change it afterwards.
    step = "restoring the final session";
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        editor->addToDesktop (0);
        editor->setVisible (true);
        runMessageLoop (std::chrono::milliseconds (100));

        processor.setStateInformation (finalSession.getData(), (int) finalSession.getSize());
        runMessageLoop (std::chrono::milliseconds (300));

        EXPECT_EQ (plainValues (processor), expected);
        closeEditor (processor, editor);
    }

    audio.stop();

    EXPECT_GT (audio.blocks.load(), 100);
    EXPECT_GE (audio.stageChanges.load(), 3) << "the transport went through play, loop and stop";
    EXPECT_EQ (audio.nonFiniteSamples.load(), 0);

    EXPECT_EQ (plainValues (processor), expected);

    juce::MemoryBlock saved, savedQuietly;
    processor.getStateInformation (saved);
    quiet.getStateInformation (savedQuietly);
    EXPECT_EQ (saved, savedQuietly);
}
