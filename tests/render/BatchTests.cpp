// tavro-render with --out-dir: many inputs into one folder, several at once. Each output is
// compared byte for byte with what a single run of the same file writes (the single runs are
// checked against TavroProcessor itself in the other render tests).
#include "RenderHarness.h"

#include <csignal>

using namespace render_test;

namespace
{
std::vector<std::string> operator+ (std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

/** A session of stems in every input format, mono and stereo, at two sample rates. */
struct BatchFixture : public ::testing::Test
{
    void SetUp() override
    {
        writeAudio (scratch.file ("kick.wav"), makeSignal (2, 30000, 48000.0), 48000.0, FileKind::wav24);
        writeAudio (scratch.file ("bass.flac"), makeSignal (1, 26000, 44100.0), 44100.0, FileKind::flac24);
        writeAudio (scratch.file ("pad.aiff"), makeSignal (2, 21000, 44100.0), 44100.0, FileKind::aiff24);
        writeAudio (scratch.file ("vox.ogg"), makeSignal (1, 24000, 48000.0), 48000.0, FileKind::oggVorbis);
        writeAudio (scratch.file ("hats.wav"), makeSignal (2, 17000, 48000.0), 48000.0, FileKind::wav16);
    }

    /** What a single run writes for the input, in the folder "single" under the given name. */
    juce::File renderAlone (const std::vector<std::string>& options, const std::string& input, const juce::String& outputName)
    {
        scratch.file ("single").createDirectory();
        const auto output = scratch.file ("single").getChildFile (outputName);
        const auto run = runRender (options + std::vector<std::string> { "--overwrite", input, output.getFullPathName().toStdString() }, scratch.folder());
        EXPECT_EQ (run.exitCode, 0) << input << ": " << run.err;
        return output;
    }

    ScratchFolder scratch;
    const std::vector<std::string> inputs { "kick.wav", "bass.flac", "pad.aiff", "vox.ogg", "hats.wav" };
    const std::vector<std::string> settings { "--preset", "3", "--set", "volume=0.4", "--bpm", "124", "--start", "1.5" };
};
} // namespace

TEST_F (BatchFixture, EveryFileComesOutBitForBitAsItsSingleRun)
{
    struct Case
    {
        std::vector<std::string> batchOptions, singleOptions;
        juce::String extension;
    };

    const Case cases[] = {
        { {}, {}, ".wav" },
        { { "--format", "flac", "--bits", "16" }, { "--bits", "16" }, ".flac" },
        { { "--format", "WAV", "--float" }, { "--float" }, ".wav" },
    };

    for (size_t c = 0; c < std::size (cases); ++c)
    {
        const auto folder = "batch-" + std::to_string (c); // not there yet: the run makes it
        SCOPED_TRACE (folder);
        const auto run = runRender (settings + cases[c].batchOptions + std::vector<std::string> { "--out-dir", folder } + inputs, scratch.folder());
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_TRUE (run.err.empty()) << run.err;

        const auto report = lines (run.out);
        ASSERT_EQ (report.size(), inputs.size() + 1) << run.out;
        EXPECT_EQ (report.back().rfind ("rendered 5 of 5 files into " + scratch.path (folder), 0), 0u) << run.out;

        juce::StringArray expectedListing { juce::String (folder) };

        for (size_t i = 0; i < inputs.size(); ++i)
        {
            const auto name = juce::File (scratch.path (inputs[i])).getFileNameWithoutExtension() + cases[c].extension;
            const auto batchOutput = scratch.file (folder).getChildFile (name);
            expectedListing.add (juce::String (folder) + "/" + name);

            EXPECT_EQ (report[i].rfind ("  done     " + inputs[i], 0), 0u) << report[i];
            EXPECT_TRUE (contains (report[i], "-> " + name.toStdString() + ", ")) << report[i];
            ASSERT_TRUE (batchOutput.existsAsFile()) << name;
            EXPECT_TRUE (batchOutput.hasIdenticalContentTo (renderAlone (settings + cases[c].singleOptions, inputs[i], name))) << name;
        }

        // Nothing else in the folder: no temporary file left over.
        juce::StringArray listing;

        for (const auto& entry : scratch.listing())
            if (entry.startsWith (folder))
                listing.add (entry);

        expectedListing.sort (false);
        EXPECT_EQ (listing, expectedListing);
    }

    // The settings did something: the bass came out ducked, not copied.
    const auto dry = readAudio (scratch.file ("bass.flac"));
    const auto wet = readAudio (scratch.file ("batch-0/bass.wav"));
    EXPECT_EQ (wet.sampleRate, 44100.0);
    EXPECT_GT (largestDifference (dry.samples, wet.samples), 0.05f);
}

TEST_F (BatchFixture, OneJobAndEightJobsWriteTheSameBits)
{
    // Eight different stems, in small blocks so that the eight jobs overlap for a while.
    std::vector<std::string> stems;

    for (int i = 0; i < 8; ++i)
    {
        auto signal = makeSignal (1 + i % 2, 30000 + 4001 * i, 48000.0);
        signal.applyGain (0.4f + 0.07f * (float) i);
        stems.push_back ("stem" + std::to_string (i) + ".wav");
        writeAudio (scratch.file (stems.back()), signal, 48000.0, FileKind::wav24);
    }

    const std::vector<std::string> options { "--preset", "11", "--block", "16" };
    const auto one = runRender (options + std::vector<std::string> { "--jobs", "1", "--out-dir", "one" } + stems, scratch.folder());
    const auto eight = runRender (options + std::vector<std::string> { "--jobs", "8", "--out-dir", "eight" } + stems, scratch.folder());
    ASSERT_EQ (one.exitCode, 0) << one.err;
    ASSERT_EQ (eight.exitCode, 0) << eight.err;
    EXPECT_TRUE (contains (one.out, "(1 job)") || contains (one.out, ", 1 job)")) << one.out;
    EXPECT_TRUE (contains (eight.out, ", 8 jobs)")) << eight.out;

    for (const auto& stem : stems)
    {
        const auto a = scratch.file ("one").getChildFile (stem);
        const auto b = scratch.file ("eight").getChildFile (stem);
        ASSERT_TRUE (a.existsAsFile() && b.existsAsFile()) << stem;
        EXPECT_TRUE (a.hasIdenticalContentTo (b)) << stem;
    }

    // Without --jobs, one job per core the program may use.
    juce::ChildProcess pinned;
    const auto command = "cd '" + scratch.folder().getFullPathName() + "' && exec taskset -c 0 '" + programPath() + "' --out-dir pinned stem0.wav stem1.wav";
    ASSERT_TRUE (pinned.start (juce::StringArray { "/bin/sh", "-c", command }));
    const auto printed = pinned.readAllProcessOutput().toStdString();
    ASSERT_TRUE (pinned.waitForProcessToFinish (60000));
    EXPECT_EQ (pinned.getExitCode(), 0u) << printed;
    EXPECT_TRUE (contains (printed, ", 1 job)")) << printed;

    // And each is what the file makes alone.
    EXPECT_TRUE (scratch.file ("eight/stem5.wav").hasIdenticalContentTo (renderAlone (options, "stem5.wav", "stem5.wav")));
}

TEST_F (BatchFixture, FilesThatFailDoNotStopTheOthers)
{
    ASSERT_TRUE (scratch.file ("text.wav").replaceWithText ("RIFF? no, just words"));
    ASSERT_TRUE (scratch.file ("sub").createDirectory());
    writeAudio (scratch.file ("three.wav"), makeSignal (3, 1000, 48000.0), 48000.0, FileKind::wav16);

    // An old render in the way, replaced because of --overwrite.
    ASSERT_TRUE (scratch.file ("out").createDirectory());
    ASSERT_TRUE (scratch.file ("out/kick.flac").replaceWithText ("stale"));

    const auto run = runRender ({ "--overwrite", "--format", "flac", "--jobs", "3", "--out-dir", "out", "kick.wav", "text.wav", "missing.wav", "three.wav", "sub", "pad.aiff" },
                                scratch.folder());
    EXPECT_EQ (run.exitCode, 1);

    const auto errors = lines (run.err);
    ASSERT_EQ (errors.size(), 5u) << run.err;
    const auto reported = [&errors] (const std::string& line)
    { return std::find (errors.begin(), errors.end(), line) != errors.end(); };

    EXPECT_TRUE (reported ("tavro-render: text.wav: cannot read '" + scratch.path ("text.wav") + "': not a WAV, AIFF, FLAC or Ogg Vorbis file")) << run.err;
    EXPECT_TRUE (reported ("tavro-render: missing.wav: cannot read '" + scratch.path ("missing.wav") + "': no such file")) << run.err;
    EXPECT_TRUE (reported ("tavro-render: three.wav: '" + scratch.path ("three.wav") + "' has 3 channels: TAVRO processes mono or stereo only")) << run.err;
    EXPECT_TRUE (reported ("tavro-render: sub: cannot read '" + scratch.path ("sub") + "': it is a folder")) << run.err;
    EXPECT_EQ (errors.back(), "tavro-render: 4 of 6 files could not be rendered (see above)");

    // The summary: one line per file in the order given, then the totals.
    const auto report = lines (run.out);
    ASSERT_EQ (report.size(), 7u) << run.out;
    EXPECT_EQ (report[0].rfind ("  done     kick.wav", 0), 0u) << report[0];
    EXPECT_EQ (report[1].rfind ("  failed   text.wav     cannot read", 0), 0u) << report[1];
    EXPECT_EQ (report[4].rfind ("  failed   sub          cannot read", 0), 0u) << report[4];
    EXPECT_EQ (report[5].rfind ("  done     pad.aiff", 0), 0u) << report[5];
    EXPECT_EQ (report[6].rfind ("rendered 2 of 6 files into " + scratch.path ("out") + " as 24-bit FLAC, 4 failed: ", 0), 0u) << report[6];

    EXPECT_EQ (scratch.file ("out").findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false).size(), 2);
    EXPECT_EQ (scratch.file ("out").getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2) << "no temporary files";
    EXPECT_TRUE (scratch.file ("out/kick.flac").hasIdenticalContentTo (renderAlone ({}, "kick.wav", "kick.flac")));
    EXPECT_TRUE (scratch.file ("out/pad.flac").hasIdenticalContentTo (renderAlone ({}, "pad.aiff", "pad.flac")));
}

TEST_F (BatchFixture, AFileThatCannotBeWrittenFailsAlone)
{
    // A file size limit of about 100 kB (with the limit's signal ignored, writing past it fails
    // the write instead of ending the process): the small file fits, the long one does not.
    writeAudio (scratch.file ("short.wav"), makeSignal (2, 4000, 48000.0), 48000.0, FileKind::wav24);
    writeAudio (scratch.file ("long.wav"), makeSignal (2, 200000, 48000.0), 48000.0, FileKind::wav24);

    juce::ChildProcess limited;
    const auto command = "cd '" + scratch.folder().getFullPathName() + "' && ulimit -f 200 && trap '' XFSZ && exec '" + programPath()
                         + "' --jobs 2 --out-dir out long.wav short.wav";
    ASSERT_TRUE (limited.start (juce::StringArray { "/bin/sh", "-c", command }));
    const auto printed = limited.readAllProcessOutput().toStdString();
    ASSERT_TRUE (limited.waitForProcessToFinish (60000));
    EXPECT_EQ (limited.getExitCode(), 1u) << printed;

    EXPECT_TRUE (contains (printed, "tavro-render: long.wav: the output could not be written")) << printed;
    EXPECT_TRUE (contains (printed, "  done     short.wav")) << printed;
    EXPECT_TRUE (contains (printed, "tavro-render: 1 of 2 files could not be rendered (see above)")) << printed;
    EXPECT_EQ (scratch.file ("out").getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "no temporary file";
    EXPECT_TRUE (scratch.file ("out/short.wav").hasIdenticalContentTo (renderAlone ({}, "short.wav", "short.wav")));
}

TEST_F (BatchFixture, QuietPrintsNothingAndATerminalShowsOneBarForTheBatch)
{
    auto run = runRender ({ "--quiet", "--out-dir", "out", "kick.wav", "pad.aiff" }, scratch.folder());
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.out.empty()) << run.out;
    EXPECT_TRUE (run.err.empty()) << run.err;

    // Under a terminal (script gives the program one) the bar counts the files and the audio.
    const auto [screen, exitCode] = runRenderOnTerminal ("--overwrite --out-dir out kick.wav pad.aiff", scratch.folder());
    EXPECT_EQ (exitCode, 0u);
    EXPECT_TRUE (contains (screen, "rendering  [####################]  2/2 files  0:01 / 0:01 audio  ")) << screen;
    EXPECT_TRUE (contains (screen, "rendered 2 of 2 files")) << screen;
}

TEST_F (BatchFixture, InterruptionKeepsTheFinishedFilesAndNothingElse)
{
    // Two short stems render at once; the four long ones (five minutes, one sample per block)
    // take seconds each, long enough to press Ctrl-C while two of them are being written.
    writeAudio (scratch.file ("a.wav"), makeSignal (1, 4000, 8000.0), 8000.0, FileKind::wav16);
    writeAudio (scratch.file ("b.wav"), makeSignal (1, 5000, 8000.0), 8000.0, FileKind::wav16);
    writeAudio (scratch.file ("c.wav"), makeConstant (1, 8000 * 300, 0.25f), 8000.0, FileKind::wav16);

    for (const auto* name : { "d.wav", "e.wav", "f.wav" })
        ASSERT_TRUE (scratch.file ("c.wav").copyFileTo (scratch.file (name)));

    ASSERT_TRUE (scratch.file ("out").createDirectory());
    const auto out = scratch.file ("out");
    const auto entries = [&out]
    {
        juce::StringArray names;

        for (const auto& file : out.findChildFiles (juce::File::findFiles, false, "*"))
            names.add (file.getFileName());

        names.sort (false);
        return names;
    };

    RunningProgram program ({ "--jobs", "2", "--block", "1", "--out-dir", "out", "a.wav", "b.wav", "c.wav", "d.wav", "e.wav", "f.wav" }, scratch.folder());

    // Wait until both short files are in place and the long ones are being written.
    for (int i = 0; i < 1000 && entries().size() < 4; ++i)
        juce::Thread::sleep (10);

    ASSERT_EQ (entries().size(), 4) << entries().joinIntoString (" ");
    program.signal (SIGINT);
    const auto run = program.wait();

    EXPECT_EQ (run.exitCode, 130);
    EXPECT_EQ (run.err, "tavro-render: interrupted: 2 of 6 files were finished, nothing was written for the others\n");
    EXPECT_EQ (entries(), juce::StringArray ({ "a.wav", "b.wav" }));
    EXPECT_EQ (readAudio (out.getChildFile ("a.wav")).samples.getNumSamples(), 4000);
    EXPECT_EQ (readAudio (out.getChildFile ("b.wav")).samples.getNumSamples(), 5000);

    const auto report = lines (run.out);
    ASSERT_EQ (report.size(), 7u) << run.out;
    EXPECT_EQ (report[2].rfind ("  stopped  c.wav  interrupted, nothing written", 0), 0u) << report[2];
    EXPECT_EQ (report[5].rfind ("  skipped  f.wav  interrupted before it started", 0), 0u) << report[5];
    EXPECT_TRUE (contains (report[6], ", 4 not written: ")) << report[6];
}
