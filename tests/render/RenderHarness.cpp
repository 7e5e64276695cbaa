/*
 * Gives the render tests their shared tools. It starts tavro-render as a child whose output goes
 * to temporary files, or runs it on a pseudo-terminal through script. It makes scratch folders,
 * writes and reads test audio, runs the plug-in's processor directly as a reference, and compares
 * buffers and output lines. The program's path comes from the TAVRO_RENDER environment variable.
 * Constructing a RunningProgram starts it, and wait() collects its exit code, time, peak memory
 * and both output streams. Problems are reported as gtest failures instead of being thrown.
 */
#include "RenderHarness.h"

#include "Plugin.h"

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawn, so the child gets the test's environment, TAVRO_RENDER included.
extern char** environ;

namespace render_test
{
namespace
{
    std::string readWholeFile (const juce::File& file)
    {
        return file.loadFileAsString().toStdString();
    }
} // namespace

// Returns an empty string when the variable is unset, and each caller checks for that.
std::string programPath()
{
    const char* path = std::getenv ("TAVRO_RENDER");
    return path != nullptr ? path : "";
}

// The two temporary files exist before the spawn so the child can open them for writing. When the
// program path is missing, a failure is added and nothing is started.
RunningProgram::RunningProgram (const std::vector<std::string>& arguments, const juce::File& folder, const std::vector<std::string>& wrapper)
    : outFile (juce::File::createTempFile (".out"))
    , errFile (juce::File::createTempFile (".err"))
{
    const auto program = programPath();

    if (program.empty())
    {
        ADD_FAILURE() << "TAVRO_RENDER is not set: run the tests through ctest";
        return;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // Standard input is /dev/null, so a program that reads it sees end of file at once. Standard
    // output and error go to files, not a terminal, which the reporting test relies on for "no
    // progress bar".
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 1, outFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen (&actions, 2, errFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    // A process group of its own, so that a hung run can be ended with everything it started.
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the group ID equal to the child's process ID, which is what kill (-pid, ...)
    // in wait() needs.
    posix_spawnattr_setpgroup (&attributes, 0);

    // The program resolves relative paths against its working folder: the shell moves into the
    // test's folder and then becomes the program, keeping the process ID.
    std::vector<std::string> words { "/bin/sh", "-c", "cd \"$1\" && shift && exec \"$@\"", "sh", folder.getFullPathName().toStdString() };
    words.insert (words.end(), wrapper.begin(), wrapper.end());
    words.push_back (program);
    words.insert (words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;

    // These pointers point into words, which stays alive until posix_spawn has returned.
    for (auto& word : words)
        argv.push_back (word.data());

    argv.push_back (nullptr);

    pid_t spawned = 0;
    // Taken before the spawn. Both the time limit in wait() and the reported seconds count from
    // here.
    startedAt = juce::Time::getMillisecondCounterHiRes();

    if (posix_spawn (&spawned, "/bin/sh", &actions, &attributes, argv.data(), environ) == 0)
        pid = spawned;
    else
        ADD_FAILURE() << "could not start " << program;

    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);
}

// Waits first, so a run whose result was never collected does not outlive the object. The output
// files are then deleted, so their text is only available through wait()'s result.
RunningProgram::~RunningProgram()
{
    if (pid > 0)
        wait();

    outFile.deleteFile();
    errFile.deleteFile();
}

// Only the process itself is signalled, not its group. Because of the exec, that is the wrapper or
// the program.
void RunningProgram::signal (int signalNumber)
{
    if (pid > 0)
        kill (pid, signalNumber);
}

// Polls every 2 ms. Past the limit it kills the whole process group and reaps the program.
// Afterwards pid is -1, so a second call returns an empty ProgramRun and the destructor does not
// wait again.
ProgramRun RunningProgram::wait (double limitSeconds)
{
    ProgramRun run;

    if (pid <= 0)
        return run;

    // wait4's figures cover the program and every process it started and waited for.
    int status = 0;
    rusage usage {};

    while (wait4 (pid, &status, WNOHANG, &usage) == 0)
    {
        if (juce::Time::getMillisecondCounterHiRes() - startedAt > limitSeconds * 1000.0)
        {
            ADD_FAILURE() << "tavro-render still ran after " << limitSeconds << " s: killed";
            kill (-pid, SIGKILL); // its own process group: the program and what it started
            wait4 (pid, &status, 0, &usage);
            break;
        }

        juce::Thread::sleep (2);
    }

    pid = -1;
    run.seconds = (juce::Time::getMillisecondCounterHiRes() - startedAt) / 1000.0;
    // ru_maxrss is counted in kilobytes on Linux.
    run.peakKilobytes = usage.ru_maxrss;

    // A death by signal is reported the way shells do it, as 128 plus the signal: SIGKILL gives
    // 137 and SIGINT 130.
    run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    run.out = readWholeFile (outFile);
    run.err = readWholeFile (errFile);
    return run;
}

ProgramRun runRender (const std::vector<std::string>& arguments, const juce::File& folder, double limitSeconds)
{
    // The temporary RunningProgram is destroyed after wait() has set pid to -1, so its destructor
    // only removes the files.
    return RunningProgram (arguments, folder).wait (limitSeconds);
}

TerminalRun runRenderOnTerminal (const std::string& arguments, const juce::File& folder)
{
    TerminalRun run;
    juce::ChildProcess terminal;
    // The folder and the program are single-quoted. The arguments are pasted in unquoted, so the
    // shell splits them at spaces.
    const auto command = "cd '" + folder.getFullPathName().toStdString() + "' && '" + programPath() + "' " + arguments;

    // -q suppresses script's own messages, -e passes on the child's exit code, -f flushes as
    // output arrives, and /dev/null discards the typescript.
    if (! terminal.start (juce::StringArray { "script", "-qefc", command.c_str(), "/dev/null" }))
    {
        ADD_FAILURE() << "script(1) could not be started";
        return run;
    }

    // Everything written on the pseudo-terminal, progress bar included, arrives here as one
    // string.
    run.screen = terminal.readAllProcessOutput().toStdString();

    // The exit code is only known once the child has ended: JUCE answers 0 while it is exiting.
    if (terminal.waitForProcessToFinish (60000))
        run.exitCode = terminal.getExitCode();
    else
        ADD_FAILURE() << "tavro-render did not end on the terminal within a minute";

    return run;
}

ScratchFolder::ScratchFolder()
    // Named by process and at random: CTest runs several test processes at once.
    : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                .getChildFile ("tavro-render-test-" + juce::String (getpid()) + "-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())))
{
    EXPECT_TRUE (root.createDirectory());
}

// Removes the folder with everything left in it.
ScratchFolder::~ScratchFolder() { root.deleteRecursively(); }

juce::StringArray ScratchFolder::listing() const
{
    juce::StringArray names;

    // The walk is recursive and includes folders, each given by its path relative to the root.
    for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getRelativePathFrom (root));

    // The sort is case-sensitive, so comparisons against a fixed list are exact.
    names.sort (false);
    return names;
}

juce::AudioBuffer<float> makeSignal (int numChannels, int numSamples, double sampleRate)
{
    juce::AudioBuffer<float> signal (numChannels, numSamples);
    // The fixed seed makes every call with the same arguments return the same samples.
    juce::Random noise (1234);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        // Channel 0 mixes 220 Hz and 3300 Hz. Every other channel mixes 330 Hz and 1870 Hz, with
        // the low tone shifted by the channel number in radians. The peak stays within 0.4 + 0.2 +
        // 0.1 = 0.7.
        const double low = channel == 0 ? 220.0 : 330.0;
        const double high = channel == 0 ? 3300.0 : 1870.0;

        for (int n = 0; n < numSamples; ++n)
        {
            const auto t = n / sampleRate;
            const auto value = 0.4 * std::sin (juce::MathConstants<double>::twoPi * low * t + channel)
                               + 0.2 * std::sin (juce::MathConstants<double>::twoPi * high * t)
                               + 0.1 * (noise.nextDouble() * 2.0 - 1.0);
            signal.setSample (channel, n, (float) value);
        }
    }

    return signal;
}

// Every sample of every channel equals value, a constant level.
juce::AudioBuffer<float> makeConstant (int numChannels, int numSamples, float value)
{
    juce::AudioBuffer<float> signal (numChannels, numSamples);

    for (int channel = 0; channel < numChannels; ++channel)
        juce::FloatVectorOperations::fill (signal.getWritePointer (channel), value, numSamples);

    return signal;
}

void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate, FileKind kind)
{
    std::unique_ptr<juce::AudioFormat> format;
    // 24 bits unless the kind says otherwise. quality is a format quality index that only the Ogg
    // Vorbis case sets.
    int bits = 24;
    int quality = 0;

    switch (kind)
    {
        case FileKind::wav16:
            format = std::make_unique<juce::WavAudioFormat>();
            bits = 16;
            break;
        case FileKind::wav24:
            format = std::make_unique<juce::WavAudioFormat>();
            break;
        case FileKind::wavFloat:
            format = std::make_unique<juce::WavAudioFormat>();
            bits = 32;
            break;
        case FileKind::aiff24:
            format = std::make_unique<juce::AiffAudioFormat>();
            break;
        case FileKind::flac24:
            format = std::make_unique<juce::FlacAudioFormat>();
            break;
        case FileKind::oggVorbis:
            format = std::make_unique<juce::OggVorbisAudioFormat>();
            bits = 16;
            quality = 6;
            break;
    }

    // JUCE's FileOutputStream appends to an existing file, so any old file is removed first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk());
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), sampleRate, (unsigned int) samples.getNumChannels(),
                                                                              bits, {}, quality));
    ASSERT_NE (writer, nullptr) << file.getFileName();
    // Once the writer exists it owns the stream. If the assertion above returns early, the
    // unique_ptr still deletes the stream.
    stream.release();
    // The writer is destroyed on return, which finishes the file and closes the stream.
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()));
}

Audio readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    Audio audio;

    if (reader == nullptr)
    {
        ADD_FAILURE() << "cannot read " << file.getFullPathName();
        return audio;
    }

    audio.sampleRate = reader->sampleRate;
    audio.bitsPerSample = reader->bitsPerSample;
    audio.floatingPoint = reader->usesFloatingPointData;
    // The length is cast to int, which bounds the files this can read.
    audio.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio.samples, 0, (int) reader->lengthInSamples, 0, true, true);
    return audio;
}

juce::AudioBuffer<float> processDirectly (const juce::AudioBuffer<float>& input, double sampleRate,
                                          const std::function<void (TavroProcessor&)>& configure, const Transport& transport)
{
    TavroProcessor processor;

    if (configure)
        configure (processor);

    // One channel gets a mono layout and anything else a stereo one.
    const auto set = input.getNumChannels() == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    EXPECT_TRUE (processor.setBusesLayout (layout));

    // A play head of the test's own: a host that plays from startBeats at a steady tempo.
    test_support::FakePlayHead playHead;
    playHead.bpm = transport.bpm;
    processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (sampleRate, transport.blockSize);
    processor.prepareToPlay (sampleRate, transport.blockSize);

    // output starts as a copy of the input. Each block is a view into output's memory, so
    // processBlock works on it in place.
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;

    for (int start = 0; start < output.getNumSamples(); start += transport.blockSize)
    {
        const auto length = juce::jmin (transport.blockSize, output.getNumSamples() - start);
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, length);
        // The play head is at startBeats plus the block's start in beats. For example, at 48 kHz
        // and 128 BPM, the block at sample 22500 (0.46875 s) starts one beat in.
        playHead.ppq = transport.startBeats + (double) start / sampleRate * transport.bpm / 60.0;
        processor.processBlock (block, midi);
    }

    // Cleared before the play head on the stack goes out of scope.
    processor.setPlayHead (nullptr);
    return output;
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    EXPECT_EQ (a.getNumChannels(), b.getNumChannels());
    EXPECT_EQ (a.getNumSamples(), b.getNumSamples());

    // A shape mismatch returns infinity, so any tolerance check on the result fails as well.
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return std::numeric_limits<float>::infinity();

    float largest = 0.0f;

    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int n = 0; n < a.getNumSamples(); ++n)
            largest = juce::jmax (largest, std::abs (a.getSample (channel, n) - b.getSample (channel, n)));

    return largest;
}

// Returns the whole text when it has no newline.
std::string firstLine (const std::string& text)
{
    return text.substr (0, text.find ('\n'));
}

// A trailing newline adds no empty last line, an empty line in the middle is kept ("a\n\nb" gives
// "a", "", "b"), and empty text gives no lines.
std::vector<std::string> lines (const std::string& text)
{
    std::vector<std::string> result;
    size_t start = 0;

    while (start < text.size())
    {
        const auto end = text.find ('\n', start);
        result.push_back (text.substr (start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }

    return result;
}
void expectLinesStartWith (const std::string& text, const std::vector<std::string>& starts)
{
    const auto found = lines (text);
    // Stops at a count mismatch, because indexing by the starts would then run past the found
    // lines.
    ASSERT_EQ (found.size(), starts.size()) << text;

    for (size_t i = 0; i < starts.size(); ++i)
        EXPECT_EQ (found[i].rfind (starts[i], 0), 0u) << found[i];
}
} // namespace render_test
