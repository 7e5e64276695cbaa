// Every file is rendered in a worker process of its own: a decoder that crashes or hangs takes
// down only its own file. The tests play the decoder's part with signals sent to the worker
// that has the file open (a crash: SIGSEGV or SIGFPE; a hang: SIGSTOP, after which the worker
// never speaks again), so they do not depend on a bug of some library version.
#include "RenderHarness.h"

#include <csignal>
#include <unistd.h>

using namespace render_test;

namespace
{

/** The process that has the file open among the children of a process, or 0. */
int workerReading (int parent, const juce::File& file)
{
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto pid = entry.getFile().getFileName().getIntValue();
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();

        // "pid (name) state ppid ...": the name may hold spaces, so read after its last ')'.
        if (pid <= 0 || stat.fromLastOccurrenceOf (")", false, false).trim().fromFirstOccurrenceOf (" ", false, false).getIntValue() != parent)
            continue;

        for (const auto& fd : juce::RangedDirectoryIterator (entry.getFile().getChildFile ("fd"), false, "*", juce::File::findFilesAndDirectories))
            if (fd.getFile().getLinkedTarget() == file)
                return pid;
    }

    return 0;
}

/** Waits until a worker of the program has the file open and returns it (0 after ten seconds). */
int waitForWorker (const RunningProgram& program, const juce::File& file)
{
    for (int i = 0; i < 1000; ++i)
    {
        if (const auto pid = workerReading (program.processId(), file))
            return pid;

        juce::Thread::sleep (10);
    }

    return 0;
}

/** Five minutes at 8 kHz, one sample per block: seconds of work, so that a worker can be
    caught while it renders. */
void writeLong (const juce::File& file) { writeAudio (file, makeConstant (1, 8000 * 300, 0.25f), 8000.0, FileKind::wav16); }

int entriesIn (const juce::File& folder) { return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"); }
} // namespace

TEST (RenderIsolation, ADecoderThatCrashesOrHangsFailsItsFileAndTheOthersFinish)
{
    ScratchFolder scratch;
    writeLong (scratch.file ("crashes.wav"));
    writeLong (scratch.file ("hangs.wav"));
    writeAudio (scratch.file ("a.wav"), makeSignal (2, 30000, 48000.0), 48000.0, FileKind::wav24);
    writeAudio (scratch.file ("b.flac"), makeSignal (1, 20000, 44100.0), 44100.0, FileKind::flac24);

    RunningProgram program ({ "--block", "1", "--jobs", "4", "--out-dir", "out", "crashes.wav", "hangs.wav", "a.wav", "b.flac" }, scratch.folder());
    const auto crashing = waitForWorker (program, scratch.file ("crashes.wav"));
    const auto hanging = waitForWorker (program, scratch.file ("hangs.wav"));
    ASSERT_GT (crashing, 0);
    ASSERT_GT (hanging, 0);
    kill (crashing, SIGSEGV);
    kill (hanging, SIGSTOP);

    const auto run = program.wait();
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (contains (run.err, "tavro-render: crashes.wav: the decoder crashed (signal 11)\n")) << run.err;
    EXPECT_TRUE (contains (run.err, "tavro-render: hangs.wav: gave up after ")) << run.err;
    EXPECT_TRUE (contains (run.err, " s (no progress for 10 s)\n")) << run.err;
    EXPECT_TRUE (contains (run.err, "tavro-render: 2 of 4 files could not be rendered (see above)")) << run.err;
    EXPECT_LT (run.seconds, 30.0);

    expectLinesStartWith (run.out, { "  failed   crashes.wav  the decoder crashed (signal 11)", "  failed   hangs.wav    gave up after ", "  done     a.wav",
                                     "  done     b.flac", "rendered 2 of 4 files" });

    // The finished files, each as a single run writes it, and no temporary of the others.
    EXPECT_EQ (entriesIn (scratch.file ("out")), 2);

    for (const auto* name : { "a.wav", "b.flac" })
    {
        const auto single = runRender ({ "--block", "1", name, "single.wav" }, scratch.folder());
        ASSERT_EQ (single.exitCode, 0) << single.err;
        EXPECT_TRUE (scratch.file ("out").getChildFile (juce::File (name).getFileNameWithoutExtension() + ".wav").hasIdenticalContentTo (scratch.file ("single.wav")));
        scratch.file ("single.wav").deleteFile();
    }
}

TEST (RenderIsolation, ASingleRunNamesTheFileWhoseDecoderCrashed)
{
    ScratchFolder scratch;
    writeLong (scratch.file ("long.wav"));
    const auto before = scratch.listing();

    RunningProgram program ({ "--block", "1", "--plot", "out.png", "long.wav", "out.wav" }, scratch.folder());
    const auto worker = waitForWorker (program, scratch.file ("long.wav"));
    ASSERT_GT (worker, 0);
    kill (worker, SIGFPE);

    const auto run = program.wait();
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_EQ (run.err, "tavro-render: long.wav: the decoder crashed (signal 8)\n");
    EXPECT_EQ (scratch.listing(), before) << "nothing written, no temporary left";
}

TEST (RenderIsolation, CtrlCAndTerminationEndEverythingWithinASecondAStuckWorkerIncluded)
{
    for (const auto signal : { SIGINT, SIGTERM })
    {
        SCOPED_TRACE (signal == SIGINT ? "Ctrl-C" : "SIGTERM");
        ScratchFolder scratch;
        writeLong (scratch.file ("one.wav"));
        writeLong (scratch.file ("two.wav"));
        const auto before = scratch.listing();

        RunningProgram program ({ "--block", "1", "--jobs", "2", "--out-dir", ".", "--format", "flac", "one.wav", "two.wav" }, scratch.folder());
        const auto stuck = waitForWorker (program, scratch.file ("one.wav"));
        ASSERT_GT (stuck, 0);
        ASSERT_GT (waitForWorker (program, scratch.file ("two.wav")), 0);
        kill (stuck, SIGSTOP);

        const auto signalled = juce::Time::getMillisecondCounterHiRes();
        program.signal (signal);
        const auto run = program.wait();
        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - signalled) / 1000.0;

        EXPECT_EQ (run.exitCode, 130);
        EXPECT_LT (seconds, 1.0);
        EXPECT_EQ (run.err, "tavro-render: interrupted: 0 of 2 files were finished, nothing was written for the others\n");
        EXPECT_EQ (scratch.listing(), before) << "no temporary left";
        EXPECT_NE (kill (stuck, 0), 0) << "the stuck worker is gone";
    }
}
