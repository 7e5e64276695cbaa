#include "Plugin.h"
#include "editor/TavroEditor.h"
#include "editor/TavroLogo.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
/** JUCE's message machinery, started once for every editor benchmark, as a host has it. */
void startJuce()
{
    static juce::ScopedJuceInitialiser_GUI juce;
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

// The benchmark program's entry point, unless another benchmark file brings its own (a weak
// definition gives way to an ordinary one when the files are linked together).
__attribute__ ((weak)) int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
