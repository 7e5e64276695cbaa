/*
 * Runs each JobRequest in its own worker process, keeping at most a given number alive at once.
 * Each worker is this same executable, started with workerArgument and the request as Base64 text.
 * Workers report on their standard output in lines: run polls the pipes, handleReport folds each
 * line into that job's JobOutcome, and finish reaps the process and settles its state. outcomes is
 * indexed like jobs, and each ended job's index is appended to newlyEnded. A worker that goes
 * quiet or overruns a budget based on its input size is killed.
 */
#include "JobPool.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <sched.h>

extern char** environ;

namespace tavro::render
{
namespace
{
    double now() { return juce::Time::getMillisecondCounterHiRes() / 1000.0; }

    /** The time budgets of a job whose input has the given size, and (once its worker has said)
        the given length of audio: a render runs at some hundred times real time, so a tenth
        of real time is far past any that is still working. */
    double silenceLimitSeconds (juce::int64 inputBytes) { return 10.0 + (double) inputBytes / (10.0 * 1024.0 * 1024.0); }
    // For a 50 MB input the silence limit is 15 s. With 300 s of audio the total limit is 60 +
    // 1000 + 30 = 1090 s.
    double totalLimitSeconds (juce::int64 inputBytes, double audioSeconds) { return 60.0 + 20.0 * (double) inputBytes / (1024.0 * 1024.0) + audioSeconds / 10.0; }
} // namespace

int availableCores()
{
    cpu_set_t cores;

    // The affinity mask counts only the cores this process may use. hardware_concurrency can
    // return 0, hence the floor of 1.
    if (sched_getaffinity (0, sizeof (cores), &cores) == 0)
        return juce::jmax (1, CPU_COUNT (&cores));

    return juce::jmax (1, (int) std::thread::hardware_concurrency());
}

//==============================================================================
struct JobPool::Worker
{
    size_t index = 0;
    pid_t pid = -1;
    int reports = -1;    // the read end of the worker's standard output
    std::string pending; // the bytes of a report not yet ended, decoded only as a whole line
    double startedAt = 0.0, lastHeard = 0.0;
    juce::int64 inputBytes = 0;
    // Set by a done or failed report; finish treats an exit without one as a failure.
    bool resultReceived = false;

    ~Worker()
    {
        if (reports >= 0)
            close (reports);
    }
};

JobPool::JobPool (std::vector<JobRequest> jobsToRun)
    : jobs (std::move (jobsToRun))
    , outcomes (jobs.size())
{
}

JobPool::~JobPool() { stopAll(); }

void JobPool::stopAll()
{
    for (auto& worker : running)
        finish (*worker, JobOutcome::State::stopped);

    running.clear();
}

double JobPool::audioSecondsDone() const
{
    double seconds = 0.0;

    for (const auto& outcome : outcomes)
        seconds += outcome.audioSeconds();

    return seconds;
}

double JobPool::audioSecondsExpected() const
{
    double known = 0.0, knownBytes = 0.0, unknownBytes = 0.0;

    // Jobs that have reported a length count exactly. Waiting jobs are estimated from their size
    // at the seconds per byte seen so far: 120 s known from 20 MB, plus 10 MB waiting, gives 180
    // s. Until some length is known, they count as 0.
    for (size_t i = 0; i < jobs.size(); ++i)
    {
        const auto bytes = (double) jobs[i].input.getSize();

        if (outcomes[i].sampleRate > 0.0)
        {
            known += (double) outcomes[i].length / outcomes[i].sampleRate;
            knownBytes += bytes;
        }
        else if (outcomes[i].state == JobOutcome::State::waiting)
        {
            unknownBytes += bytes;
        }
    }

    return known + (knownBytes > 0.0 ? unknownBytes * known / knownBytes : 0.0);
}

//==============================================================================
void JobPool::start (size_t index)
{
    auto worker = std::make_unique<Worker>();
    worker->index = index;
    worker->inputBytes = jobs[index].input.getSize();
    worker->startedAt = worker->lastHeard = now();

    // A job that cannot start ends at once as failed, without ever entering running.
    const auto cannotStart = [this, index] (int error)
    {
        outcomes[index].state = JobOutcome::State::failed;
        outcomes[index].message = "cannot start a worker: " + juce::String (std::strerror (error));
        newlyEnded.push_back (index);
        ++ended;
    };

    int reports[2] = { -1, -1 };

    // Both ends are close-on-exec, so later workers inherit no earlier pipe, and each pipe reaches
    // end of file as soon as its own worker exits. dup2 gives the worker's standard output a copy
    // without that flag.
    if (pipe2 (reports, O_CLOEXEC) != 0)
        return cannotStart (errno);

    // The job goes as the worker's argument: a few kilobytes, far below the system's limit.
    auto request = jobs[index];
    request.parentProcess = (int) getpid();
    auto job = request.toBytes().toBase64Encoding().toStdString();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2 (&actions, reports[1], STDOUT_FILENO);

    // posix_spawn takes the arguments as char* but never writes to them.
    char* arguments[] = { const_cast<char*> ("tavro-render"), const_cast<char*> (workerArgument), job.data(), nullptr };

    // /proc/self/exe starts this same program. posix_spawn returns its error number instead of
    // setting errno.
    const auto spawned = posix_spawn (&worker->pid, "/proc/self/exe", &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy (&actions);
    close (reports[1]);

    if (spawned != 0)
    {
        close (reports[0]);
        return cannotStart (spawned);
    }

    // Non-blocking, so readReports can drain whatever has arrived and stop at EAGAIN.
    fcntl (reports[0], F_SETFL, fcntl (reports[0], F_GETFL) | O_NONBLOCK);
    worker->reports = reports[0];
    running.push_back (std::move (worker));
}

void JobPool::handleReport (Worker& worker, const juce::String& line)
{
    // A report is a keyword followed by space-separated words; for example, 'length 480000 48000
    // 2' is 10 s of stereo at 48 kHz. Unknown keywords and wrong word counts are ignored but still
    // count as a sign of life.
    const auto kind = line.upToFirstOccurrenceOf (" ", false, false);
    const auto rest = line.fromFirstOccurrenceOf (" ", false, false);
    const auto words = juce::StringArray::fromTokens (rest, " ", {});
    auto& outcome = outcomes[worker.index];
    worker.lastHeard = now();

    if (kind == "length" && words.size() == 3)
    {
        outcome.length = words[0].getLargeIntValue();
        outcome.sampleRate = words[1].getDoubleValue();
        outcome.numChannels = words[2].getIntValue();
    }
    else if (kind == "progress")
    {
        outcome.frames = rest.getLargeIntValue();
    }
    else if (kind == "warning")
    {
        outcome.warnings.add (rest);
    }
    else if (kind == "done" && words.size() == 2)
    {
        worker.resultReceived = true;
        outcome.state = JobOutcome::State::done;
        outcome.frames = outcome.length = words[0].getLargeIntValue();
        outcome.outputPeak = words[1].getFloatValue();
    }
    else if (kind == "failed")
    {
        worker.resultReceived = true;
        outcome.state = JobOutcome::State::failed;
        outcome.message = rest;
    }
}

void JobPool::readReports (Worker& worker)
{
    char buffer[4096];

    for (;;)
    {
        const auto got = read (worker.reports, buffer, sizeof (buffer));

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return; // all read for now

        // End of file, or a read error other than the ones above, ends the worker.
        if (got <= 0)
        {
            finish (worker); // the worker closed its end: it has exited or is exiting
            return;
        }

        // A read may end inside a character of a name in a message: lines are decoded whole.
        worker.pending.append (buffer, (size_t) got);

        // Any bytes after the last newline stay in pending for the next read.
        for (auto end = worker.pending.find ('\n'); end != std::string::npos; end = worker.pending.find ('\n'))
        {
            handleReport (worker, juce::String::fromUTF8 (worker.pending.data(), (int) end));
            worker.pending.erase (0, end + 1);
        }
    }
}

void JobPool::finish (Worker& worker, JobOutcome::State forcedState, const juce::String& forcedMessage)
{
    // A forcedState of waiting means the worker ended by itself. Any other state kills it first,
    // so waitpid cannot hang.
    if (forcedState != JobOutcome::State::waiting)
        kill (worker.pid, SIGKILL);

    int status = 0;

    while (waitpid (worker.pid, &status, 0) < 0 && errno == EINTR)
    {
    }

    auto& outcome = outcomes[worker.index];
    outcome.wallSeconds = now() - worker.startedAt;

    if (forcedState != JobOutcome::State::waiting)
    {
        outcome.state = forcedState;
        outcome.message = forcedMessage;
    }
    else if (WIFSIGNALED (status))
    {
        outcome.state = JobOutcome::State::failed;
        outcome.message = "the decoder crashed (signal " + juce::String (WTERMSIG (status)) + ")";
    }
    else if (! worker.resultReceived || WEXITSTATUS (status) != 0)
    {
        // A clean exit keeps the state the reports set. A missing result or a non-zero exit
        // becomes failed, even after a done report.
        outcome.state = JobOutcome::State::failed;
        outcome.message = "the render ended without a result (exit status " + juce::String (WEXITSTATUS (status)) + ")";
    }

    newlyEnded.push_back (worker.index);
    ++ended;
    // A pid of -1 marks the worker for removeFinished; it stays in running until then.
    worker.pid = -1;
}

void JobPool::run (int numJobs, const std::function<bool()>& shouldStop, const std::function<void()>& whileWaiting)
{
    const auto atOnce = (size_t) juce::jmax (1, numJobs);
    size_t next = 0;
    double lastShown = 0.0;

    // Writing to a reader that has gone (of the console's output) fails instead of ending the run.
    std::signal (SIGPIPE, SIG_IGN);

    // Workers are erased only here, never inside the loops that walk running or index it through
    // watched.
    const auto removeFinished = [this]
    {
        running.erase (std::remove_if (running.begin(), running.end(), [] (const auto& worker)
                                       { return worker->pid < 0; }),
                       running.end());
    };

    while (next < jobs.size() || ! running.empty())
    {
        if (shouldStop && shouldStop())
        {
            stopAll();
            break;
        }

        while (running.size() < atOnce && next < jobs.size())
            start (next++);

        std::vector<pollfd> watched;

        for (const auto& worker : running)
            watched.push_back ({ worker->reports, POLLIN, 0 });

        // watched mirrors running in order, so watched[i] names running[i]. POLLHUP is included so
        // that a closed pipe is read to end of file and reaped. The 100 ms timeout keeps stop
        // checks, limits and progress going while workers are silent.
        if (! watched.empty() && poll (watched.data(), (nfds_t) watched.size(), 100) > 0)
            for (size_t i = 0; i < watched.size(); ++i)
                if ((watched[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                    readReports (*running[i]);

        // Reaped workers are removed before the time checks, so those checks see only live
        // workers.
        removeFinished();

        for (auto& worker : running)
        {
            const auto elapsed = now() - worker->startedAt;
            const auto silenceLimit = silenceLimitSeconds (worker->inputBytes);
            const bool silent = now() - worker->lastHeard > silenceLimit;

            const auto& outcome = outcomes[worker->index];
            const auto audioSeconds = outcome.sampleRate > 0.0 ? (double) outcome.length / outcome.sampleRate : 0.0;

            if (silent || elapsed > totalLimitSeconds (worker->inputBytes, audioSeconds))
                finish (*worker, JobOutcome::State::failed,
                        "gave up after " + juce::String (juce::roundToInt (elapsed)) + " s"
                            + (silent ? " (no progress for " + juce::String (juce::roundToInt (silenceLimit)) + " s)" : juce::String()));
        }

        removeFinished();

        // The progress callback runs at most every 0.1 s, and once more after the loop so the
        // final state is shown.
        if (whileWaiting && now() - lastShown >= 0.1)
        {
            lastShown = now();
            whileWaiting();
        }
    }

    if (whileWaiting)
        whileWaiting();
}
} // namespace tavro::render
