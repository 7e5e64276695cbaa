#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include "support/Processor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

class TavroProcessor;

namespace render_test
{
/** Whether a program's output holds a piece of text. */
inline bool contains (const std::string& text, const std::string& part) { return text.find (part) != std::string::npos; }

/** What one run of the program did. */
struct ProgramRun
{
    int exitCode = -1;
    std::string out;        // standard output
    std::string err;        // standard error
    double seconds = 0.0;   // from start to end
    long peakKilobytes = 0; // the largest resident size of the program or any process it started
};

/** The built tavro-render, from the TAVRO_RENDER environment variable that CTest sets. */
std::string programPath();

/** tavro-render started in a folder, its output streams redirected to files (so neither is a
    terminal) and its standard input empty. A wrapper, if given, is the start of a command that
    runs the program (prlimit and its options, for example). */
class RunningProgram
{
public:
    RunningProgram (const std::vector<std::string>& arguments, const juce::File& folder, const std::vector<std::string>& wrapper = {});
    ~RunningProgram();

    /** Sends the process a signal (SIGINT for Ctrl-C). */
    void signal (int signalNumber);

    /** Waits for the process to end and collects what it did. A process still running after
        the limit is killed, with everything it started, and fails the test. */
    ProgramRun wait (double limitSeconds = 120.0);

    /** The process's ID while it runs. */
    int processId() const noexcept { return pid; }

private:
    int pid = -1;
    double startedAt = 0.0;
    juce::File outFile, errFile;
};

/** Runs tavro-render with the arguments in the folder and waits for it. */
ProgramRun runRender (const std::vector<std::string>& arguments, const juce::File& folder, double limitSeconds = 120.0);

/** What a terminal showed while tavro-render ran on it, and how the program ended. */
struct TerminalRun
{
    std::string screen;
    juce::uint32 exitCode = 255;
};

/** Runs tavro-render in the folder under a terminal (script(1) gives it one), so that it draws
    its progress; arguments is the command line's text after the program's name. */
TerminalRun runRenderOnTerminal (const std::string& arguments, const juce::File& folder);

/** A fresh, empty folder for one test, removed with everything in it afterwards. */
class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();

    const juce::File& folder() const noexcept { return root; }
    juce::File file (const juce::String& name) const { return root.getChildFile (name); }
    std::string path (const juce::String& name) const { return file (name).getFullPathName().toStdString(); }

    /** Every file and folder inside, hidden ones included, sorted: shows what a run left. */
    juce::StringArray listing() const;

private:
    juce::File root;
};

/** Audio as the tests keep it. */
struct Audio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    unsigned int bitsPerSample = 0;
    bool floatingPoint = false;
};

/** A test signal: tones and a little seeded noise, different on each channel, peaking below 0.8. */
juce::AudioBuffer<float> makeSignal (int numChannels, int numSamples, double sampleRate);

/** A constant signal. */
juce::AudioBuffer<float> makeConstant (int numChannels, int numSamples, float value);

enum class FileKind
{
    wav16,
    wav24,
    wavFloat,
    aiff24,
    flac24,
    oggVorbis
};

/** Writes the buffer with JUCE's own writer for the kind. */
void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate, FileKind kind);

/** Reads a whole file with JUCE's readers; fails the test if it cannot. */
Audio readAudio (const juce::File& file);

/** The transport of the reference: playing from startBeats at a steady tempo. */
struct Transport
{
    double bpm = 120.0;
    double startBeats = 0.0;
    int blockSize = 512;
};

/** What TavroProcessor makes of the input when a host plays it from the start with the given
    transport, after configure has set the processor up. */
juce::AudioBuffer<float> processDirectly (const juce::AudioBuffer<float>& input, double sampleRate,
                                          const std::function<void (TavroProcessor&)>& configure, const Transport& transport);

/** Sets one parameter in its own units, as a host's control would. */
using test_support::setPlain;

/** The largest difference between two buffers of the same shape (fails the test otherwise). */
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);

/** The first line of a text. */
std::string firstLine (const std::string& text);

/** The lines of a text, without their line ends. */
std::vector<std::string> lines (const std::string& text);

/** Checks that a text has one line for each start given, each beginning with its start. */
void expectLinesStartWith (const std::string& text, const std::vector<std::string>& starts);
} // namespace render_test
