/*
 * Runs tavro-render end to end through the harness and checks what it produces: the demo's three
 * files, with the processed one matching the plug-in run directly; the plot image for several
 * kinds of input; the summary line, quiet mode and the terminal progress bar; and the preset and
 * parameter listings, help and version. Audio is judged by RMS over short windows, and images by
 * counting pixels close to a palette colour. Each test works in a ScratchFolder of its own, so a
 * listing shows only what that run wrote.
 */
#include "RenderHarness.h"

#include "Plugin.h"
#include "support/Palette.h"

#include <cmath>

using namespace render_test;

namespace
{
using test_support::palette::accent;
using test_support::palette::background;

/** How many pixels of the image are within a small distance of the colour. */
int pixelsNear (const juce::Image& image, juce::Colour colour)
{
    // The red, green and blue differences are summed and alpha is ignored, so differences of 10, 5
    // and 8 sum to 23, and that pixel counts.
    int count = 0;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);

            if (std::abs (pixel.getRed() - colour.getRed()) + std::abs (pixel.getGreen() - colour.getGreen())
                    + std::abs (pixel.getBlue() - colour.getBlue())
                < 24)
                ++count;
        }
    }

    return count;
}

// RMS over every channel of samples start to start + length - 1. The sum is kept in double. The
// caller must keep the window inside the buffer and length above zero.
float rms (const juce::AudioBuffer<float>& buffer, int start, int length)
{
    double sum = 0.0;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int n = start; n < start + length; ++n)
            sum += (double) buffer.getSample (channel, n) * buffer.getSample (channel, n);

    return (float) std::sqrt (sum / (double) (length * buffer.getNumChannels()));
}
} // namespace

TEST (RenderDemo, WritesAPumpingKickAndChordLoopItsRenderAndAPlot)
{
    ScratchFolder scratch;
    const auto run = runRender ({ "--demo", "demo" }, scratch.folder());
    ASSERT_EQ (run.exitCode, 0) << run.err;

    const auto folder = scratch.file ("demo");
    // The listing holds sorted relative paths, folders included, so "demo" itself is the first
    // entry.
    EXPECT_EQ (scratch.listing(), juce::StringArray ({ "demo", "demo/tavro-demo-dry.wav", "demo/tavro-demo-plot.png", "demo/tavro-demo-processed.wav" }));
    // The printed output has to name the plot by its full path.
    EXPECT_NE (run.out.find (folder.getChildFile ("tavro-demo-plot.png").getFullPathName().toStdString()), std::string::npos) << run.out;

    // Four bars at 128 BPM in stereo at 48 kHz: a beat lasts 22500 samples.
    const auto dry = readAudio (folder.getChildFile ("tavro-demo-dry.wav"));
    ASSERT_EQ (dry.samples.getNumChannels(), 2);
    EXPECT_EQ (dry.sampleRate, 48000.0);
    // 16 beats make four bars of four. At 128 BPM a beat is 48000 * 60 / 128 = 22500 samples.
    ASSERT_EQ (dry.samples.getNumSamples(), 16 * 22500);

    const int beat = 22500, shortly = 960; // 20 ms

    // k starts at 1 because at k = 0 the window before the beat would start at -3840.
    for (int k = 1; k < 16; ++k)
    {
        SCOPED_TRACE ("beat " + std::to_string (k));
        const auto onBeat = rms (dry.samples, k * beat, shortly);
        // This window begins 4 * 960 = 3840 samples (80 ms) before the beat, between the kicks.
        const auto beforeBeat = rms (dry.samples, k * beat - 4 * shortly, shortly);
        EXPECT_GT (onBeat, 2.0f * beforeBeat) << "a kick starts on every beat";
        EXPECT_GT (beforeBeat, 0.02f) << "the chord sounds between the kicks";
    }

    // The result is Drop Pump at 128 BPM, as the plug-in makes it, in 24-bit integers.
    const auto processed = readAudio (folder.getChildFile ("tavro-demo-processed.wav"));
    // Index 0 is the preset the listing numbers 1, Drop Pump.
    const auto expected = processDirectly (dry.samples, 48000.0, [] (TavroProcessor& p)
                                           { p.applyPreset (0); },
                                           { 128.0, 0.0, 512 });
    // The tolerance is one step of a 24-bit integer sample, 2^-23, about 1.2e-7.
    EXPECT_LE (largestDifference (processed.samples, expected), 1.0f / (float) (1 << 23));

    // It pumps: ducked right after each beat, back to full level before the next.
    for (int k = 1; k < 16; ++k)
    {
        SCOPED_TRACE ("beat " + std::to_string (k));
        // 240 samples is 5 ms after the beat. 17000 samples is about 354 ms, still 5500 samples
        // before the next beat.
        const auto early = k * beat + 240;
        const auto late = k * beat + 17000;
        EXPECT_LT (rms (processed.samples, early, shortly), 0.5f * rms (dry.samples, early, shortly));
        EXPECT_GT (rms (processed.samples, late, shortly), 0.95f * rms (dry.samples, late, shortly));
    }

    const auto plot = juce::ImageFileFormat::loadFrom (folder.getChildFile ("tavro-demo-plot.png"));
    // The plot has the same 1280 by 720 size whatever the input, as the next test also checks.
    EXPECT_EQ (plot.getWidth(), 1280);
    EXPECT_EQ (plot.getHeight(), 720);
}

TEST (RenderPlot, DrawsInThePaletteForAnyInput)
{
    struct Case
    {
        const char* name;
        int channels;
        int samples;
        std::vector<std::string> options;
    };

    // The cases vary the channel count, the sync mode, a length of 9000 samples, fast cycles at
    // 300 BPM and a preset that moves the balance.
    const Case cases[] = {
        { "stereo, two seconds", 2, 96000, {} },
        { "mono, free running", 1, 96000, { "--free", "--bpm", "100" } },
        { "shorter than one cycle", 2, 9000, { "--set", "rate=1 bar", "--set", "speed=0.25" } },
        { "fast cycles", 2, 48000, { "--set", "rate=1/32", "--set", "speed=4", "--bpm", "300" } },
        { "a balance motion", 2, 96000, { "--preset", "Ping Pong Pan" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScratchFolder scratch;
        writeAudio (scratch.file ("in.wav"), makeSignal (c.channels, c.samples, 48000.0), 48000.0, FileKind::wav24);

        auto arguments = c.options;
        // The options go first and the two files last.
        arguments.insert (arguments.end(), { "--plot", "plot.png", "in.wav", "out.wav" });
        const auto run = runRender (arguments, scratch.folder());
        ASSERT_EQ (run.exitCode, 0) << run.err;

        const auto plot = juce::ImageFileFormat::loadFrom (scratch.file ("plot.png"));
        ASSERT_TRUE (plot.isValid());
        EXPECT_EQ (plot.getWidth(), 1280);
        EXPECT_EQ (plot.getHeight(), 720);
        // The corner pixel must be exactly the background colour, not only close to it.
        EXPECT_EQ (plot.getPixelAt (2, 2).getARGB(), background.getARGB());
        EXPECT_GT (pixelsNear (plot, accent), 2000) << "the curve and the processed envelope are lime";
        // The output has as many samples as the input.
        EXPECT_EQ (readAudio (scratch.file ("out.wav")).samples.getNumSamples(), c.samples);
    }
}

TEST (RenderReporting, SummaryLineQuietModeAndProgressBarOnTerminals)
{
    ScratchFolder scratch;
    writeAudio (scratch.file ("in.wav"), makeSignal (2, 88200, 44100.0), 44100.0, FileKind::wav16);

    // The harness sends standard error to a file, so no bar is drawn here. 88200 samples at 44100
    // Hz print as 0:02.0. The 16-bit input is written out as 24-bit.
    auto run = runRender ({ "in.wav", "out.wav" }, scratch.folder());
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_EQ (lines (run.out).size(), 1u) << run.out;
    EXPECT_EQ (run.out.rfind ("rendered in.wav to out.wav: 0:02.0 of stereo at 44100 Hz, 24-bit WAV, in ", 0), 0u) << run.out;
    EXPECT_NE (run.out.find ("x realtime)"), std::string::npos) << run.out;
    EXPECT_TRUE (run.err.empty()) << "no progress bar when standard error is a file: " << run.err;

    // --overwrite is needed because out.wav exists from the first run.
    run = runRender ({ "--quiet", "--overwrite", "in.wav", "out.wav" }, scratch.folder());
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.out.empty()) << run.out;
    EXPECT_TRUE (run.err.empty()) << run.err;

    // Under a terminal (script gives the program one) the bar is drawn and finishes at 100%.
    const auto [screen, exitCode] = runRenderOnTerminal ("--overwrite in.wav out.wav", scratch.folder());
    EXPECT_EQ (exitCode, 0u);
    // The finished bar is 30 '#' characters wide.
    EXPECT_NE (screen.find ("rendering  [##############################]  100%  0:02 / 0:02"), std::string::npos) << screen;
    EXPECT_NE (screen.find ("rendered in.wav to out.wav"), std::string::npos) << screen;
}

TEST (RenderListings, PresetsParametersHelpAndVersion)
{
    ScratchFolder scratch;

    auto run = runRender ({ "--list-presets" }, scratch.folder());
    ASSERT_EQ (run.exitCode, 0);
    const auto presets = lines (run.out);
    ASSERT_EQ (presets.size(), 36u);
    // Numbers are right-aligned to two characters: " 1" but "11".
    EXPECT_EQ (presets[0].rfind (" 1  Drop Pump ", 0), 0u) << presets[0];
    EXPECT_EQ (presets[10].rfind ("11  Filter Tavro ", 0), 0u) << presets[10];
    EXPECT_EQ (presets[35].rfind ("36  Broken Duck ", 0), 0u) << presets[35];
    EXPECT_NE (presets[25].find ("1 bar x0.5"), std::string::npos) << presets[25];

    run = runRender ({ "--list-params" }, scratch.folder());
    ASSERT_EQ (run.exitCode, 0);
    const auto parameters = lines (run.out);
    ASSERT_EQ (parameters.size(), 45u) << "a heading and the 44 parameters";

    // Returns the first row that starts with the id and a space, or an empty string when there is
    // none.
    const auto row = [&] (const std::string& id)
    {
        for (const auto& line : parameters)
            if (line.rfind (id + " ", 0) == 0)
                return line;

        return std::string();
    };

    EXPECT_NE (row ("cutoff").find ("Cutoff Hz"), std::string::npos);
    EXPECT_NE (row ("cutoff").find ("40 to 20000 in steps of 1"), std::string::npos);
    EXPECT_NE (row ("rate").find ("1/8 T (or 0 to 7)"), std::string::npos);
    // The row's last column is checked by its final characters: "1/4" for rate and "on" for host.
    EXPECT_EQ (row ("rate").substr (row ("rate").size() - 3), "1/4");
    EXPECT_EQ (row ("host").substr (row ("host").size() - 2), "on");
    EXPECT_NE (row ("point32").find ("Curve point 33"), std::string::npos);
    EXPECT_EQ (row ("point32").substr (row ("point32").size() - 8), "0.999088");
    // point32 is labelled "Curve point 33" and point33 has no row, so the curve has 33 points.
    EXPECT_TRUE (row ("point33").empty());

    run = runRender ({ "--help" }, scratch.folder());
    ASSERT_EQ (run.exitCode, 0);
    EXPECT_EQ (run.out.rfind ("Usage: tavro-render [options] INPUT OUTPUT", 0), 0u);

    // -V is honoured even after the two files: it prints the version, exits 0 and writes nothing.
    run = runRender ({ "in.wav", "out.wav", "-V" }, scratch.folder());
    ASSERT_EQ (run.exitCode, 0);
    EXPECT_EQ (run.out, "tavro-render " TAVRO_VERSION " (Halvorn TAVRO)\n");
    EXPECT_TRUE (scratch.listing().isEmpty());
}
