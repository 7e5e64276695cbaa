// The tempo clock as a host drives it: a processor, a play head whose answers the test sets,
// and blocks of audio. Expected positions are worked out here from the host's numbers.
#include "Plugin.h"
#include "support/Processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace
{
using test_support::FakePlayHead;

double frac (double x) { return x - std::floor (x); }

constexpr double rate = 48000.0;

struct ClockTest : ::testing::Test
{
    void SetUp() override
    {
        processor.setPlayHead (&head);
        processor.setPlayConfigDetails (2, 2, rate, 512);
        processor.prepareToPlay (rate, 512);
    }

    void set (const char* id, float plainValue) { test_support::setPlain (processor, id, plainValue); }

    /** One block of n samples; then the host moves on by n samples at hostBpm (the play
        head's own tempo unless the test says otherwise), as a playing transport does. */
    void run (int n, std::optional<double> hostBpm = {})
    {
        juce::AudioBuffer<float> buffer (2, n);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        const auto moving = hostBpm ? hostBpm : head.bpm;
        if (head.playing && head.ppq && moving)
            *head.ppq += n * *moving / (60.0 * rate);
    }

    /** A parameter's raw value as the audio path reads it (snapped to the parameter's grid). */
    float raw (const char* id) { return test_support::plain (processor, id); }

    double phase() const { return processor.getEngine().phase; }

    TavroProcessor processor;
    FakePlayHead head;
};

struct CycleCase
{
    const char* name;
    int rateIndex;
    float speed;
    double samplesPerCycle; // at 120 BPM and 48 kHz
};
} // namespace

TEST_F (ClockTest, CycleLengthFollowsRateAndSpeed)
{
    const CycleCase cases[] = {
        { "1 bar", 0, 1.0f, 96000.0 },
        { "1/2", 1, 1.0f, 48000.0 },
        { "1/4", 2, 1.0f, 24000.0 },
        { "1/8", 3, 1.0f, 12000.0 },
        { "1/16", 4, 1.0f, 6000.0 },
        { "1/32", 5, 1.0f, 3000.0 },
        { "1/8 D", 6, 1.0f, 18000.0 },
        { "1/8 T", 7, 1.0f, 8000.0 },
        { "1/8 T at speed 2", 7, 2.0f, 4000.0 },
        { "1 bar at speed 0.25 (16 beats)", 0, 0.25f, 384000.0 },
        { "1/32 at speed 4 (1/32 beat)", 5, 4.0f, 750.0 },
        { "1/4 at speed 1.5", 2, 1.5f, 16000.0 },
    };

    set ("host", 0.0f);

    for (const auto& c : cases)
    {
        set ("rate", (float) c.rateIndex);
        set ("speed", c.speed);
        processor.prepareToPlay (rate, 512);

        const auto speed = raw ("speed");
        ASSERT_NEAR (speed, c.speed, 1.0e-6f) << c.name;

        run (1000);
        EXPECT_NEAR (phase(), frac (1000.0 * (speed / c.speed) / c.samplesPerCycle), 1.0e-12) << c.name;
        EXPECT_EQ (processor.uiPhase.load(), (float) phase()) << c.name;
        EXPECT_EQ (processor.uiBpm.load(), 120.0f) << c.name;
        EXPECT_FALSE (processor.uiHostLocked.load()) << c.name;
    }
}

TEST_F (ClockTest, FirstLockedBlockSnapsToTheHostGrid)
{
    // Free-running first (transport stopped), so the phase is somewhere else.
    head.playing = false;
    run (5000);
    ASSERT_NEAR (phase(), 5000.0 / 24000.0, 1.0e-12);

    // Playing from 10.3 quarter notes: the block starts at phase 0.3.
    head.playing = true;
    head.ppq = 10.3;
    run (0);
    EXPECT_NEAR (phase(), 0.3, 1.0e-12);
    EXPECT_EQ (processor.getEngine().syncOffset, 0.0);
    EXPECT_TRUE (processor.uiHostLocked.load());
    EXPECT_EQ (processor.uiPhase.load(), (float) phase());

    // And from there it runs at 120 BPM: a block of 480 samples is 0.02 cycles.
    run (480);
    EXPECT_NEAR (phase(), 0.32, 1.0e-12);
}

TEST_F (ClockTest, ALoopOrASeekSnapsBackToTheGrid)
{
    // "1/4" from 5.0, then "1/2" from 6.5, which carries the phase on with an offset of 0.25;
    // then the host loops from 8.0 back to 4.0.
    head.ppq = 5.0;
    for (int i = 0; i < 30; ++i)
        run (1200); // 0.05 beats each
    ASSERT_NEAR (*head.ppq, 6.5, 1.0e-9);

    set ("rate", 1.0f);
    run (0);
    EXPECT_NEAR (phase(), 0.5, 1.0e-9);
    EXPECT_NEAR (processor.getEngine().syncOffset, 0.25, 1.0e-9);

    for (int i = 0; i < 30; ++i)
        run (1200);
    ASSERT_NEAR (*head.ppq, 8.0, 1.0e-9);
    EXPECT_NEAR (phase(), 0.25, 1.0e-9); // 8.0 / 2 + 0.25, still shifted

    head.ppq = 4.0; // the loop
    run (0);
    EXPECT_EQ (phase(), 0.0);
    EXPECT_EQ (processor.getEngine().syncOffset, 0.0);

    // A seek forward snaps as well.
    run (1200);
    head.ppq = 13.5;
    run (0);
    EXPECT_EQ (phase(), 0.75);
}

TEST_F (ClockTest, RateOrSpeedChangeWhileLockedKeepsThePhase)
{
    struct Change
    {
        const char* name;
        const char* id;
        float value; // halves the cycle: 1 beat becomes 0.5
    };
    const Change changes[] = { { "rate 1/4 to 1/8", "rate", 3.0f }, { "speed 1 to 2", "speed", 2.0f } };

    for (const auto& change : changes)
    {
        set ("rate", 2.0f);
        set ("speed", 1.0f);
        processor.prepareToPlay (rate, 512);

        // The first block ends exactly where the second begins: 10.3 quarter notes.
        head.ppq = 10.3 - 512 * 120.0 / (60.0 * rate);
        run (512);
        ASSERT_NEAR (*head.ppq, 10.3, 1.0e-12);
        ASSERT_NEAR (phase(), 0.3, 1.0e-9);

        set (change.id, change.value);
        run (512);

        // The block started at 0.3 (not at frac (10.3 / 0.5) = 0.6) and ran twice as fast.
        EXPECT_NEAR (processor.getEngine().syncOffset, 0.7, 1.0e-9) << change.name;
        EXPECT_NEAR (phase(), 0.3 + 512.0 / 12000.0, 1.0e-9) << change.name;

        // The next block follows the host again, with the offset kept.
        const auto ppq = *head.ppq;
        run (0);
        EXPECT_NEAR (phase(), frac (0.7 + ppq / 0.5), 1.0e-9) << change.name;
        EXPECT_NEAR (processor.getEngine().syncOffset, 0.7, 1.0e-9) << change.name;
    }
}

TEST_F (ClockTest, SmallDeviationsKeepTheOffsetLargerOnesSnap)
{
    struct Case
    {
        double deviation; // beats; the tolerance at 120 BPM and 48 kHz is 0.0001
        bool snaps;
    };
    const Case cases[] = { { 0.00005, false }, { -0.00009, false }, { 0.0002, true }, { -0.01, true } };

    for (const auto& c : cases)
    {
        processor.prepareToPlay (rate, 512);
        set ("rate", 2.0f);
        head.ppq = 10.3 - 512 * 120.0 / (60.0 * rate);
        run (512);
        set ("rate", 3.0f);
        run (512); // offset 0.7 from here

        *head.ppq += c.deviation;
        run (0);
        EXPECT_NEAR (processor.getEngine().syncOffset, c.snaps ? 0.0 : 0.7, 1.0e-9) << c.deviation;
    }
}

TEST_F (ClockTest, StoppedHostWithTempoRunsFreeAtTheHostTempo)
{
    set ("tempo", 100.0f);
    head.playing = false;
    head.bpm = 90.0;
    head.ppq = 7.7;

    run (2000);
    EXPECT_NEAR (phase(), 2000.0 * 90.0 / (60.0 * rate), 1.0e-12);
    EXPECT_EQ (processor.uiBpm.load(), 90.0f);
    EXPECT_FALSE (processor.uiHostLocked.load());
}

TEST_F (ClockTest, PlayingHostWithoutTempoUsesTheManualTempoAndSnapsEveryBlock)
{
    // The host really runs at 120 BPM but reports no tempo; the clock assumes 100.
    set ("tempo", 100.0f);
    const auto tempo = raw ("tempo");
    head.bpm.reset();
    head.ppq = 2.1;

    for (int block = 0; block < 20; ++block)
    {
        const auto start = *head.ppq;
        run (512, 120.0);
        EXPECT_NEAR (phase(), frac (start + 512.0 * tempo / (60.0 * rate)), 1.0e-9) << "block " << block;
        EXPECT_EQ (processor.uiBpm.load(), tempo);
        EXPECT_TRUE (processor.uiHostLocked.load());
    }
}

TEST_F (ClockTest, WhatTheHostFailsToReportIsIgnored)
{
    struct Case
    {
        const char* name;
        bool answers;
        bool playing;
        std::optional<double> bpm, ppq;
        float expectedBpm; // 0: the manual tempo
        bool locked;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        { "no position", false, true, 140.0, 1.0, 0.0f, false },
        { "no musical position", true, true, 140.0, std::nullopt, 140.0f, false },
        { "non-finite position", true, true, 140.0, nan, 140.0f, false },
        { "NaN tempo", true, true, nan, 1.25, 0.0f, true },
        { "infinite tempo", true, true, inf, 1.25, 0.0f, true },
        { "zero tempo", true, true, 0.0, 1.25, 0.0f, true },
        { "negative tempo", true, true, -120.0, 1.25, 0.0f, true },
    };

    for (const auto& c : cases)
    {
        processor.prepareToPlay (rate, 512);
        set ("tempo", 100.0f);
        const auto expectedBpm = c.expectedBpm > 0.0f ? c.expectedBpm : raw ("tempo");
        head.answers = c.answers;
        head.playing = c.playing;
        head.bpm = c.bpm;
        head.ppq = c.ppq;

        run (0);
        EXPECT_EQ (processor.uiBpm.load(), expectedBpm) << c.name;
        EXPECT_EQ (processor.uiHostLocked.load(), c.locked) << c.name;
        EXPECT_EQ (phase(), c.locked ? 0.25 : 0.0) << c.name;

        head.playing = false; // runs free from here, at the reported tempo when it is usable
        run (960);
        EXPECT_NEAR (phase() - (c.locked ? 0.25 : 0.0), 960.0 * expectedBpm / (60.0 * rate), 1.0e-12) << c.name;
    }
}

TEST_F (ClockTest, HostSyncOffOrNoPlayHeadRunsAtTheManualTempo)
{
    set ("tempo", 150.0f);
    const auto tempo = raw ("tempo");
    ASSERT_NEAR (tempo, 150.0f, 0.001f);

    set ("host", 0.0f);
    head.ppq = 3.3;
    run (1000);
    EXPECT_EQ (head.calls, 0) << "the play head is not even asked";
    EXPECT_NEAR (phase(), 1000.0 * tempo / (60.0 * rate), 1.0e-12);
    EXPECT_EQ (processor.uiBpm.load(), tempo);
    EXPECT_FALSE (processor.uiHostLocked.load());

    set ("host", 1.0f);
    processor.setPlayHead (nullptr);
    processor.prepareToPlay (rate, 512);
    run (1000);
    EXPECT_NEAR (phase(), 1000.0 * tempo / (60.0 * rate), 1.0e-12);
    EXPECT_FALSE (processor.uiHostLocked.load());
}

TEST_F (ClockTest, EmptyBlocksQueryAndPublishButDoNotAdvance)
{
    head.ppq = 6.6;
    run (0);
    EXPECT_EQ (head.calls, 1);
    EXPECT_TRUE (processor.getEngine().wasSynced);
    EXPECT_EQ (processor.getEngine().expectedPpq, 6.6);
    EXPECT_NEAR (phase(), 0.6, 1.0e-12);
    EXPECT_EQ (processor.uiPhase.load(), (float) phase());
    EXPECT_TRUE (processor.uiHostLocked.load());

    set ("rate", 0.0f);
    run (0);
    EXPECT_EQ (processor.getEngine().lastCycleBeats, 4.0);

    // A buffer without channels: nothing at all happens.
    const auto before = processor.getEngine();
    processor.uiPhase = 0.125f;
    juce::AudioBuffer<float> none (0, 256);
    juce::MidiBuffer midi;
    processor.processBlock (none, midi);
    EXPECT_EQ (head.calls, 2);
    EXPECT_EQ (processor.uiPhase.load(), 0.125f);
    EXPECT_EQ (processor.getEngine().phase, before.phase);
    EXPECT_EQ (processor.getEngine().expectedPpq, before.expectedPpq);
}

TEST_F (ClockTest, PrepareToPlayRestartsTheClock)
{
    head.ppq = 10.3 - 512 * 120.0 / (60.0 * rate);
    run (512);
    set ("rate", 3.0f);
    run (512);
    ASSERT_NEAR (processor.getEngine().syncOffset, 0.7, 1.0e-9);

    processor.prepareToPlay (rate, 512);
    EXPECT_EQ (phase(), 0.0);
    EXPECT_FALSE (processor.getEngine().wasSynced);

    // The host carries on without a jump, yet the first block after the reset snaps.
    const auto ppq = *head.ppq;
    run (0);
    EXPECT_EQ (processor.getEngine().syncOffset, 0.0);
    EXPECT_NEAR (phase(), frac (ppq / 0.5), 1.0e-12);
}
