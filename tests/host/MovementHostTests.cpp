// The movement as a DAW hears it: the built VST3, driven by a play head, pumps on the host's
// beat grid. A DC input of 1 on both channels makes the output the applied gain itself (pan,
// filter and mix at their neutral defaults). The expected beat positions are worked out here
// from the transport; nothing of the plug-in's code is linked.
#include "TestHost.h"

#include <cmath>
#include <functional>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double bpm = 120.0;
constexpr double samplesPerBeat = 60.0 * sampleRate / bpm; // 24000: one "1/4" cycle

/** Where the transport is at the first sample of a block that starts at the given sample. */
using Script = std::function<double (juce::int64 blockStart)>;

double linear (double startPpq, juce::int64 sample) { return startPpq + (double) sample / samplesPerBeat; }

struct Run
{
    std::vector<float> gain;        // left output for a DC input of 1
    std::vector<juce::int64> beats; // samples on which the host's beats fall
    bool channelsAgree = true;
};

/** Plays a script: at the start of each block the transport reports the position the script
    gives, rounded to 1/1920 beat when asked, as some hosts do. */
Run play (juce::AudioPluginInstance& instance, const Script& script, bool rounding, int blockSize, int totalSamples)
{
    test_host::FakePlayHead head;
    head.bpm = bpm;
    instance.setPlayHead (&head);

    Run run;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, blockSize);

    for (int start = 0; start < totalSamples; start += blockSize)
    {
        const auto n = std::min (blockSize, totalSamples - start);
        const auto ppq = script (start);
        head.timeInSamples = start;
        head.ppq = rounding ? std::round (ppq * 1920.0) / 1920.0 : ppq;

        // The beats inside this block, from the true position.
        for (auto beat = std::ceil (ppq); beat < ppq + n / samplesPerBeat; beat += 1.0)
            run.beats.push_back (start + (juce::int64) std::llround ((beat - ppq) * samplesPerBeat));

        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, 0, n);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (view.getWritePointer (c), 1.0f, n);

        instance.processBlock (view, midi);

        for (int i = 0; i < n; ++i)
        {
            run.gain.push_back (view.getSample (0, i));
            run.channelsAgree = run.channelsAgree && view.getSample (1, i) == view.getSample (0, i);
        }
    }

    instance.setPlayHead (nullptr);
    return run;
}

std::unique_ptr<juce::AudioPluginInstance> loadStereo()
{
    auto instance = test_host::load (sampleRate, 512);
    if (instance == nullptr)
        return {};

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_TRUE (instance->setBusesLayout (layout));
    instance->prepareToPlay (sampleRate, 512);
    return instance;
}

/** Index of the steepest fall of the gain within [from, to). */
juce::int64 steepestFall (const std::vector<float>& gain, juce::int64 from, juce::int64 to)
{
    auto best = from;
    auto bestStep = 0.0f;
    for (auto i = std::max<juce::int64> (from, 1); i < std::min<juce::int64> (to, (juce::int64) gain.size()); ++i)
    {
        const auto step = gain[(size_t) i] - gain[(size_t) i - 1];
        if (step < bestStep)
        {
            bestStep = step;
            best = i;
        }
    }
    return best;
}

float largestStep (const std::vector<float>& gain)
{
    float largest = 0.0f;
    for (size_t i = 1; i < gain.size(); ++i)
        largest = std::max (largest, std::abs (gain[i] - gain[i - 1]));
    return largest;
}

// A one-pole smoother with a 2 ms time constant moves the curve by at most this fraction of
// the distance to its target per sample; the default volume depth scales it to the gain.
const float smootherStep = (float) (1.0 - std::exp (-1.0 / (0.002 * sampleRate)));
constexpr float volumeDepth = 0.85f;
} // namespace

TEST (Movement, PumpsOnTheHostBeatAtTheCyclePeriod)
{
    auto instance = loadStereo();
    ASSERT_NE (instance, nullptr);

    // PUMP, "1/4", 120 BPM, from a quarter of a beat before... after beat 0: the first beat (1.0)
    // falls on sample 18000, then every 24000 samples.
    const auto run = play (
        *instance, [] (juce::int64 s)
        { return linear (0.25, s); },
        false, 512, 5 * 24000);
    EXPECT_TRUE (run.channelsAgree);
    ASSERT_EQ (run.beats, (std::vector<juce::int64> { 18000, 42000, 66000, 90000, 114000 }));

    for (const auto beat : run.beats)
    {
        // The dip starts on the beat: the gain falls fastest on the beat's sample.
        EXPECT_NEAR ((double) steepestFall (run.gain, beat - 2000, beat + 2000), (double) beat, 1.0) << "beat at " << beat;

        // Just before the beat the gain rests near 1; within 10 ms after it, it is down by more
        // than three quarters of the depth, and it climbs back before the next beat.
        EXPECT_GT (run.gain[(size_t) beat - 1], 0.99f);
        const auto dip = std::min_element (run.gain.begin() + beat, run.gain.begin() + beat + 480);
        EXPECT_LT (*dip, 1.0f - 0.75f * volumeDepth) << "beat at " << beat;
        EXPECT_LT (dip - (run.gain.begin() + beat), 480);
        if (beat + 12000 < (juce::int64) run.gain.size())
            EXPECT_GT (run.gain[(size_t) beat + 12000], 0.95f);
    }

    EXPECT_LE (largestStep (run.gain), volumeDepth * smootherStep * 1.0001f);
}

TEST (Movement, RoundingHostsLoopsAndSeeksStayOnTheGridWithoutClicks)
{
    struct Case
    {
        const char* name;
        Script script;
        bool rounding;
        int blockSize;
        double tolerance; // samples between a beat and the steepest fall of the gain
    };

    const Case cases[] = {
        { "rounding to 1/1920 beat", [] (juce::int64 s)
          { return linear (0.25, s); },
          true, 512, 7.0 },
        { "rounding, odd block size", [] (juce::int64 s)
          { return linear (3.1, s); },
          true, 441, 7.0 },
        { "loop from 7.5 back to 4.0",
          [] (juce::int64 s)
          {
              const auto p = linear (4.0, s);
              return 4.0 + std::fmod (p - 4.0, 3.5);
          },
          false, 512, 1.0 },
        { "rounding host looping 4 to 8",
          [] (juce::int64 s)
          {
              const auto p = linear (4.0, s);
              return 4.0 + std::fmod (p - 4.0, 4.0);
          },
          true, 480, 7.0 },
        { "seek from 1.3 to 17.8 and back to 2.05",
          [] (juce::int64 s)
          {
              if (s < 40960)
                  return linear (1.3, s);
              if (s < 81920)
                  return linear (17.8, s - 40960);
              return linear (2.05, s - 81920);
          },
          false, 512, 1.0 },
    };

    for (const auto& c : cases)
    {
        auto instance = loadStereo();
        ASSERT_NE (instance, nullptr);

        const auto run = play (*instance, c.script, c.rounding, c.blockSize, 6 * 24000);
        ASSERT_GE (run.beats.size(), 5u) << c.name;

        // No click: whatever the transport does, the applied gain moves no faster than the
        // smoothed curve can move it.
        EXPECT_LE (largestStep (run.gain), volumeDepth * smootherStep * 1.0001f) << c.name;

        // On the grid: every beat of the host brings the dip, to within the host's rounding.
        for (const auto beat : run.beats)
        {
            if (beat < 2 || beat + 2 >= (juce::int64) run.gain.size())
                continue;
            EXPECT_NEAR ((double) steepestFall (run.gain, beat - 100, beat + 100), (double) beat, c.tolerance)
                << c.name << ", beat at sample " << beat;
            EXPECT_LT (*std::min_element (run.gain.begin() + beat, run.gain.begin() + std::min<juce::int64> (beat + 480, (juce::int64) run.gain.size())),
                       1.0f - 0.5f * volumeDepth)
                << c.name << ", beat at sample " << beat;
        }
    }
}

TEST (Movement, RoundingHostStaysCloseToAnExactOne)
{
    auto exact = loadStereo();
    auto rounded = loadStereo();
    ASSERT_NE (exact, nullptr);
    ASSERT_NE (rounded, nullptr);

    const Script script = [] (juce::int64 s)
    { return linear (0.6, s); };
    const auto a = play (*exact, script, false, 512, 4 * 24000);
    const auto b = play (*rounded, script, true, 512, 4 * 24000);
    ASSERT_EQ (a.gain.size(), b.gain.size());

    // A reported position off by up to 1/3840 beat moves the curve by at most 6 samples' worth;
    // through the smoother that is a small fraction of the depth, never a jump.
    float largest = 0.0f;
    for (size_t i = 0; i < a.gain.size(); ++i)
        largest = std::max (largest, std::abs (a.gain[i] - b.gain[i]));
    EXPECT_LT (largest, 7.0f * smootherStep * volumeDepth);
}
