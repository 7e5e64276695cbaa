// Tempo lock as LV2 hosts report the transport. Ardour sends a time:Position (bar, barBeat,
// beatsPerBar, beatUnit, beatsPerMinute, speed, no time:beat) only when the transport starts,
// jumps or changes tempo; between messages the plug-in must know where the host is. A DC input
// of 1 makes the output the applied gain; the beats are worked out here from the script.
#include "Lv2Host.h"

#include <cmath>
#include <functional>

namespace
{
using namespace lv2_host;

constexpr double sampleRate = 48000.0;
constexpr double bpm = 120.0;
constexpr double samplesPerBeat = 60.0 * sampleRate / bpm; // 24000: one "1/4" cycle
constexpr int blockSize = 512;
constexpr float volumeDepth = 0.85f;

/** A message the host sends at the start of the block that begins at a sample, and where the
    transport then is (in quarter notes) at that block's first sample. */
struct Message
{
    int64_t blockStart;
    Position position;
    double ppq;
};

struct Run
{
    std::vector<float> gain;
    std::vector<int64_t> beats;
};

Run play (const std::vector<Message>& messages, int totalSamples)
{
    Instance instance (sampleRate, blockSize);
    EXPECT_TRUE (instance);
    Run run;
    if (! instance)
        return run;

    double ppq = 0.0, spb = samplesPerBeat;
    bool rolling = false;
    for (int64_t start = 0; start < totalSamples; start += blockSize)
    {
        for (const auto& m : messages)
            if (m.blockStart == start)
            {
                instance.setPosition (m.position);
                ppq = m.ppq;
                spb = 60.0 * sampleRate / (double) m.position.beatsPerMinute.value_or ((float) bpm);
                rolling = m.position.speed.value_or (0.0f) != 0.0f;
            }

        if (rolling)
            for (auto beat = std::ceil (ppq); beat < ppq + blockSize / spb; beat += 1.0)
                run.beats.push_back (start + (int64_t) std::llround ((beat - ppq) * spb));

        instance.input[0].assign (blockSize, 1.0f);
        instance.input[1].assign (blockSize, 1.0f);
        instance.run (blockSize);
        run.gain.insert (run.gain.end(), instance.output[0].begin(), instance.output[0].end());

        if (rolling)
            ppq += blockSize / spb;
    }
    return run;
}

int64_t steepestFall (const std::vector<float>& gain, int64_t from, int64_t to)
{
    auto best = from;
    auto bestStep = 0.0f;
    for (auto i = std::max<int64_t> (from, 1); i < std::min<int64_t> (to, (int64_t) gain.size()); ++i)
        if (const auto step = gain[(size_t) i] - gain[(size_t) i - 1]; step < bestStep)
        {
            bestStep = step;
            best = i;
        }
    return best;
}

} // namespace

TEST (Tempo, DipsFallOnTheHostsBeatsAsLongAsTheTransportRolls)
{
    Position withBeat;
    withBeat.beat = 4.25;
    withBeat.beatsPerMinute = (float) bpm;
    withBeat.speed = 1.0f;

    struct Case
    {
        const char* name;
        std::vector<Message> messages;
    };
    const Case cases[] = {
        { "Ardour, start at bar 0 beat 0.25", { { 0, ardour (0, 0, 0.25f), 0.25 } } },
        { "Ardour, start mid-bar later in the song", { { 0, ardour (96000, 3, 2.6f), 14.6 } } },
        { "Ardour, jump from 1.3 to bar 4 beat 1.8 and back to 2.05",
          { { 0, ardour (0, 0, 1.3f), 1.3 },
            { 40960, ardour (0, 4, 1.8f), 17.8 },
            { 81920, ardour (0, 0, 2.05f), 2.05 } } },
        { "Ardour, tempo from 120 to 90 BPM at quarter note 1.9567 (sample 40960)",
          { { 0, ardour (0, 0, 0.25f), 0.25 },
            { 40960, ardour (40960, 0, 0.25f + 40960.0f / 24000.0f, 1.0f, 90.0f), 0.25 + 40960.0 / 24000.0 } } },
        { "a host that sends time:beat", { { 0, withBeat, 4.25 } } },
    };

    for (const auto& c : cases)
    {
        const auto run = play (c.messages, 6 * 24000);
        ASSERT_GE (run.beats.size(), 5u) << c.name;

        for (const auto beat : run.beats)
        {
            if (beat < 2 || beat + 480 >= (int64_t) run.gain.size())
                continue;
            // The dip starts on the beat (the steepest fall), and goes deep within 10 ms.
            EXPECT_NEAR ((double) steepestFall (run.gain, beat - 2000, beat + 2000), (double) beat, 1.0)
                << c.name << ", beat at sample " << beat;
            EXPECT_LT (*std::min_element (run.gain.begin() + beat, run.gain.begin() + beat + 480), 1.0f - 0.5f * volumeDepth)
                << c.name << ", beat at sample " << beat;
        }
    }
}

TEST (Tempo, AMessageInsideABlockCountsFromItsOwnFrame)
{
    // The transport starts at beat 0.25 on frame 100 of the first block: the first beat falls
    // 18000 samples after that frame.
    Instance instance (sampleRate, blockSize);
    ASSERT_TRUE (instance);
    instance.setPosition (ardour (0, 0, 0.25f), 100);

    std::vector<float> gain;
    for (int start = 0; start < 3 * 24000; start += blockSize)
    {
        instance.input[0].assign (blockSize, 1.0f);
        instance.input[1].assign (blockSize, 1.0f);
        instance.run (blockSize);
        gain.insert (gain.end(), instance.output[0].begin(), instance.output[0].end());
    }

    for (const int64_t beat : { 18100, 42100, 66100 })
        EXPECT_NEAR ((double) steepestFall (gain, beat - 2000, beat + 2000), (double) beat, 1.0) << beat;
}

TEST (Tempo, AStoppedTransportRunsFreeAtTheReportedTempo)
{
    // Stopped at 90 BPM: one "1/4" cycle every 32000 samples, wherever the cycle starts.
    Position stopped = ardour (0, 2, 1.0f, 0.0f);
    stopped.beatsPerMinute = 90.0f;
    const auto run = play ({ { 0, stopped, 9.0 } }, 5 * 32000);
    EXPECT_TRUE (run.beats.empty());

    const auto first = steepestFall (run.gain, 1, 32001);
    for (int k = 1; k < 4; ++k)
    {
        const auto expected = first + k * 32000;
        EXPECT_NEAR ((double) steepestFall (run.gain, expected - 4000, expected + 4000), (double) expected, 1.0) << "cycle " << k;
    }
}
