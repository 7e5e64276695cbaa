// Throughput of tavro-render's many-file mode: a session of 16 stereo files of 60 s at 48 kHz
// (24-bit WAV) rendered through "Drop Pump" into 24-bit WAV, with 1, 2, 4 jobs and one job per
// core. Inputs and outputs live in memory (/dev/shm) where there is one, so that the figures
// show the renderer rather than the disk.
//
// renderSession runs the built program, as a user does: every file in a worker process of its
// own. renderSessionInOneProcess runs the same job code on threads of the benchmark's own
// process instead, which is what the program did before its decoders were isolated; the ratio
// of the two in one run is the cost of the isolation.
//
// Columns: Time is the wall time of the whole session; audio_seconds is seconds of audio
// rendered per second of wall time, the real-time factor, and cpu_seconds the processor time
// of the session's processes (the workers included). The speed-up of N jobs is its
// audio_seconds over the 1-job figure.
#include "JobPool.h"

#include "Plugin.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <thread>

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
            inputs.add (input);
        }
    }

    ~Session() { folder.deleteRecursively(); }

    juce::File folder;
    juce::Array<juce::File> inputs;
};

const Session& session()
{
    static const Session files;
    return files;
}

double processorSeconds (int who)
{
    rusage usage {};
    getrusage (who, &usage);
    const auto seconds = [] (const timeval& t)
    { return (double) t.tv_sec + (double) t.tv_usec / 1.0e6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

void setCounters (benchmark::State& state, double cpuSeconds)
{
    state.counters["audio_seconds"] = benchmark::Counter (sessionFiles * sessionSeconds * (double) state.iterations(), benchmark::Counter::kIsRate);
    state.counters["cpu_seconds"] = cpuSeconds / (double) state.iterations();
}

void renderSession (benchmark::State& state)
{
    const auto& files = session();
    juce::StringArray command { TAVRO_RENDER_PROGRAM, "--quiet", "--overwrite", "--preset", "1", "--jobs", juce::String (state.range (0)),
                                "--out-dir", files.folder.getChildFile ("out").getFullPathName() };

    for (const auto& input : files.inputs)
        command.add (input.getFullPathName());

    const auto cpuBefore = processorSeconds (RUSAGE_CHILDREN);

    for (auto _ : state)
    {
        juce::ChildProcess program;

        if (! program.start (command) || ! program.waitForProcessToFinish (600000) || program.getExitCode() != 0)
            state.SkipWithError ("tavro-render did not render the session");
    }

    setCounters (state, processorSeconds (RUSAGE_CHILDREN) - cpuBefore);
}

void renderSessionInOneProcess (benchmark::State& state)
{
    const auto& files = session();
    TavroProcessor settings;
    settings.applyPreset (0);
    std::vector<tavro::render::JobRequest> jobs;

    for (const auto& input : files.inputs)
    {
        tavro::render::JobRequest job;
        job.input = input;
        job.output = files.folder.getChildFile ("out").getChildFile (input.getFileName());
        settings.getStateInformation (job.settings);
        jobs.push_back (job);
    }

    const auto cpuBefore = processorSeconds (RUSAGE_SELF);

    for (auto _ : state)
    {
        std::atomic<size_t> next { 0 };
        std::atomic<int> failed { 0 };
        std::vector<std::thread> threads;

        for (int i = 0; i < state.range (0); ++i)
        {
            threads.emplace_back ([&]
                                  {
                                      tavro::render::JobReporter reporter ([&failed] (const juce::String& line)
                                                                           { failed += line.startsWith ("failed") ? 1 : 0; });

                                      for (auto index = next++; index < jobs.size(); index = next++)
                                          tavro::render::runJob (jobs[index], reporter); });
        }

        for (auto& thread : threads)
            thread.join();

        if (failed > 0)
            state.SkipWithError ("a file was not rendered");
    }

    setCounters (state, processorSeconds (RUSAGE_SELF) - cpuBefore);
}

void jobCounts (benchmark::internal::Benchmark* benchmark)
{
    const auto cores = tavro::render::availableCores();

    for (const auto jobs : { 1, 2, 4 })
        if (jobs < cores)
            benchmark->Arg (jobs);

    benchmark->Arg (cores);
}

BENCHMARK (renderSession)->Apply (jobCounts)->ArgName ("jobs")->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK (renderSessionInOneProcess)->Apply (jobCounts)->ArgName ("jobs")->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
} // namespace
