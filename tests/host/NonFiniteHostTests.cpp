// Values that are not usable numbers, as a broken host sends them to the VST3: NaN normalised
// parameter values (through the controller and the audio thread's parameter queue, as JUCE's
// hosting sends them), NaN transport fields, a sample rate of 0. Two instances run side by side
// on the same input, one given the bad value and one not: a bad value must change nothing, so
// their outputs are the same bits, and always finite.
#include "TestHost.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <cmath>
#include <limits>

// A namespace of its own: the test programs compile their files in batches.
namespace host_non_finite
{
using namespace test_host;

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

/** Runs a block of the same noise through both instances and checks their outputs. */
void runSideBySide (juce::AudioPluginInstance& given, juce::AudioPluginInstance& spared, int seed, FakePlayHead* givenHead = nullptr,
                    FakePlayHead* sparedHead = nullptr)
{
    auto a = noise (2, 512, seed);
    auto b = a;
    process (given, a, 512, givenHead);
    process (spared, b, 512, sparedHead);

    for (int channel = 0; channel < 2; ++channel)
    {
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            ASSERT_TRUE (std::isfinite (a.getSample (channel, i))) << "sample " << i;
            ASSERT_EQ (a.getSample (channel, i), b.getSample (channel, i)) << "sample " << i;
        }
    }
}

TEST (NonFiniteHost, ANanParameterKeepsItsLastGoodValueAndTheNextValueArrives)
{
    const char* names[] = { "VOLUME", "PAN", "FILTER", "Cutoff Hz", "Mix", "Manual BPM", "Speed multiplier", "Curve point 6", "Shape", "Rate",
                            "Host sync", "Custom curve" };

    for (const auto* name : names)
    {
        SCOPED_TRACE (name);
        auto given = load();
        auto spared = load();
        ASSERT_TRUE (given != nullptr && spared != nullptr);

        // A first value away from the default and from the range's start, NaN, then a second.
        for (auto* instance : { given.get(), spared.get() })
        {
            setParameter (*instance, "FILTER", 0.8f);
            setParameter (*instance, "Host sync", 0.0f);
            setParameter (*instance, name, 0.9f);
        }

        runSideBySide (*given, *spared, 1);
        setParameter (*given, name, notANumber);
        runSideBySide (*given, *spared, 2);
        runSideBySide (*given, *spared, 3);

        for (auto* instance : { given.get(), spared.get() })
            setParameter (*instance, name, 0.3f);

        runSideBySide (*given, *spared, 4);
        runSideBySide (*given, *spared, 5);
    }
}

TEST (NonFiniteHost, TransportFieldsThatAreNotNumbersCarryNoInformation)
{
    auto given = load();
    auto spared = load();
    ASSERT_TRUE (given != nullptr && spared != nullptr);

    for (auto* instance : { given.get(), spared.get() })
        setParameter (*instance, "FILTER", 0.8f);

    // A playing transport whose tempo and position are NaN, against one that reports neither.
    FakePlayHead broken, silent;
    broken.bpm = (double) notANumber;
    broken.ppq = (double) notANumber;
    silent.bpm.reset();
    silent.ppq.reset();

    for (int block = 0; block < 20; ++block)
        runSideBySide (*given, *spared, block, &broken, &silent);
}

TEST (NonFiniteHost, SetupProcessingRefusesASampleRateThatIsNotPositiveAndFinite)
{
    using namespace Steinberg;

    auto instance = load();
    ASSERT_TRUE (instance != nullptr);
    instance->releaseResources(); // inactive, where a host may set processing up

    struct FindComponent final : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Vst::IComponent* component = nullptr;
    } visitor;

    instance->getExtensions (visitor);
    auto* component = visitor.component;
    ASSERT_NE (component, nullptr);
    Vst::IAudioProcessor* processor = nullptr;
    ASSERT_EQ (component->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor)), kResultOk);

    const auto setUp = [processor] (double rate)
    {
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, 512, rate };
        return processor->setupProcessing (setup);
    };

    for (const auto rate : { 0.0, -1.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
        EXPECT_EQ (setUp (rate), kResultFalse) << rate;

    EXPECT_EQ (setUp (48000.0), kResultTrue);
    processor->release();

    // A host that goes on after the refusal gets what the last accepted rate gives, never NaN.
    instance->prepareToPlay (0.0, 512);
    auto buffer = noise (2, 4096);
    process (*instance, buffer, 512);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (channel, i))) << "sample " << i;
}
} // namespace host_non_finite
