// A DAW saves a session holding our state and opens it in a fresh instance. The VST3 wrapper adds
// data of its own after our blob; the state must survive the trip, and a damaged one must keep
// the settings the instance has.
#include "TestHost.h"

#include "../state/StateBlobs.h"

namespace
{
/** Normalised values for the 44 parameters, all away from the defaults and on the parameters'
    own steps, so that the plug-in stores each exactly. */
std::vector<float> movedValues()
{
    std::vector<float> v {
        0.8f,        // shape: TRANCE
        6.0f / 7.0f, // rate: 1/8 D
        0.37f,       // volume
        0.62f,       // pan
        0.18f,       // filter
        0.0f,        // cutoff: 40 Hz
        0.71f,       // mix
        0.0f,        // host sync off
        0.5f,        // tempo: 165
        1.0f,        // speed: 4
        1.0f,        // custom curve on
    };

    for (int i = 0; i < 33; ++i)
        v.push_back (0.01f + 0.03f * (float) i);

    return v;
}

std::vector<float> valuesOf (juce::AudioPluginInstance& instance)
{
    std::vector<float> v;
    for (int i = 0; i < 44; ++i)
        v.push_back (instance.getParameters()[i]->getValue());
    return v;
}

void expectValues (juce::AudioPluginInstance& instance, const std::vector<float>& expected)
{
    const auto actual = valuesOf (instance);
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], 1.0e-6f) << instance.getParameters()[(int) i]->getName (100);
}

/** Sets the parameters as a host's automation does and lets the plug-in process them. */
void setAndProcess (juce::AudioPluginInstance& instance, const std::vector<float>& values)
{
    for (size_t i = 0; i < values.size(); ++i)
        instance.getParameters()[(int) i]->setValueNotifyingHost (values[i]);

    auto buffer = test_host::noise (2, 1024);
    test_host::process (instance, buffer, 512);
}

/** The plug-in's own part of a state the host saved: what its component wrote. */
juce::MemoryBlock componentState (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock component;
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());

    if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
        ADD_FAILURE() << "the host's state holds no component state";
    else
        component.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText());

    return component;
}

/** The same host state with the component's part replaced. */
juce::MemoryBlock withComponentState (const juce::MemoryBlock& hostState, const juce::MemoryBlock& component)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto* element = xml->getChildByName ("IComponent");
    element->deleteAllChildElements();
    element->addTextElement (component.toBase64Encoding());

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    return result;
}

/** The length of our blob at the start of the component's state: header, text, zero byte. */
size_t ourBlobSize (const juce::MemoryBlock& component)
{
    const auto* bytes = static_cast<const juce::uint8*> (component.getData());
    return 8 + ((size_t) bytes[4] | ((size_t) bytes[5] << 8) | ((size_t) bytes[6] << 16) | ((size_t) bytes[7] << 24)) + 1;
}

/** The component state with our blob swapped for another and the wrapper's data kept. */
juce::MemoryBlock replaceOurBlob (const juce::MemoryBlock& component, const juce::MemoryBlock& blob)
{
    juce::MemoryBlock result (blob);
    const auto ours = ourBlobSize (component);
    result.append (static_cast<const char*> (component.getData()) + ours, component.getSize() - ours);
    return result;
}

class SessionThroughHost : public testing::Test
{
protected:
    void SetUp() override
    {
        source = test_host::load();
        ASSERT_NE (source, nullptr);
        setAndProcess (*source, moved);
        source->getStateInformation (hostState);
    }

    const std::vector<float> moved = movedValues();
    std::unique_ptr<juce::AudioPluginInstance> source;
    juce::MemoryBlock hostState;
};

TEST_F (SessionThroughHost, StateCarriesOurBlobFollowedByTheWrappersData)
{
    const auto component = componentState (hostState);
    ASSERT_GT (component.getSize(), 9u);
    const auto* bytes = static_cast<const juce::uint8*> (component.getData());
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[3], 0x21);

    const auto ours = ourBlobSize (component);
    ASSERT_LT (ours, component.getSize()) << "the wrapper added nothing after our blob";
    EXPECT_EQ (bytes[ours - 1], 0);
    EXPECT_TRUE (juce::String::fromUTF8 ((const char*) bytes + 8, (int) ours - 9).contains ("<TAVRO_STATE>"));
}

TEST_F (SessionThroughHost, FreshInstanceGetsEveryParameterBack)
{
    auto target = test_host::load();
    ASSERT_NE (target, nullptr);
    expectValues (*source, moved);

    target->setStateInformation (hostState.getData(), (int) hostState.getSize());
    expectValues (*target, moved);

    // And it still processes with them, and saves them again unchanged.
    auto buffer = test_host::noise (2, 1024);
    test_host::process (*target, buffer, 512);
    juce::MemoryBlock again;
    target->getStateInformation (again);
    auto third = test_host::load();
    ASSERT_NE (third, nullptr);
    third->setStateInformation (again.getData(), (int) again.getSize());
    expectValues (*third, moved);
}

TEST_F (SessionThroughHost, DamagedStateKeepsTheInstancesSettings)
{
    auto target = test_host::load();
    ASSERT_NE (target, nullptr);
    std::vector<float> own (44, 0.0f);
    own[2] = 0.25f; // volume
    own[5] = 1.0f;  // cutoff 20000 Hz
    own[6] = 1.0f;  // mix
    own[7] = 1.0f;  // host sync
    own[8] = 0.25f; // tempo 97.5
    own[9] = 0.0f;  // speed 0.25
    for (int i = 0; i < 33; ++i)
        own[(size_t) (11 + i)] = 0.5f;
    setAndProcess (*target, own);
    expectValues (*target, own);

    // Our blob with one value out of its range, everything else of the session intact.
    auto params = state_blobs::fullState();
    const auto damaged = state_blobs::blob (state_blobs::xml (state_blobs::with (params, "shape", "6")));
    const auto session = withComponentState (hostState, replaceOurBlob (componentState (hostState), damaged));

    target->setStateInformation (session.getData(), (int) session.getSize());
    expectValues (*target, own);

    // The same session with the value in range loads.
    const auto repaired = state_blobs::blob (state_blobs::xml (params));
    const auto good = withComponentState (hostState, replaceOurBlob (componentState (hostState), repaired));
    target->setStateInformation (good.getData(), (int) good.getSize());
    EXPECT_NEAR (target->getParameters()[0]->getValue(), 0.8f, 1.0e-6f);                                // shape 4
    EXPECT_NEAR (target->getParameters()[5]->getValue(), std::pow (2460.0f / 19960.0f, 0.3f), 1.0e-5f); // 2500 Hz
}

TEST_F (SessionThroughHost, EarlierNineParameterStateLoads)
{
    auto target = test_host::load();
    ASSERT_NE (target, nullptr);
    setAndProcess (*target, moved);

    const auto legacy = state_blobs::blob (state_blobs::xml (state_blobs::legacyState()));
    const auto session = withComponentState (hostState, replaceOurBlob (componentState (hostState), legacy));
    target->setStateInformation (session.getData(), (int) session.getSize());

    const auto values = valuesOf (*target);
    EXPECT_NEAR (values[0], 3.0f / 5.0f, 1.0e-6f);                        // shape GATE
    EXPECT_NEAR (values[5], std::pow (840.0f / 19960.0f, 0.3f), 1.0e-5f); // cutoff 880 Hz
    EXPECT_NEAR (values[9], std::sqrt (0.75f / 3.75f), 1.0e-5f);          // speed back to 1
    EXPECT_EQ (values[10], 0.0f);                                         // custom curve off
    EXPECT_NEAR (values[11 + 16], 0.969803f, 1.0e-6f);                    // point 16 on the PUMP curve
}
} // namespace
