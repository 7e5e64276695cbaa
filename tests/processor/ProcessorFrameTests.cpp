/*
 * Checks the frame around the audio engine: which bus layouts the processor accepts, its fixed
 * buses, its answers to hosts about name, tail, MIDI and programs, the factory function, member
 * start values, and what prepareToPlay resets. runMovingBlocks drives a processor through eight
 * blocks against a playing fake host, so that its engine leaves rest. expectAtRest checks the
 * members that prepare sets back. The reset test compares a standalone ModulationEngine on which
 * prepare is called directly with the processor's own engine after prepareToPlay; both must reach
 * the same rest values while other members keep theirs.
 */
#include "Plugin.h"
#include "support/FakePlayHead.h"
#include "support/Processor.h"

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;

// Builds one input and one output bus, for asking the processor about a layout.
juce::AudioProcessor::BusesLayout makeLayout (const Set& in, const Set& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

/** Blocks that move every member of the audio path away from its rest: locked to a playing host
    that changes the rate mid-run, the filter swept, a signal through the filters. */
void runMovingBlocks (TavroProcessor& processor)
{
    test_support::FakePlayHead head;
    head.ppq = 5.3;
    processor.setPlayHead (&head);
    // This prepareToPlay only sets up the moving blocks at 48 kHz; the caller's later
    // prepareToPlay is the one under check.
    processor.prepareToPlay (48000.0, 256);
    test_support::setPlain (processor, "filter", 0.6f);
    test_support::setPlain (processor, "pan", 0.4f);
    test_support::setPlain (processor, "mix", 0.7f);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int block = 0; block < 8; ++block)
    {
        // Plain 2 and 3 are choice indices, "1/4" and then "1/8", so the rate changes after four
        // blocks.
        test_support::setPlain (processor, "rate", block < 4 ? 2.0f : 3.0f);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (c, i, (float) ((i * 5 + c) % 9) / 9.0f - 0.4f);
        processor.processBlock (buffer, midi);
        head.advance (256, 48000.0);
    }
    // head is local to this function, so the processor must not keep a pointer to it after return.
    processor.setPlayHead (nullptr);
}

/** The clock, the smoothers and the filters at rest, as construction and prepareToPlay leave
    them: the smoothers on the parameters' defaults, not on their current values. */
void expectAtRest (const tavro::ModulationEngine& e)
{
    EXPECT_EQ (e.phase, 0.0);
    EXPECT_EQ (e.syncOffset, 0.0);
    EXPECT_FALSE (e.wasSynced);
    // smoothVolume, smoothCutoff and smoothMix sit at the defaults 0.85, 20000 and 1 from the
    // parameter table.
    EXPECT_EQ (e.smoothCurve, 1.0f);
    EXPECT_EQ (e.smoothVolume, 0.85f);
    EXPECT_EQ (e.smoothPan, 0.0f);
    EXPECT_EQ (e.smoothFilter, 0.0f);
    EXPECT_EQ (e.smoothCutoff, 20000.0f);
    EXPECT_EQ (e.smoothMix, 1.0f);
    EXPECT_EQ (e.smoothFilterMix, 0.0f);
    EXPECT_EQ (e.lowpassStateL, 0.0f);
    EXPECT_EQ (e.lowpassStateR, 0.0f);
}
} // namespace

// The only layouts accepted are those whose input equals the output and is mono or stereo;
// disabled buses and an empty layout are refused.
TEST (ProcessorFrame, BusRuleAcceptsOnlyMatchingMonoOrStereo)
{
    struct LayoutCase
    {
        const char* name;
        juce::AudioProcessor::BusesLayout layout;
        bool accepted;
    };

    const LayoutCase cases[] = {
        { "mono/mono", makeLayout (Set::mono(), Set::mono()), true },
        { "stereo/stereo", makeLayout (Set::stereo(), Set::stereo()), true },
        { "mono/stereo", makeLayout (Set::mono(), Set::stereo()), false },
        { "stereo/mono", makeLayout (Set::stereo(), Set::mono()), false },
        { "LCR/LCR", makeLayout (Set::createLCR(), Set::createLCR()), false },
        { "quad/quad", makeLayout (Set::quadraphonic(), Set::quadraphonic()), false },
        { "5.1/5.1", makeLayout (Set::create5point1(), Set::create5point1()), false },
        { "disabled/disabled", makeLayout (Set::disabled(), Set::disabled()), false },
        { "stereo/disabled", makeLayout (Set::stereo(), Set::disabled()), false },
        { "no buses", juce::AudioProcessor::BusesLayout {}, false },
    };

    TavroProcessor processor;

    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (c.layout), c.accepted) << c.name;
}

TEST (ProcessorFrame, BusesAreOneStereoInputAndOutput)
{
    TavroProcessor processor;
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getDefaultLayout(), Set::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), Set::stereo());
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabledByDefault());
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabledByDefault());
}

// There is one program: setCurrentProgram and changeProgramName are ignored, and every index
// reports the name "Pump".
TEST (ProcessorFrame, HostFacingAnswers)
{
    TavroProcessor processor;
    EXPECT_EQ (processor.getName(), "Halvorn TAVRO");
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 0.1);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Pump");
    EXPECT_EQ (processor.getProgramName (7), "Pump");
    processor.changeProgramName (0, "Other");
    EXPECT_EQ (processor.getProgramName (0), "Pump");

    EXPECT_EQ (processor.apvts.state.getType().toString(), "TAVRO_STATE");
}

TEST (ProcessorFrame, CreatePluginFilterMakesAFreshProcessor)
{
    // createPluginFilter returns a raw pointer that the caller owns, held here by the unique_ptr.
    std::unique_ptr<juce::AudioProcessor> created (createPluginFilter());
    auto* tavro = dynamic_cast<TavroProcessor*> (created.get());
    ASSERT_NE (tavro, nullptr);
    EXPECT_EQ (tavro->getParameters().size(), 44);
}

TEST (ProcessorFrame, MembersStartAtTheirConstructionValues)
{
    TavroProcessor processor;
    const auto& e = processor.getEngine();

    EXPECT_EQ (processor.uiPhase.load(), 0.0f);
    EXPECT_EQ (processor.uiBpm.load(), 120.0f);
    EXPECT_FALSE (processor.uiHostLocked.load());
    // Before any prepareToPlay, the engine assumes 48 kHz, yet its coefficient of 0.01 is not the
    // 0.010363 that prepare computes for 48 kHz.
    EXPECT_EQ (e.sampleRate, 48000.0);
    EXPECT_EQ (e.smoothCoeff, 0.01f);
    expectAtRest (e);
    EXPECT_EQ (e.expectedPpq, 0.0);
    EXPECT_EQ (e.lastCycleBeats, 1.0);

    // The cached pointers are the parameter tree's own live values: each parameter moved to a
    // value of its own reads back through them.
    for (int i = 0; i < tavro::numMainParameters; ++i)
    {
        const auto* id = tavro::mainParameterIds[(size_t) i];
        // (i + 1) / 16 gives each main parameter its own value, from 1/16 to 11/16, so a pointer
        // cached for the wrong id reads a different number.
        processor.apvts.getParameter (id)->setValueNotifyingHost ((float) (i + 1) / 16.0f);
        EXPECT_EQ (processor.rawValue ((tavro::MainParameter) i), processor.apvts.getRawParameterValue (id)->load()) << id;
    }
    for (int i = 0; i < tavro::numCurvePoints; ++i)
        processor.apvts.getParameter (tavro::pointId (i))->setValueNotifyingHost ((float) i / 40.0f);
    for (int i = 0; i < tavro::numCurvePoints; ++i)
        EXPECT_EQ (processor.getCurve()[(size_t) i], (float) i / 40.0f) << i;
}

TEST (ProcessorFrame, PrepareToPlayResetsTheAudioPathToTheDefaults)
{
    struct RateCase
    {
        double sampleRate;
        // At 48 kHz: 48000 × 0.002 = 96, and 1 - e^(-1/96) ≈ 0.010363.
        float coefficient; // 1 - e^(-1 / (rate * 0.002))
    };
    const RateCase rates[] = { { 44100.0, 0.011274f }, { 48000.0, 0.010363f }, { 96000.0, 0.005195f } };

    for (const auto& c : rates)
    {
        SCOPED_TRACE (c.sampleRate);
        TavroProcessor processor;
        // A bare engine, set away from rest by hand, to check prepare on its own.
        tavro::ModulationEngine e;

        // Parameters away from their defaults must not leak into the reset values.
        processor.apvts.getParameter ("cutoff")->setValueNotifyingHost (processor.apvts.getParameter ("cutoff")->convertTo0to1 (500.0f));
        processor.apvts.getParameter ("volume")->setValueNotifyingHost (0.2f);
        runMovingBlocks (processor);

        e.phase = 0.7;
        e.syncOffset = 0.3;
        e.wasSynced = true;
        e.smoothCurve = 0.1f;
        e.smoothVolume = 0.2f;
        e.smoothPan = 0.3f;
        e.smoothFilter = 0.4f;
        e.smoothCutoff = 500.0f;
        e.smoothMix = 0.5f;
        e.smoothFilterMix = 0.6f;
        e.lowpassStateL = 0.7f;
        e.lowpassStateR = -0.7f;
        e.expectedPpq = 12.5;
        e.lastCycleBeats = 0.5;
        processor.uiPhase = 0.25f;
        processor.uiBpm = 133.0f;
        processor.uiHostLocked = true;

        // A copy taken before the reset, to prove the blocks moved the engine and to compare the
        // members that prepareToPlay keeps.
        const auto kept = processor.getEngine();
        e.prepare (c.sampleRate);
        processor.prepareToPlay (c.sampleRate, 512);

        EXPECT_EQ (e.sampleRate, c.sampleRate);
        EXPECT_NEAR (e.smoothCoeff, c.coefficient, 1.0e-6f);
        // Exact equality requires the coefficient to be computed in double and then cast to float.
        EXPECT_EQ (e.smoothCoeff, (float) (1.0 - std::exp (-1.0 / (c.sampleRate * 0.002))));
        expectAtRest (e);

        // Left as they were.
        EXPECT_EQ (e.expectedPpq, 12.5);
        EXPECT_EQ (e.lastCycleBeats, 0.5);
        EXPECT_EQ (processor.uiPhase.load(), 0.25f);
        EXPECT_EQ (processor.uiBpm.load(), 133.0f);
        EXPECT_TRUE (processor.uiHostLocked.load());

        // The processor's own engine, moved by its blocks, is reset the same way.
        ASSERT_TRUE (kept.wasSynced && kept.syncOffset != 0.0 && kept.lowpassStateL != 0.0f && kept.smoothFilterMix != 0.0f);
        const auto& reset = processor.getEngine();
        EXPECT_EQ (reset.sampleRate, c.sampleRate);
        EXPECT_EQ (reset.smoothCoeff, e.smoothCoeff);
        expectAtRest (reset);
        EXPECT_EQ (reset.expectedPpq, kept.expectedPpq);
        EXPECT_EQ (reset.lastCycleBeats, kept.lastCycleBeats);
    }
}
