// Throughput of tavro-render's many-file mode: a session of 16 stereo files of 60 s at 48 kHz
// (24-bit WAV) rendered through "Drop Pump" into 24-bit WAV, with 1, 2, 4 jobs and one job per
// core. The renderer library runs in-process, exactly as the program drives it. Inputs and
// outputs live in memory (/dev/shm) where there is one, so that the figures show the renderer
// rather than the disk.
//
// Columns: Time is the wall time of the whole session, CPU the processor time of every thread
// (CPU over Time is how many cores the jobs really had); audio_seconds is seconds of audio
// rendered per second of wall time, the real-time factor. The speed-up of N jobs is its
// audio_seconds over the 1-job figure.
#include "BatchRender.h"

#include "Plugin.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int sessionFiles = 16;
constexpr double sessionSeconds = 60.0;
constexpr double sessionRate = 48000.0;

/** The session's files, written once for every benchmark and removed at exit. */
class Session
{
public:
    Session()
    {
        const juce::File shm ("/dev/shm");
        const auto base = shm.isDirectory() ? shm : juce::File::getSpecialLocation (juce::File::tempDirectory);
        folder = base.getChildFile ("tavro-render-benchmark-" + juce::String (juce::Time::currentTimeMillis()));
        folder.getChildFile ("out").createDirectory();

        const auto length = (int) (sessionSeconds * sessionRate);
        juce::AudioBuffer<float> signal (2, length);

        for (int file = 0; file < sessionFiles; ++file)
        {
            // A different tone pair and noise on every file and channel.
            juce::Random noise (file + 1);

            for (int channel = 0; channel < 2; ++channel)
            {
                auto* samples = signal.getWritePointer (channel);
                const auto step = juce::MathConstants<double>::twoPi * (55.0 * (file + 1) + 110.0 * channel) / sessionRate;

                for (int n = 0; n < length; ++n)
                    samples[n] = (float) (0.5 * std::sin (step * n) + 0.1 * (noise.nextDouble() * 2.0 - 1.0));
            }

            const auto input = folder.getChildFile ("stem-" + juce::String (file + 1) + ".wav");
            std::unique_ptr<juce::AudioFormatWriter> writer;
            tavro::render::createAudioWriter ({}, input, sessionRate, 2, writer);
            writer->writeFromAudioSampleBuffer (signal, 0, length);
            items.push_back ({ input, folder.getChildFile ("out").getChildFile (input.getFileName()) });
        }
    }

    ~Session() { folder.deleteRecursively(); }

    juce::File folder;
    std::vector<tavro::render::BatchItem> items;
};

const Session& session()
{
    static const Session files;
    return files;
}

juce::Result dropPump (TavroProcessor& processor)
{
    processor.applyPreset (0);
    return juce::Result::ok();
}

void renderSession (benchmark::State& state)
{
    const auto& files = session();
    const auto jobs = (int) state.range (0);

    for (auto _ : state)
    {
        tavro::render::BatchRenderer batch (files.items, dropPump, {}, {});
        batch.run (jobs, {});

        for (const auto& outcome : batch.getOutcomes())
            if (outcome.state != tavro::render::BatchOutcome::State::done)
                state.SkipWithError (("a file was not rendered: " + outcome.message).toRawUTF8());
    }

    state.counters["audio_seconds"] = benchmark::Counter (sessionFiles * sessionSeconds * (double) state.iterations(), benchmark::Counter::kIsRate);
}

void jobCounts (benchmark::internal::Benchmark* benchmark)
{
    const auto cores = tavro::render::availableCores();

    for (const auto jobs : { 1, 2, 4 })
        if (jobs < cores)
            benchmark->Arg (jobs);

    benchmark->Arg (cores);
}

BENCHMARK (renderSession)->Apply (jobCounts)->ArgName ("jobs")->Unit (benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations (3);
} // namespace
