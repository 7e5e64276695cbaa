#pragma once

#include "RenderJob.h"

#include <functional>
#include <utility>
#include <vector>

namespace tavro::render
{
/** The cores this process may run on (its CPU affinity where the system has one): the number
    of files to render at once when the user does not say. */
int availableCores();

/** How one job ended. */
struct JobOutcome
{
    enum class State
    {
        waiting, // not started (the run was stopped first)
        done,    // its output written completely (not yet moved into place)
        failed,  // see message
        stopped  // ended by a stop request: its output is unfinished
    };

    State state = State::waiting;
    juce::String message; // why it failed
    juce::StringArray warnings;
    juce::int64 length = 0; // the frames of the input, once its worker has said
    juce::int64 frames = 0; // rendered so far
    double sampleRate = 0.0;
    int numChannels = 0;
    float outputPeak = 0.0f;
    double wallSeconds = 0.0;

    double audioSeconds() const { return sampleRate > 0.0 ? (double) frames / sampleRate : 0.0; }
};

/** Runs render jobs, each in a worker process of its own (this program in its worker mode), a
    number of them at once. A decoder that crashes, overflows its stack or loops for ever takes
    only its own worker down: the job fails with "the decoder crashed (signal N)", or "gave up
    after N s" when its worker goes silent for longer than its time budget allows, and the
    others go on. The budgets grow with the size of the input: a worker must report progress
    at least every 10 s plus 1 s per 10 MiB, and finish within 60 s plus 20 s per MiB plus a
    tenth of the audio's length. A stop request ends every worker at once, a stuck one
    included. Everything here runs on the calling thread; the workers' reports arrive through
    pipes. */
class JobPool
{
public:
    explicit JobPool (std::vector<JobRequest> jobs);
    ~JobPool();

    /** Runs every job, at most numJobs at once, and returns when all have ended. shouldStop is
        asked about ten times a second; once it answers true no job starts and the running
        ones are ended. whileWaiting, if given, is called about ten times a second. */
    void run (int numJobs, const std::function<bool()>& shouldStop, const std::function<void()>& whileWaiting = {});

    size_t size() const noexcept { return jobs.size(); }
    const JobOutcome& getOutcome (size_t index) const { return outcomes[index]; }

    /** Jobs that have ended so far (done, failed or stopped). */
    int jobsEnded() const noexcept { return ended; }

    /** Takes the indices of the jobs that ended since the last call, in the order they ended. */
    std::vector<size_t> takeNewlyEnded() { return std::exchange (newlyEnded, {}); }

    /** Audio rendered so far, summed over every job, in seconds. */
    double audioSecondsDone() const;

    /** The audio of every job, in seconds: the lengths the workers have reported, and for the
        jobs that have not reported one, their inputs' sizes at the rate of those that have. */
    double audioSecondsExpected() const;

private:
    struct Worker;

    void start (size_t index); // a job that cannot start ends at once, failed
    void stopAll();
    void finish (Worker& worker, JobOutcome::State forcedState = JobOutcome::State::waiting, const juce::String& forcedMessage = {});
    void readReports (Worker& worker);
    void handleReport (Worker& worker, const juce::String& line);

    std::vector<JobRequest> jobs;
    std::vector<JobOutcome> outcomes; // filled in by the workers' reports as they arrive
    std::vector<std::unique_ptr<Worker>> running;
    std::vector<size_t> newlyEnded;
    int ended = 0;
};
} // namespace tavro::render
