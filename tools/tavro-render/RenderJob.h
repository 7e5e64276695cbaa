#pragma once

#include "AudioFiles.h"
#include "Renderer.h"

#include <functional>

namespace tavro::render
{
/** Everything one render of one file needs, and nothing else: the job that a worker process
    runs. The outputs are the staged temporary files that the caller moves into place once the
    job has succeeded. */
struct JobRequest
{
    juce::File input;
    juce::File output;       // the staged audio file to write
    juce::File plot;         // the staged picture to draw, or none
    juce::String inputName;  // the input as the user named it: messages and the plot
    juce::String outputName; // the output's name, for the plot
    OutputEncoding encoding;
    HostSettings host;
    juce::MemoryBlock settings; // the processor's state, as getStateInformation writes it
    juce::String settingsName;  // the plot's title: "Drop Pump (edited)"
    int parentProcess = 0;      // the process that waits for the job

    juce::MemoryBlock toBytes() const;
    static bool fromBytes (const juce::MemoryBlock& bytes, JobRequest& request);
};

/** What a job tells the process that waits for it, one line at a time. Each line starts with
    its kind: "length FRAMES RATE CHANNELS" once the input is open, "progress FRAMES" now and
    then (also while nothing but the plot's trace moves, so that the job shows it is alive),
    "warning TEXT", and last "done FRAMES PEAK" or "failed TEXT". */
class JobReporter
{
public:
    explicit JobReporter (std::function<void (const juce::String&)> writeLineToUse);

    void length (juce::int64 frames, double sampleRate, int numChannels);
    void progress (juce::int64 framesDone); // sent at most ten times a second
    void alive();                           // the last progress again, at most once a second
    void warning (const juce::String& text);
    void done (juce::int64 frames, float outputPeak);
    void failed (const juce::String& text);

private:
    void send (const juce::String& line);

    std::function<void (const juce::String&)> writeLine;
    juce::int64 lastProgress = 0;
    juce::uint32 lastSent = 0;
};

/** Runs a job: opens the input, sets a processor up from the settings, renders into the output,
    checks that the output was written completely, and draws the plot if asked. Everything it
    finds is reported, the outcome last. */
void runJob (const JobRequest& request, JobReporter& reporter);

/** The hidden first argument that makes the program a worker (main.cpp). */
inline constexpr const char* workerArgument = "--render-worker";

/** The worker's side of a job, for the program's hidden worker mode: reads the job from its
    argument (JobRequest::toBytes in base 64), runs it, reports on standard output, and returns the
    process's exit code. The worker
    ends with the process that started it, stops for no signal of the user's (that process
    ends it), is held to the memory any input may take, and lets a write past a file-size limit
    fail instead of ending it. */
int runJobWorker (const char* job);
} // namespace tavro::render
