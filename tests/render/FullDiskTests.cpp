// A disk that fills while tavro-render writes, at every point of the output around the limit:
// the header, the samples, the last buffer, the header's final update. Whatever fails, the run
// ends with exit status 1, a line that says so and nothing left; whatever fits is written whole.
// Two limits: a small tmpfs, mounted in a mount namespace of the test's own (root only), and a
// file-size limit (anyone), which fails writes byte for byte.
#include "RenderHarness.h"

using namespace render_test;

namespace
{

/** An output format and the options that ask for it. */
struct Encoding
{
    const char* extension;
    std::vector<std::string> options;
};

const Encoding encodings[] = { { ".wav", {} }, { ".flac", { "--bits", "16" } } };

std::vector<std::string> withInputAndOutput (std::vector<std::string> options, const std::string& input, const std::string& output)
{
    options.push_back (input);
    options.push_back (output);
    return options;
}

/** Checks one limited run against the unlimited render of the same input. */
void expectWholeOrNothing (int exitCode, const std::string& err, const juce::StringArray& left, const juce::File& written, const juce::File& reference,
                           bool fits)
{
    if (fits)
    {
        EXPECT_EQ (exitCode, 0) << err;
        EXPECT_EQ (left, juce::StringArray (written.getFileName())) << "the output and nothing else";
        EXPECT_TRUE (written.hasIdenticalContentTo (reference)) << "written whole";
        return;
    }

    EXPECT_EQ (exitCode, 1);
    EXPECT_TRUE (contains (err, "could not be written")) << err;
    EXPECT_EQ (std::count (err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE (left.isEmpty()) << left.joinIntoString (" ");
}
} // namespace

TEST (RenderFullDisk, UnderAFileSizeLimitEveryByteAroundTheOutputsSize)
{
    for (const auto& encoding : encodings)
    {
        SCOPED_TRACE (encoding.extension);
        ScratchFolder scratch;
        writeAudio (scratch.file ("in.wav"), makeSignal (2, 20000, 48000.0), 48000.0, FileKind::wav24);
        const auto reference = scratch.file (juce::String ("reference") + encoding.extension);
        const auto whole = runRender (withInputAndOutput (encoding.options, "in.wav", reference.getFileName().toStdString()), scratch.folder());
        ASSERT_EQ (whole.exitCode, 0) << whole.err;
        const auto size = reference.getSize();

        // Every byte of the last 48, then every 97th back over 8 KiB, and two that fit.
        std::vector<juce::int64> limits { size, size + 1, size + 4096 };

        for (juce::int64 short_ = 1; short_ <= 8192; short_ += short_ < 48 ? 1 : 97)
            limits.push_back (size - short_);

        for (const auto limit : limits)
        {
            SCOPED_TRACE ("limit " + std::to_string (limit) + " for " + std::to_string (size) + " bytes");
            const auto out = scratch.file ("out");
            ASSERT_TRUE (out.createDirectory());
            const auto written = out.getChildFile (juce::String ("out") + encoding.extension);

            RunningProgram program (withInputAndOutput (encoding.options, "in.wav", "out/" + written.getFileName().toStdString()), scratch.folder(),
                                    { "prlimit", "--fsize=" + std::to_string (limit), "--" });
            const auto run = program.wait();

            juce::StringArray left;

            for (const auto& entry : juce::RangedDirectoryIterator (out, false, "*", juce::File::findFilesAndDirectories))
                left.add (entry.getFile().getFileName());

            expectWholeOrNothing (run.exitCode, run.err, left, written, reference, limit >= size);
            ASSERT_TRUE (out.deleteRecursively());
        }
    }
}

TEST (RenderFullDisk, OnASmallTmpfsAtEveryOutputSizeAroundItsSize)
{
    constexpr juce::int64 diskSize = 64 * 4096;
    const char* script = R"(
        disk="$1"; results="$2"; program="$3"; extension="$4"; shift 4
        mount -t tmpfs -o size=262144 tmpfs "$disk" || exit 99
        for input in "$@"; do
            name=$(basename "$input" .wav)
            "$program" --quiet $OPTIONS "$input" "$disk/out$extension" 2> "$results/$name.err"
            echo $? > "$results/$name.exit"
            ls -A "$disk" > "$results/$name.list"
            [ -f "$disk/out$extension" ] && cp "$disk/out$extension" "$results/$name$extension"
            rm -rf "$disk"/* "$disk"/.[!.]*
        done
        exit 0
    )";

    for (const auto& encoding : encodings)
    {
        SCOPED_TRACE (encoding.extension);
        ScratchFolder scratch;
        ASSERT_TRUE (scratch.file ("disk").createDirectory());
        ASSERT_TRUE (scratch.file ("results").createDirectory());
        ASSERT_TRUE (scratch.file ("whole").createDirectory());

        // Inputs whose outputs run from a little below the disk's size to a little above it:
        // the bytes per frame are measured on a first render.
        const auto bytesPerFrame = [&]
        {
            writeAudio (scratch.file ("probe.wav"), makeSignal (2, 40000, 48000.0), 48000.0, FileKind::wav24);
            const auto run = runRender (withInputAndOutput (encoding.options, "probe.wav", std::string ("probe-out") + encoding.extension), scratch.folder());
            EXPECT_EQ (run.exitCode, 0) << run.err;
            return (double) scratch.file (juce::String ("probe-out") + encoding.extension).getSize() / 40000.0;
        }();

        std::vector<std::string> inputs;
        int fitting = 0, notFitting = 0;

        for (int step = -24; step <= 8; ++step)
        {
            const auto frames = (int) (((double) diskSize + step * 331.0) / bytesPerFrame);
            const auto name = "in-" + std::to_string (frames);
            writeAudio (scratch.file (name + ".wav"), makeSignal (2, frames, 48000.0), 48000.0, FileKind::wav24);
            inputs.push_back (scratch.path (name + ".wav"));
            const auto whole = runRender (withInputAndOutput (encoding.options, name + ".wav", "whole/" + name + encoding.extension), scratch.folder());
            ASSERT_EQ (whole.exitCode, 0) << whole.err;
            ++(scratch.file ("whole/" + name + encoding.extension).getSize() <= diskSize ? fitting : notFitting);
        }

        ASSERT_GT (fitting, 5);
        ASSERT_GT (notFitting, 5);

        // The options reach the script through its environment, the files as its arguments.
        std::string options;

        for (const auto& option : encoding.options)
            options += option + " ";

        juce::StringArray command { "env", juce::String ("OPTIONS=" + options), "unshare", "--mount", "--propagation", "private", "/bin/sh", "-c", script, "sh",
                                    juce::String (scratch.path ("disk")), juce::String (scratch.path ("results")), juce::String (programPath()), encoding.extension };

        for (const auto& input : inputs)
            command.add (input);

        juce::ChildProcess limited;
        ASSERT_TRUE (limited.start (command));
        const auto printed = limited.readAllProcessOutput();
        ASSERT_TRUE (limited.waitForProcessToFinish (300000));

        if (limited.getExitCode() == 99)
            GTEST_SKIP() << "no tmpfs can be mounted here (not root?): the file-size limit test covers the full disk";

        ASSERT_EQ (limited.getExitCode(), 0u) << printed;

        for (const auto& input : inputs)
        {
            const auto name = juce::File (input).getFileNameWithoutExtension();
            SCOPED_TRACE (name);
            const auto results = scratch.file ("results");
            const auto whole = scratch.file ("whole").getChildFile (name + encoding.extension);
            auto left = juce::StringArray::fromLines (results.getChildFile (name + ".list").loadFileAsString().trim());
            left.removeEmptyStrings();

            // What was left on the disk is known by name; the copy of a written output is beside.
            const auto copied = results.getChildFile (name + encoding.extension);
            juce::StringArray leftNames;

            for (const auto& entry : left)
                leftNames.add (entry == juce::String ("out") + encoding.extension ? copied.getFileName() : entry);

            expectWholeOrNothing (results.getChildFile (name + ".exit").loadFileAsString().trim().getIntValue(),
                                  results.getChildFile (name + ".err").loadFileAsString().toStdString(), leftNames, copied, whole,
                                  whole.getSize() <= diskSize);
        }
    }
}
