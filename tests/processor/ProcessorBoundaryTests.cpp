// What processBlock and the parameter tree promise at the host's boundary, seen from outside the
// engine: the floating-point mode of the audio thread, which sample rate the clock takes from
// where, and what the parameter tree reports to hosts about versions and undo.
#include "Plugin.h"
#include "support/Processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <xmmintrin.h>

namespace
{
using test_support::setPlain;

/** The SSE control register's flush-to-zero and denormals-are-zero bits. */
constexpr unsigned int flushBits = 0x8040;

/** Keeps denormal numbers on for the calling thread while it lives, and restores the mode. */
struct DenormalsOn
{
    DenormalsOn() { _mm_setcsr (saved & ~flushBits); }
    ~DenormalsOn() { _mm_setcsr (saved); }

    const unsigned int saved = _mm_getcsr();
};
} // namespace

TEST (ProcessorBoundary, ProcessBlockFlushesDenormalsAndRestoresTheCallersMode)
{
    // A host calls processBlock with whatever floating-point mode its audio thread has; here,
    // one that keeps denormal numbers, as a thread starts out.
    DenormalsOn denormalsOn;
    const auto modeBefore = _mm_getcsr();

    volatile float tiny = std::numeric_limits<float>::min(); // the smallest normal number
    const float denormal = tiny / 16.0f;
    ASSERT_NE (denormal, 0.0f) << "this thread must keep denormals for the test to mean anything";

    TavroProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    // Denormal input through the default settings: with the flush on, the processor reads it as
    // zero and writes zeros; without it, the output is denormal too.
    juce::AudioBuffer<float> buffer (2, 256);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, (i % 2 == 0 ? 1.0f : -1.0f) * denormal * (float) (1 + i % 7));

    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    int nonZero = 0;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            nonZero += buffer.getSample (channel, i) != 0.0f ? 1 : 0;

    EXPECT_EQ (nonZero, 0) << "denormal samples came out of processBlock: the flush is missing";
    EXPECT_EQ (processor.getEngine().lowpassStateL, 0.0f);
    EXPECT_EQ (processor.getEngine().lowpassStateR, 0.0f);

    // The caller's mode is its own again afterwards (the low six bits are exception flags that
    // any arithmetic raises, not the mode).
    EXPECT_EQ (_mm_getcsr() & ~0x3Fu, modeBefore & ~0x3Fu);
    EXPECT_NE (tiny / 16.0f, 0.0f);
}

// The clock takes two rates. The phase advances by the engine's rate, the one the processor was
// prepared with; the host's position is predicted, and a jump in it recognised, by the
// framework's current rate, the one the host last set. Here they differ: framework 8000 Hz,
// engine 48000 Hz. At 240 BPM one sample is 1/2000 beat by the framework's rate and 1/12000 beat
// by the engine's.
TEST (ProcessorBoundary, ClockAdvancesByTheEngineRateAndFollowsTheHostByTheFrameworkRate)
{
    TavroProcessor processor;
    processor.setRateAndBufferSizeDetails (8000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    ASSERT_EQ (processor.getSampleRate(), 8000.0);

    test_support::FakePlayHead playHead;
    playHead.bpm = 240.0;
    processor.setPlayHead (&playHead);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    const auto run = [&] (double ppq, int numSamples)
    {
        playHead.ppq = ppq;
        buffer.setSize (2, numSamples, false, false, true);
        buffer.clear();
        processor.processBlock (buffer, midi);
    };

    // "1/4" at speed 1: one beat per cycle.
    run (0.0, 100);
    EXPECT_TRUE (processor.uiHostLocked.load());
    EXPECT_NEAR (processor.getEngine().expectedPpq, 0.05, 1.0e-12);      // 100 / 2000 beat
    EXPECT_NEAR (processor.getEngine().phase, 100.0 / 12000.0, 1.0e-12); // 100 samples at 1/12000 cycle

    // Speed 2 (half a beat per cycle), the host exactly where predicted: the clock carries on
    // from its own phase and keeps the difference to the host's grid as its offset.
    setPlain (processor, "speed", 2.0f);
    run (0.05, 100);
    const auto offset = 100.0 / 12000.0 - 0.1 + 1.0; // the phase minus the host's cycle position
    EXPECT_NEAR (processor.getEngine().syncOffset, offset, 1.0e-12);
    EXPECT_NEAR (processor.getEngine().phase, 100.0 / 12000.0 + 100.0 / 6000.0, 1.0e-12);
    EXPECT_NEAR (processor.getEngine().expectedPpq, 0.1, 1.0e-12);

    // The host comes 0.0005 beat later than predicted: within the tolerance of two samples at
    // the framework's rate (0.001 beat), beyond it at the engine's (0.000167 beat). No jump, so
    // the offset stays; a jump would have snapped the phase to the host's grid (0.201).
    run (0.1005, 60);
    EXPECT_NEAR (processor.getEngine().syncOffset, offset, 1.0e-12);
    EXPECT_NEAR (processor.getEngine().phase, offset + 0.201 - 1.0 + 60.0 / 6000.0, 1.0e-9);

    processor.setPlayHead (nullptr);
}

TEST (ProcessorBoundary, ParametersCarryNoVersionHintAndTheTreeNoUndoManager)
{
    TavroProcessor processor;

    // A version hint above 0 would tell hosts (AU, and the VST3 wrapper's checks) that the
    // parameter appeared in a later release than the first one.
    for (auto* parameter : processor.getParameters())
        EXPECT_EQ (parameter->getVersionHint(), 0) << parameter->getName (100);

    // Hosts keep the undo history of parameter changes; one of the plug-in's own would record
    // every automation move and restore twice.
    EXPECT_EQ (processor.apvts.undoManager, nullptr);
}
