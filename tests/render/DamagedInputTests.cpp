// tavro-render on the damaged corpus (tests/support/DamagedAudio): every file alone, then all of
// them in batches with good files, one job and four. Each run must end as the file's kind of
// damage says, within the memory and time bounds, leaving nothing but finished outputs; a file
// that renders must come out as exactly the audio it holds.
#include "RenderHarness.h"

#include "support/DamagedAudio.h"

#include <map>

using namespace render_test;
using test_support::DamagedFile;
using test_support::DamageOutcome;

namespace
{
// The memory bound is 256 × 1024 = 262144 kilobytes, 256 MiB, compared against each run's peak
// memory use in kilobytes.
constexpr long memoryLimitKilobytes = 256 * 1024;
constexpr double timeLimitSeconds = 30.0;

// rfind with a start position of 0 can only match at index 0, so this is a prefix test; an empty
// start always matches.
bool startsWith (const std::string& text, const std::string& start) { return text.rfind (start, 0) == 0; }

/** A line without "tavro-render: NAME: " and the first quoted path in it, both of which hold
    the file's name: what is left says why. */
std::string reason (const std::string& line)
{
    // "tavro-render: " is 14 characters, so the search begins just past the program's own ": " and
    // finds the one after NAME; with no second ": " the whole line is kept.
    const auto afterName = line.find (": ", 14);
    const auto message = afterName == std::string::npos ? line : line.substr (afterName + 2);
    const auto open = message.find ('\'');
    const auto close = open == std::string::npos ? open : message.find ('\'', open + 1);
    // For example, "tavro-render: a.wav: 'a.wav' holds no audio" leaves " holds no audio". A
    // message with one quote or none comes back whole.
    return close == std::string::npos ? message : message.substr (0, open) + message.substr (close + 1);
}

/** How one run ended, in the words of the summary table. */
std::string describe (const ProgramRun& run)
{
    // The checks run in order: a zero exit code wins over any text, and the three named messages
    // are looked for before the generic exit code 1 becomes "refused".
    if (run.exitCode == 0)
        return contains (run.err, "warning:") ? "rendered what it holds, with a warning" : "rendered";

    if (contains (run.err, "the decoder crashed"))
        return "decoder crashed, reported";

    if (contains (run.err, "gave up after"))
        return "gave up, reported";

    if (contains (run.err, "holds no audio"))
        return "holds no audio";

    if (run.exitCode == 1)
        return "refused";

    // Any other exit code is shown as its number, so a crash of the program itself shows up in the
    // table rather than being folded into "refused".
    return "exit " + std::to_string (run.exitCode);
}

/** The corpus files of one format, rendered alone and in batches. */
class DamagedCorpus : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        // Only the corpus files whose family begins with this test's format name are kept, so each
        // instantiation checks one format.
        for (auto& file : test_support::makeDamagedCorpus())
            if (file.family.startsWith (GetParam()))
                files.push_back (std::move (file));

        // The checks and the summary table rely on at least one file. "in" holds the inputs and is
        // the working folder of every run; "alone" keeps the outputs of single runs for the batch
        // comparison.
        ASSERT_FALSE (files.empty());
        ASSERT_TRUE (scratch.file ("in").createDirectory());
        ASSERT_TRUE (scratch.file ("alone").createDirectory());

        for (const auto& file : files)
            ASSERT_TRUE (scratch.file ("in").getChildFile (file.name).replaceWithData (file.bytes.getData(), file.bytes.getSize()));
    }

    /** The audio the program must have written for the file, as far as the intact file holds
        it: the reference read by JUCE's own reader, through the processor. */
    juce::AudioBuffer<float> expectedOutput (const DamagedFile& file, int frames)
    {
        double sampleRate = 0.0;
        const auto audio = test_support::decodeReference (file, sampleRate);
        // The output may run past the intact file's end by up to extraFrames, but only the frames
        // the reference really holds are processed and compared.
        const auto held = juce::jmin (frames, audio.getNumSamples());
        EXPECT_LE (frames, audio.getNumSamples() + file.extraFrames) << "more frames than the intact file holds";

        juce::AudioBuffer<float> input (audio.getNumChannels(), held);

        for (int channel = 0; channel < input.getNumChannels(); ++channel)
            input.copyFrom (channel, 0, audio, channel, 0, held);

        // The empty arguments give the processor's default settings, which matches runs made
        // without --preset, --state or --set.
        return processDirectly (input, sampleRate, {}, {});
    }

    void checkAlone (const DamagedFile& file, const ProgramRun& run)
    {
        // Each single run works in "in" and writes "out.wav" there.
        const auto output = scratch.file ("in/out.wav");
        const bool written = output.existsAsFile();

        EXPECT_LT (run.peakKilobytes, memoryLimitKilobytes) << "memory";
        EXPECT_LT (run.seconds, timeLimitSeconds) << "time";
        EXPECT_EQ (written, run.exitCode == 0) << "an output exactly when the run succeeds";
        // The folder must hold exactly the corpus inputs plus out.wav when it was written, so any
        // leftover temporary or partial file changes the count.
        EXPECT_EQ (scratch.file ("in").getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), (int) files.size() + (written ? 1 : 0))
            << "no temporary file left";

        for (const auto& line : lines (run.err))
            EXPECT_TRUE (startsWith (line, "tavro-render: ")) << line;

        // Each kind of damage fixes the required ending. A clean render writes nothing on standard
        // error. A short render gives one warning naming the file. A refusal or a reported crash
        // exits 1 with one line whose reason, once the quoted path is taken out, holds the
        // expected message. An unknown outcome may end either way.
        switch (file.outcome)
        {
            case DamageOutcome::rendered:
                EXPECT_EQ (run.exitCode, 0) << run.err;
                EXPECT_TRUE (run.err.empty()) << run.err;
                break;
            case DamageOutcome::renderedShort:
                EXPECT_EQ (run.exitCode, 0) << run.err;
                EXPECT_EQ (lines (run.err).size(), 1u) << run.err;
                EXPECT_TRUE (contains (run.err, "tavro-render: warning: " + file.name.toStdString() + ": ")) << run.err;
                EXPECT_TRUE (contains (run.err, file.message.toStdString())) << run.err;
                break;
            case DamageOutcome::refused:
            case DamageOutcome::crashed:
                EXPECT_EQ (run.exitCode, 1);
                EXPECT_EQ (lines (run.err).size(), 1u) << run.err;
                EXPECT_TRUE (contains (reason (run.err), file.message.toStdString())) << run.err;
                EXPECT_TRUE (run.out.empty()) << run.out;
                break;
            case DamageOutcome::unknown:
                EXPECT_TRUE (run.exitCode == 0 || run.exitCode == 1) << run.exitCode;

                if (run.exitCode == 1)
                {
                    EXPECT_EQ (lines (run.err).size(), 1u) << run.err;
                }
                break;
        }

        if (! written)
            return;

        // Any written file must hold audio, whatever its kind of damage.
        auto audio = readAudio (output).samples;
        EXPECT_GT (audio.getNumSamples(), 0) << "never an empty \"rendered\"";

        // Without a reference the file has nothing to compare against, so the frame count and
        // content checks below are skipped.
        if (file.reference.isEmpty())
            return;

        // A negative frames means the exact length is not fixed; the length must then be a whole
        // number of frameMultiple frames, for example a decoder's block size.
        if (file.frames >= 0)
        {
            EXPECT_EQ (audio.getNumSamples(), file.frames);
        }
        else
        {
            EXPECT_EQ (audio.getNumSamples() % file.frameMultiple, 0) << audio.getNumSamples();
        }

        if (file.outcome == DamageOutcome::renderedShort)
        {
            EXPECT_TRUE (contains (run.err, "the file holds " + std::to_string (audio.getNumSamples()) + " frame")) << run.err;
        }

        // Beyond the intact file's end (a decoder's last block) there is nothing to compare.
        const auto expected = expectedOutput (file, audio.getNumSamples());
        // This buffer points into the output's own channel data with the expected length, so the
        // frames beyond the reference are left out of the comparison without copying anything.
        juce::AudioBuffer<float> compared (audio.getArrayOfWritePointers(), audio.getNumChannels(), expected.getNumSamples());
        EXPECT_EQ (largestDifference (compared, expected), 0.0f) << "the output holds exactly the audio the file holds";
    }

    void printTable (const std::map<std::string, std::map<std::string, int>>& table)
    {
        std::cout << "\n  " << GetParam() << " files alone: family, outcome, files\n";

        for (const auto& [family, outcomes] : table)
            for (const auto& [outcome, count] : outcomes)
                std::cout << "    " << family << "  " << outcome << "  " << count << "\n";
    }

    // Filled in SetUp with the corpus files of this test's format, in corpus order; the batch
    // below is built from the same order.
    std::vector<DamagedFile> files;
    ScratchFolder scratch;
};
} // namespace

TEST_P (DamagedCorpus, EachFileAloneAndInBatchesWithGoodFiles)
{
    std::map<std::string, std::map<std::string, int>> table;
    std::map<juce::String, int> aloneExitCodes;

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.name);
        const auto run = runRender ({ "--float", file.name.toStdString(), "out.wav" }, scratch.file ("in"), 3 * timeLimitSeconds);
        // Google Test records a part only for a failed check, so an unchanged count after
        // checkAlone means every expectation for this file held; the table marks the other files.
        const auto partsBefore = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
        checkAlone (file, run);
        const bool asExpected = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() == partsBefore;
        // The table counts files per family and outcome; std::map keeps both levels sorted for the
        // printout.
        ++table[file.family.toStdString()][describe (run) + (asExpected ? "" : " (NOT AS EXPECTED)")];
        aloneExitCodes[file.name] = run.exitCode;

        // The output is moved out of "in" so that the next file's count of leftovers holds, and it
        // is renamed after the input's stem so the batch runs can compare bits with it.
        if (run.exitCode == 0)
            scratch.file ("in/out.wav").moveFileTo (scratch.file ("alone").getChildFile (file.name.upToLastOccurrenceOf (".", false, false) + ".wav"));
    }

    printTable (table);

    // Together with good files, the damaged ones in between: each ends as it did alone, the
    // outputs are the same bits, and nothing else is left.
    std::vector<std::string> batch;

    for (int i = 0; i < 4; ++i)
    {
        const auto good = test_support::makeGoodWav (3000 + 1000 * i, 100 + i);
        const auto name = "good-" + std::to_string (i) + ".wav";
        ASSERT_TRUE (scratch.file ("in").getChildFile (name).replaceWithData (good.getData(), good.getSize()));
        batch.push_back (name);
        // The good files count as having ended with exit code 0, so the batch checks below expect
        // them to be "done".
        aloneExitCodes[name] = 0;
    }

    for (size_t i = 0; i < files.size(); ++i)
        batch.insert (batch.begin() + (long) (i * batch.size() / files.size()), files[i].name.toStdString());

    for (const auto* jobs : { "1", "4" })
    {
        SCOPED_TRACE (std::string ("--jobs ") + jobs);
        const auto folder = std::string ("batch-") + jobs;
        // Runs work in "in", so "../batch-N" is a sibling folder of "in" inside the scratch
        // folder, the one read back below.
        std::vector<std::string> arguments { "--float", "--jobs", jobs, "--out-dir", "../" + folder };
        arguments.insert (arguments.end(), batch.begin(), batch.end());
        const auto run = runRender (arguments, scratch.file ("in"), 300.0);

        EXPECT_EQ (run.exitCode, 1) << run.err;
        EXPECT_LT (run.peakKilobytes, memoryLimitKilobytes);

        const auto report = lines (run.out);
        // Standard output must hold one line per input, in the order given, and one more.
        ASSERT_EQ (report.size(), batch.size() + 1) << run.out;
        const auto out = scratch.file (folder);
        int written = 0;

        for (size_t i = 0; i < batch.size(); ++i)
        {
            const auto& name = batch[i];
            const auto output = juce::File (out.getChildFile (juce::String (name).upToLastOccurrenceOf (".", false, false) + ".wav"));
            // A file must be "done" in the batch exactly when it rendered alone, and only then may
            // its output exist.
            const bool done = aloneExitCodes[name] == 0;
            SCOPED_TRACE (name);

            EXPECT_TRUE (startsWith (report[i], (done ? "  done     " : "  failed   ") + name)) << report[i];
            EXPECT_EQ (output.existsAsFile(), done);

            if (done)
            {
                ++written;
                // Good files were never rendered alone, so an empty File marks that there is
                // nothing to compare; each damaged output must match its single run bit for bit.
                const auto alone = startsWith (name, "good-") ? juce::File() : scratch.file ("alone").getChildFile (output.getFileName());

                if (alone != juce::File())
                {
                    EXPECT_TRUE (output.hasIdenticalContentTo (alone)) << "the same bits as alone";
                }
            }
        }

        // The output folder holds only the finished outputs counted above.
        EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), written) << "no temporary file left";
    }
}

// Each format string also names its instantiation, so results read as Formats/DamagedCorpus.…/wav
// and so on.
INSTANTIATE_TEST_SUITE_P (Formats, DamagedCorpus, ::testing::Values ("wav", "aiff", "flac", "ogg"),
                          [] (const auto& parameter)
                          { return std::string (parameter.param); });
