/*
 * Drives tavro-render with bad inputs, bad options and unusable outputs and checks that each run
 * is refused before it changes anything. RefusalFixture puts a stereo in.wav and an old.wav
 * holding "keep me" into a scratch folder. expectRefused runs the program there and compares the
 * folder's listing, the input's size and the old file's text before and after, besides the exit
 * code, a single "tavro-render: " line on standard error and an empty standard output. Unusable
 * inputs and presets exit with code 1, usage and output problems with code 2. An interrupted
 * render exits with 130 and leaves the folder as it was. POSIX calls make the FIFOs, sockets and
 * links that stand in the program's way.
 */
#include "RenderHarness.h"

#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace render_test;

namespace
{
/** A folder holding a short stereo input, in.wav, and an existing file, old.wav, whose content
    must survive every refused run. */
struct RefusalFixture : public ::testing::Test
{
    void SetUp() override
    {
        // 20000 stereo frames at 48 kHz is under half a second, so refusals and the ones that
        // would render stay quick.
        writeAudio (scratch.file ("in.wav"), makeSignal (2, 20000, 48000.0), 48000.0, FileKind::wav24);
        ASSERT_TRUE (scratch.file ("old.wav").replaceWithText ("keep me"));
    }

    /** Runs the program and checks that it failed cleanly: the exit code, one line on standard
        error that says what went wrong, nothing on standard output, and the folder exactly as
        before (no output, no temporary file, no changed file). */
    void expectRefused (const std::vector<std::string>& arguments, int exitCode, const std::string& message)
    {
        std::string described;

        // Each argument is quoted in the trace, so an empty argument shows as '' and arguments
        // with spaces stay readable.
        for (const auto& argument : arguments)
            described += "'" + argument + "' ";

        SCOPED_TRACE (described);
        // The listing, the input's size and the old file's text are taken before the run, so after
        // it any created, removed or changed file is caught.
        const auto before = scratch.listing();
        const auto inputBefore = scratch.file ("in.wav").getSize();
        const auto run = runRender (arguments, scratch.folder());

        EXPECT_EQ (run.exitCode, exitCode);
        // A refusal must come before any audio work; ten seconds leaves room for a slow machine.
        EXPECT_LT (run.seconds, 10.0) << "refused at once";
        EXPECT_NE (run.err.find (message), std::string::npos) << "stderr: " << run.err;
        // rfind from position 0 only matches at the start, so the single line must begin with the
        // program's name.
        EXPECT_EQ (run.err.rfind ("tavro-render: ", 0), 0u) << run.err;
        // The first newline must be the last character: exactly one line, ended by a newline.
        EXPECT_EQ (run.err.find ('\n'), run.err.size() - 1) << "one line: " << run.err;
        EXPECT_TRUE (run.out.empty()) << run.out;
        EXPECT_EQ (scratch.listing(), before);
        EXPECT_EQ (scratch.file ("in.wav").getSize(), inputBefore);
        EXPECT_EQ (scratch.file ("old.wav").loadFileAsString(), "keep me");
    }

    ScratchFolder scratch;
};
} // namespace

TEST_F (RefusalFixture, UnusableInputsAreRefusedWithExitCodeOne)
{
    // The text starts with "RIFF" but goes on as plain words.
    ASSERT_TRUE (scratch.file ("text.wav").replaceWithText ("RIFF? no, just words"));
    ASSERT_TRUE (scratch.file ("sub").createDirectory());
    writeAudio (scratch.file ("three.wav"), makeSignal (3, 1000, 48000.0), 48000.0, FileKind::wav16);
    writeAudio (scratch.file ("six.flac"), makeSignal (6, 1000, 48000.0), 48000.0, FileKind::flac24);
    ASSERT_TRUE (scratch.file ("broken.tavro").replaceWithText ("<TAVRO_STATE/>"));
    // A WAV file with zero frames: well formed, but it holds no audio.
    writeAudio (scratch.file ("empty.wav"), makeSignal (2, 0, 48000.0), 48000.0, FileKind::wav24);

    expectRefused ({ "nothing.wav", "out.wav" }, 1, "no such file");
    expectRefused ({ "empty.wav", "out.wav" }, 1, "empty.wav' holds no audio");
    expectRefused ({ "text.wav", "out.wav" }, 1, "not a WAV, AIFF, FLAC or Ogg Vorbis file");
    expectRefused ({ "sub", "out.wav" }, 1, "it is a folder");
    expectRefused ({ "three.wav", "out.wav" }, 1, "has 3 channels: TAVRO processes mono or stereo only");
    expectRefused ({ "six.flac", "out.flac" }, 1, "has 6 channels: TAVRO processes mono or stereo only");
    expectRefused ({ "--state", "missing.tavro", "in.wav", "out.wav" }, 1, "missing.tavro': no such file");
    expectRefused ({ "--state", "broken.tavro", "in.wav", "out.wav" }, 1, "is not a TAVRO preset file");
    // A real audio file given as the preset must be refused as not a preset rather than read.
    expectRefused ({ "--state", "in.wav", "in.wav", "out.wav" }, 1, "is not a TAVRO preset file");
}

TEST_F (RefusalFixture, OnlyRegularFilesAreReadOrReplaced)
{
    // A FIFO, a device and a socket, as inputs, as a preset and as outputs with --overwrite: each
    // is refused at once, never waited on nor replaced by a file.
    ASSERT_EQ (mkfifo (scratch.path ("fifo.wav").c_str(), 0600), 0);
    ASSERT_EQ (mkfifo (scratch.path ("fifo.tavro").c_str(), 0600), 0);
    // A symbolic link to /dev/null makes a device reachable under a .wav name inside the folder.
    ASSERT_EQ (symlink ("/dev/null", scratch.path ("null.wav").c_str()), 0);

    const auto socketPath = scratch.path ("socket.wav");
    const auto listening = socket (AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The path must fit in sun_path with its terminating zero before strcpy copies it.
    ASSERT_LT (socketPath.size(), sizeof (address.sun_path));
    std::strcpy (address.sun_path, socketPath.c_str());
    // Binding the Unix domain socket creates socket.wav in the scratch folder as a socket file.
    ASSERT_EQ (bind (listening, reinterpret_cast<const sockaddr*> (&address), sizeof (address)), 0);

    expectRefused ({ "fifo.wav", "out.wav" }, 1, "fifo.wav': it is a FIFO, not a regular file");
    expectRefused ({ "null.wav", "out.wav" }, 1, "null.wav': it is a device, not a regular file");
    expectRefused ({ "socket.wav", "out.wav" }, 1, "socket.wav': it is a socket, not a regular file");
    expectRefused ({ "--state", "fifo.tavro", "in.wav", "out.wav" }, 1, "fifo.tavro': it is a FIFO, not a regular file");

    for (const auto* output : { "fifo.wav", "null.wav", "socket.wav" })
        expectRefused ({ "--overwrite", "in.wav", output }, 2, std::string (output) + "': it is not a regular file");

    // The socket stays bound until after the last run, so socket.wav exists through all the
    // checks.
    close (listening);
}

TEST_F (RefusalFixture, InputIsNeverOverwrittenByAnyPath)
{
    ASSERT_TRUE (scratch.file ("sub").createDirectory());
    // A symbolic link and a hard link reach the input under other names; the hard link is the same
    // file under a second name, so only the file's identity shows that it is the input.
    ASSERT_EQ (symlink ("in.wav", scratch.path ("link.wav").c_str()), 0);
    ASSERT_EQ (link (scratch.path ("in.wav").c_str(), scratch.path ("hard.wav").c_str()), 0);

    // Every spelling names the input itself, so each must be refused even with --overwrite.
    for (const auto* output : { "in.wav", "./in.wav", "sub/../in.wav", "link.wav", "hard.wav" })
        expectRefused ({ "--overwrite", "in.wav", output }, 2, "refusing to overwrite");

    // Nor a file that the run reads for its settings.
    ASSERT_TRUE (scratch.file ("mine.tavro").replaceWithText ("settings"));
    // "sub/../mine.tavro" names the preset that --state reads, so --save-preset must not replace
    // it even with --overwrite.
    expectRefused ({ "--overwrite", "--state", "mine.tavro", "--save-preset", "sub/../mine.tavro", "in.wav", "out.wav" }, 2, "refusing to overwrite");
}

TEST_F (RefusalFixture, OutputsAreCheckedBeforeAnythingIsWritten)
{
    // An existing output is kept unless --overwrite is given.
    expectRefused ({ "in.wav", "old.wav" }, 2, "old.wav' exists: add --overwrite to replace it");
    expectRefused ({ "--plot", "old.wav", "in.wav", "out.wav" }, 2, "--plot writes a PNG picture: the file name must end in .png");
    expectRefused ({ "--save-preset", "mine.txt", "in.wav", "out.wav" }, 2, "the file name must end in .tavro");
    expectRefused ({ "in.wav", "out.mp3" }, 2, "the output must end in .wav or .flac");
    expectRefused ({ "in.wav", "no/such/folder/out.wav" }, 2, "does not exist");
    // --float asks for floating-point samples, which FLAC output cannot hold, so the pair is
    // refused before reading.
    expectRefused ({ "--float", "in.wav", "out.flac" }, 2, "FLAC stores whole numbers only");
    expectRefused ({ "--demo", "in.wav" }, 2, "--demo needs a folder");
}

TEST_F (RefusalFixture, WrongOptionsAreRefusedWithExitCodeTwo)
{
    struct Case
    {
        std::vector<std::string> arguments;
        std::string message;
    };

    // Every case exits with code 2. The message is matched as a substring, so some cases give only
    // its end, such as "got '0.555'". Several probe step sizes: 0.555 is off volume's steps of
    // 0.01 and 1234.5 off cutoff's steps of 1. "1e999" overflows a double.
    const Case cases[] = {
        { {}, "missing INPUT and OUTPUT" },
        { { "in.wav" }, "missing OUTPUT after 'in.wav'" },
        { { "in.wav", "a.wav", "b.wav" }, "unexpected 'b.wav'" },
        { { "--volume", "1", "in.wav", "out.wav" }, "not expected: --volume" },
        { { "in.wav", "out.wav", "--bpm" }, "--bpm: 1 required N missing" },
        { { "--free=yes", "in.wav", "out.wav" }, "free was given a disallowed flag override" },
        { { "--bpm", "0", "in.wav", "out.wav" }, "--bpm: takes a tempo above 0 and up to 999 beats per minute, got '0'" },
        { { "--bpm", "fast", "in.wav", "out.wav" }, "--bpm: takes a tempo above 0 and up to 999 beats per minute, got 'fast'" },
        { { "--bpm", "1000", "in.wav", "out.wav" }, "--bpm: takes a tempo above 0 and up to 999 beats per minute, got '1000'" },
        { { "--start", "1e999", "in.wav", "out.wav" }, "--start: takes a position in beats, for example 2.5, got '1e999'" },
        { { "--block", "0", "in.wav", "out.wav" }, "--block: takes a whole number of samples from 1 to 65536, got '0'" },
        { { "--block", "65537", "in.wav", "out.wav" }, "--block: takes a whole number of samples from 1 to 65536, got '65537'" },
        { { "--block", "1.5", "in.wav", "out.wav" }, "--block: takes a whole number of samples from 1 to 65536, got '1.5'" },
        { { "--bits", "20", "in.wav", "out.wav" }, "--bits: 20 not in {16,24}" },
        { { "--bits", "16", "--float", "in.wav", "out.wav" }, "--float excludes --bits" },
        { { "--preset", "0", "in.wav", "out.wav" }, "--preset numbers run from 1 to 36, got '0'" },
        { { "--preset", "37", "in.wav", "out.wav" }, "--preset numbers run from 1 to 36, got '37'" },
        { { "--preset", "Drop Punp", "in.wav", "out.wav" }, "no factory preset is called 'Drop Punp'" },
        { { "--preset", "1", "--state", "x.tavro", "in.wav", "out.wav" }, "--preset excludes --state" },
        { { "--set", "volume", "in.wav", "out.wav" }, "--set: takes id=value, for example --set volume=0.5, got 'volume'" },
        { { "--set", "=1", "in.wav", "out.wav" }, "--set: takes id=value, for example --set volume=0.5, got '=1'" },
        { { "--set", "Volume=0.5", "in.wav", "out.wav" }, "unknown parameter 'Volume' in --set (IDs are lower case: 'volume')" },
        { { "--set", "point33=0.5", "in.wav", "out.wav" }, "unknown parameter 'point33' in --set (see --list-params)" },
        { { "--set", "volume=1.5", "in.wav", "out.wav" }, "volume (\"VOLUME\") takes 0 to 1 in steps of 0.01, got '1.5'" },
        { { "--set", "volume=0.555", "in.wav", "out.wav" }, "got '0.555'" },
        { { "--set", "volume=half", "in.wav", "out.wav" }, "got 'half'" },
        { { "--set", "cutoff=1234.5", "in.wav", "out.wav" }, "cutoff (\"Cutoff Hz\") takes 40 to 20000 in steps of 1, got '1234.5'" },
        { { "--set", "cutoff=39", "in.wav", "out.wav" }, "got '39'" },
        { { "--set", "speed=4.0005", "in.wav", "out.wav" }, "speed (\"Speed multiplier\") takes 0.25 to 4 in steps of 0.001" },
        { { "--set", "tempo=29.99", "in.wav", "out.wav" }, "tempo (\"Manual BPM\") takes 30 to 300 in steps of 0.01" },
        { { "--set", "point05=1.01", "in.wav", "out.wav" }, "point05 (\"Curve point 6\") takes any value from 0 to 1" },
        { { "--set", "shape=TRIANGLE", "in.wav", "out.wav" }, "shape (\"Shape\") takes PUMP, SINE, SQUARE, GATE, TRANCE, S&H (or 0 to 5), got 'TRIANGLE'" },
        { { "--set", "shape=6", "in.wav", "out.wav" }, "got '6'" },
        { { "--set", "rate=1/64", "in.wav", "out.wav" }, "rate (\"Rate\") takes 1 bar, 1/2, 1/4, 1/8, 1/16, 1/32, 1/8 D, 1/8 T (or 0 to 7)" },
        { { "--set", "host=maybe", "in.wav", "out.wav" }, "host (\"Host sync\") takes on or off, got 'maybe'" },
        { { "--free", "--bpm", "500", "in.wav", "out.wav" }, "--bpm with --free sets the manual tempo: tempo (\"Manual BPM\") takes 30 to 300" },
        { { "--demo", "demo", "in.wav" }, "--demo excludes INPUT" },
    };

    // expectRefused also requires the folder unchanged, so no option error may leave a partial
    // file behind.
    for (const auto& c : cases)
        expectRefused (c.arguments, 2, c.message);
}

TEST_F (RefusalFixture, ManyFilesAreCheckedTogetherBeforeAnyStarts)
{
    // done/in.wav is where the in.wav render would go with --out-dir done, so it plays an earlier
    // output that exists.
    ASSERT_TRUE (scratch.file ("done").createDirectory());
    ASSERT_TRUE (scratch.file ("done/in.wav").replaceWithText ("an earlier render"));

    struct Case
    {
        std::vector<std::string> arguments;
        int exitCode;
        std::string message;
    };

    // "out" does not exist: a refused run must not create it.
    const Case cases[] = {
        { { "--out-dir", "out", "in.wav", "sub/in.flac" }, 2, "'in.wav' and 'sub/in.flac' would both be written to '" + scratch.path ("out/in.wav") + "': give each input its own name" },
        { { "--out-dir", "out", "in.wav", "./in.wav" }, 2, "would both be written to" },
        { { "--out-dir", ".", "in.wav" }, 2, "refusing to overwrite '" + scratch.path ("in.wav") + "', which this run reads" },
        { { "--out-dir", "done", "old.wav", "in.wav" }, 2, "done/in.wav' exists: add --overwrite to replace it" },
        { { "--out-dir", "old.wav", "in.wav" }, 2, "--out-dir needs a folder, and '" + scratch.path ("old.wav") + "' is a file" },
        { { "--out-dir", "out", "--save-preset", "done/in.wav", "in.wav" }, 2, "--save-preset writes a TAVRO preset" },
        { { "--out-dir", "out", "--plot", "p.png", "in.wav" }, 2, "--plot excludes --out-dir" },
        { { "--out-dir", "out", "--format", "mp3", "in.wav" }, 2, "--format: mp3 not in {wav,flac}" },
        { { "--out-dir", "out", "--float", "--format", "flac", "in.wav" }, 2, "FLAC stores whole numbers only" },
        { { "--out-dir", "out", "--jobs", "0", "in.wav" }, 2, "--jobs: takes a whole number of files to render at once, from 1 to 1024, got '0'" },
        { { "--out-dir", "out", "--jobs", "many", "in.wav" }, 2, "--jobs: takes a whole number of files to render at once, from 1 to 1024, got 'many'" },
        { { "--out-dir", "out" }, 2, "--out-dir needs at least one INPUT to render" },
        { { "--out-dir", "", "in.wav" }, 2, "--out-dir: takes a folder to write into" },
        { { "in.wav", "--out-dir" }, 2, "--out-dir: 1 required DIR missing" },
        { { "--format", "flac", "in.wav", "out.flac" }, 2, "--format requires --out-dir" },
        { { "--demo", "demo", "--out-dir", "out" }, 2, "--out-dir excludes --demo" },
        { { "--out-dir", "out", "--set", "volume=2", "in.wav" }, 2, "volume (\"VOLUME\") takes 0 to 1" },
        { { "--out-dir", "out", "--state", "missing.tavro", "in.wav" }, 1, "missing.tavro': no such file" },
    };

    // All but the last case exit 2. A missing preset is an unusable input and exits 1, as for a
    // single file.
    for (const auto& c : cases)
        expectRefused (c.arguments, c.exitCode, c.message);
}

TEST_F (RefusalFixture, InterruptedRenderLeavesNothingBehind)
{
    // Five minutes one sample per block takes seconds: long enough to press Ctrl-C.
    writeAudio (scratch.file ("long.wav"), makeConstant (1, 8000 * 300, 0.25f), 8000.0, FileKind::wav16);
    // The listing is taken before the program starts, so both the wait and the final check compare
    // against the folder without any output.
    const auto before = scratch.listing();

    RunningProgram program ({ "--block", "1", "--plot", "out.png", "--save-preset", "out.tavro", "long.wav", "out.wav" }, scratch.folder());

    // Wait until the render writes its hidden temporary output, then interrupt it.
    for (int i = 0; i < 500 && scratch.listing() == before; ++i)
        juce::Thread::sleep (10);

    ASSERT_NE (scratch.listing(), before) << "the render never started writing";
    program.signal (SIGINT);
    const auto run = program.wait();

    // 130 is 128 plus SIGINT's number 2, the usual exit code for a program ended by Ctrl-C.
    EXPECT_EQ (run.exitCode, 130);
    EXPECT_EQ (run.err, "tavro-render: interrupted: nothing was written\n");
    // Neither the temporary audio nor out.png nor out.tavro may be left.
    EXPECT_EQ (scratch.listing(), before);
}
