#include "Plugin.h"
#include "editor/TavroEditor.h"
#include "editor/TavroLogo.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <ctime>
#include <memory>
#include <thread>

namespace
{
/** JUCE's message machinery, started once for every editor benchmark, as a host has it, and
    stopped by main before the program's static objects go (JUCE's own list of objects to delete
    at shutdown is one of them). */
std::unique_ptr<juce::ScopedJuceInitialiser_GUI>& juceInstance()
{
    static std::unique_ptr<juce::ScopedJuceInitialiser_GUI> instance;
    return instance;
}

void startJuce()
{
    if (juceInstance() == nullptr)
        juceInstance() = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
}

/** Opening the window as a host does it: the processor exists, the editor is made and shown. The
    decoded logo stays in JUCE's image cache between editors, as it does in a host; the crop is
    done for every editor. */
void openEditor (benchmark::State& state)
{
    startJuce();
    TavroProcessor processor;

    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor { processor.createEditor() };
        benchmark::DoNotOptimize (editor.get());
    }
}
BENCHMARK (openEditor)->Unit (benchmark::kMillisecond);

/** The first window of a process: the logo is decoded from its PNG data as well. */
void openFirstEditor (benchmark::State& state)
{
    startJuce();
    TavroProcessor processor;

    for (auto _ : state)
    {
        state.PauseTiming();
        juce::ImageCache::releaseUnusedImages();
        state.ResumeTiming();

        std::unique_ptr<juce::AudioProcessorEditor> editor { processor.createEditor() };
        benchmark::DoNotOptimize (editor.get());
    }
}
BENCHMARK (openFirstEditor)->Unit (benchmark::kMillisecond);

/** The crop alone: every pixel of the decoded logo read once. */
void cropLogo (benchmark::State& state)
{
    startJuce();
    const auto decoded = tavro::loadLogo(); // warms the image cache
    benchmark::DoNotOptimize (decoded);

    for (auto _ : state)
        benchmark::DoNotOptimize (tavro::loadLogo());
}
BENCHMARK (cropLogo)->Unit (benchmark::kMillisecond);

/** One frame of the 30 Hz timer: the whole window, graph included, painted into an image. */
void paintWindow (benchmark::State& state)
{
    startJuce();
    TavroProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor { processor.createEditor() };
    juce::Image frame (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (frame);
        editor->paintEntireComponent (g, true);
    }
}
BENCHMARK (paintWindow)->Unit (benchmark::kMillisecond);
} // namespace

namespace juce
{
// JUCE's own step of its message loop (juce_events); a benchmark is no application with a loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
double threadCpuSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
}

/** Runs the message loop as an application does, sleeping until the next event, for a while.
    An idle window may send no message at all, so an alarm wakes the loop when the time is up. */
void runMessageLoop (double milliseconds)
{
    struct Alarm : juce::Timer
    {
        explicit Alarm (double dueAt)
            : due (dueAt)
        {
            timerCallback();
        }

        ~Alarm() override { stopTimer(); }

        void timerCallback() override
        {
            const auto left = due - juce::Time::getMillisecondCounterHiRes();
            if (left > 0.0)
                startTimer (juce::jmax (1, (int) std::ceil (left)));
            else
                stopTimer();
        }

        const double due;
    };

    const Alarm alarm { juce::Time::getMillisecondCounterHiRes() + milliseconds };
    while (juce::Time::getMillisecondCounterHiRes() < alarm.due)
        juce::dispatchNextMessageOnSystemQueue (false);
}

/** A host's audio thread in real time: blocks of 512 frames at 48 kHz that move the play line,
    and, when asked, automation of the volume knob at every block, as a host sends it. */
class AudioThread
{
public:
    AudioThread (TavroProcessor& p, bool automateKnob)
        : processor (p)
        , automate (automateKnob)
        , thread ([this]
                  { run(); })
    {
    }

    ~AudioThread()
    {
        running = false;
        thread.join();
    }

private:
    void run()
    {
        constexpr int blockSize = 512;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        auto* volume = processor.apvts.getParameter ("volume");
        const auto blockMs = 1000.0 * blockSize / 48000.0;
        auto next = juce::Time::getMillisecondCounterHiRes();

        for (int block = 0; running; ++block)
        {
            if (automate)
                volume->setValueNotifyingHost (0.5f + 0.4f * std::sin ((float) block * 0.02f));

            buffer.clear();
            processor.processBlock (buffer, midi);

            next += blockMs;
            const auto wait = next - juce::Time::getMillisecondCounterHiRes();
            if (wait > 0.0)
                std::this_thread::sleep_for (std::chrono::microseconds ((int) (wait * 1000.0)));
        }
    }

    TavroProcessor& processor;
    const bool automate;
    std::atomic<bool> running { true };
    std::thread thread;
};

/** Runs the message loop for a second per iteration and reports the message thread's CPU time:
    as the iteration time, and in percent of one core as the counter core_percent. */
void measureMessageThread (benchmark::State& state)
{
    double cpu = 0.0, wall = 0.0;
    for (auto _ : state)
    {
        const auto cpuBefore = threadCpuSeconds();
        const auto wallBefore = juce::Time::getMillisecondCounterHiRes();
        runMessageLoop (1000.0);
        const auto used = threadCpuSeconds() - cpuBefore;
        state.SetIterationTime (used);
        cpu += used;
        wall += (juce::Time::getMillisecondCounterHiRes() - wallBefore) / 1000.0;
    }

    state.counters["core_percent"] = 100.0 * cpu / wall;
}

bool needsDisplay (benchmark::State& state)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
        return false;

    state.SkipWithError ("needs an X display (run it through tests/editor/run-on-private-display.sh)");
    return true;
}

/** Moves the pointer off the window, where it is while the user works elsewhere: a window under
    the pointer also runs the tooltip machinery. */
void placePointerOutside (const juce::Component& window)
{
    juce::Desktop::setMousePosition (window.getScreenBounds().getBottomRight() + juce::Point<int> (20, 20));
    juce::ignoreUnused (juce::Desktop::getMousePosition()); // a round trip: sends the move to the server
}

/** Repaints a whole window 30 times a second, as the editor once did at every tick of its timer
    instead of only what changed: the cost to compare with. */
class WholeWindowRepaints : private juce::Timer
{
public:
    explicit WholeWindowRepaints (juce::Component& c)
        : window (c)
    {
        startTimerHz (30);
    }

    ~WholeWindowRepaints() override { stopTimer(); }

private:
    void timerCallback() override { window.repaint(); }

    juce::Component& window;
};

/** The window open on screen for a second per iteration: the message thread's CPU time, which
    runs the timer, the painting and the copy to the screen. Arguments: what moves (0 nothing, 1
    the play line, 2 the play line and a knob automated), the content scale the host applies (1
    or 2, as JUCE's plug-in wrappers do, by a transform), and whether the whole window is
    repainted 30 times a second besides (1: WholeWindowRepaints) or only what the editor's ticks
    find changed (0). The counter core_percent
    is the CPU time in percent of one core; the iteration time is the CPU time of one second.
    Needs an X display: tests/editor/run-on-private-display.sh gives it a private one. */
void openWindow (benchmark::State& state)
{
    if (needsDisplay (state))
        return;

    startJuce();
    const auto activity = state.range (0);
    const auto scale = (int) state.range (1);

    TavroProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    std::unique_ptr<TavroEditor> editor { static_cast<TavroEditor*> (processor.createEditor()) };
    editor->setScaleFactor ((float) scale);

    juce::Component window;
    window.setSize (840 * scale, 700 * scale);
    window.addAndMakeVisible (*editor);
    window.addToDesktop (0);
    window.setVisible (true);
    placePointerOutside (window);
    runMessageLoop (500.0); // mapped and painted once

    std::unique_ptr<AudioThread> audio;
    if (activity > 0)
        audio = std::make_unique<AudioThread> (processor, activity == 2);

    std::unique_ptr<WholeWindowRepaints> wholeWindow;
    if (state.range (2) != 0)
        wholeWindow = std::make_unique<WholeWindowRepaints> (*editor);

    measureMessageThread (state);
    wholeWindow.reset();
    audio.reset();
    window.removeFromDesktop();
}
BENCHMARK (openWindow)
    ->ArgsProduct ({ { 0, 1, 2 }, { 1, 2 }, { 0, 1 } })
    ->ArgNames ({ "moving", "scale", "whole" })
    ->Iterations (3)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);

/** The floor under openWindow: an empty window of the same size, no editor in it. What it costs
    is JUCE's message loop and its window machinery waking up, not our painting. */
void openEmptyWindow (benchmark::State& state)
{
    if (needsDisplay (state))
        return;

    startJuce();
    const auto scale = (int) state.range (0);
    juce::Component window;
    window.setOpaque (true);
    window.setSize (840 * scale, 700 * scale);
    window.addToDesktop (0);
    window.setVisible (true);
    placePointerOutside (window);
    runMessageLoop (500.0);

    measureMessageThread (state);
    window.removeFromDesktop();
}
BENCHMARK (openEmptyWindow)->ArgName ("scale")->Arg (1)->Arg (2)->Iterations (3)->UseManualTime()->Unit (benchmark::kMillisecond);

/** The timer's own work at rest, without a display: reading the values and finding nothing to
    repaint. */
void tickAtRest (benchmark::State& state)
{
    startJuce();
    TavroProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor { processor.createEditor() };
    auto& timer = dynamic_cast<juce::Timer&> (*editor);

    for (auto _ : state)
        timer.timerCallback();
}
BENCHMARK (tickAtRest)->Unit (benchmark::kMicrosecond);
} // namespace

// The benchmark program's entry point, unless another benchmark file brings its own (a weak
// definition gives way to an ordinary one when the files are linked together).
__attribute__ ((weak)) int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    juceInstance().reset();
    return 0;
}
