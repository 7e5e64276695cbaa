// The same setting and transport must sound the same from every build of the plug-in. The Linux
// build's host writes its output as a reference render; the Windows build's host, loading the
// Windows DLL under Wine, compares its own output with it.
//
// The build defines where (tests/host/CMakeLists.txt):
//   TAVRO_REFERENCE_RENDER_OUT  file to write this build's render to (raw little-endian float32,
//                               channel after channel); an environment variable of the same
//                               name overrides it
//   TAVRO_REFERENCE_RENDER_IN   a reference render to compare with
#include "TestHost.h"

#include <cstring>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int channels = 2;
constexpr int blockSize = 441; // not a power of two, as hosts may use
constexpr int numSamples = 3 * 44100;

// The audio path calls no function of the C library whose last bit may differ between builds:
// its exponentials and cosine are the engine's own (engine/VectorMath.h). Every build must
// therefore give the same bits.
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

/** Every movement deep enough to show, a dotted rate with a speed multiplier, a lowered cutoff and
    some dry signal, following a host transport that starts mid-bar. */
juce::AudioBuffer<float> renderFixedSetting (juce::MemoryBlock* hostState = nullptr)
{
    auto instance = test_host::load (sampleRate, blockSize);
    if (instance == nullptr)
        return {};

    const auto& params = instance->getParameters();
    const std::pair<int, float> settings[] = {
        { 0, 0.2f },        // shape: SINE
        { 1, 6.0f / 7.0f }, // rate: 1/8 D
        { 2, 0.9f },        // volume
        { 3, 0.7f },        // pan
        { 4, 0.6f },        // filter
        { 5, 0.55f },       // cutoff
        { 6, 0.85f },       // mix
        { 7, 1.0f },        // host sync on
        { 9, 0.6f },        // speed
    };
    for (const auto& [index, value] : settings)
        params[index]->setValueNotifyingHost (value);

    instance->prepareToPlay (sampleRate, blockSize);

    test_host::FakePlayHead playHead;
    playHead.bpm = 126.0;
    playHead.ppq = 2.75;
    playHead.playing = true;

    auto buffer = test_host::noise (channels, numSamples, 11); // as the test below compares
    test_host::process (*instance, buffer, blockSize, &playHead);
    instance->releaseResources();

    if (hostState != nullptr)
        instance->getStateInformation (*hostState);

    return buffer;
}

// The environment may name another file to write, for a test that needs the render of its own
// (the LV2 test host compares with it).
#ifdef TAVRO_REFERENCE_RENDER_OUT
const juce::String outPath = juce::SystemStats::getEnvironmentVariable ("TAVRO_REFERENCE_RENDER_OUT", TAVRO_REFERENCE_RENDER_OUT);
#else
const juce::String outPath = juce::SystemStats::getEnvironmentVariable ("TAVRO_REFERENCE_RENDER_OUT", {});
#endif
#ifdef TAVRO_REFERENCE_RENDER_IN
const juce::String inPath (TAVRO_REFERENCE_RENDER_IN);
#else
const juce::String inPath;
#endif
} // namespace

TEST (ReferenceRender, FixedSettingAndPlayHeadMatchTheReference)
{
    juce::MemoryBlock hostState;
    const auto output = renderFixedSetting (&hostState);
    ASSERT_EQ (output.getNumChannels(), channels);
    ASSERT_EQ (output.getNumSamples(), numSamples);

    // The setting moves the signal a long way from the dry input: the comparison below is one of
    // the effect's work, not of audio passed through.
    const auto input = test_host::noise (channels, numSamples, 11);
    float largestChange = 0.0f;
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples; ++i)
            largestChange = std::max (largestChange, std::abs (output.getSample (c, i) - input.getSample (c, i)));
    ASSERT_GT (largestChange, 0.1f);

    ASSERT_TRUE (outPath.isNotEmpty() || inPath.isNotEmpty()) << "the build names no reference render to write or compare";

    if (outPath.isNotEmpty())
    {
        const juce::File file (outPath);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        file.deleteFile();
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk()) << outPath;
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < numSamples; ++i)
                ASSERT_TRUE (stream.writeFloat (output.getSample (c, i)));
    }

    // The state the component saved with the setting, for a test that compares the formats'
    // states (the LV2 test host).
    const auto statePath = juce::SystemStats::getEnvironmentVariable ("TAVRO_REFERENCE_STATE_OUT", {});
    if (statePath.isNotEmpty())
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        ASSERT_NE (xml, nullptr);
        const auto* component = xml->getChildByName ("IComponent");
        ASSERT_NE (component, nullptr) << "the host's state holds no component state";
        juce::MemoryBlock componentState;
        ASSERT_TRUE (componentState.fromBase64Encoding (component->getAllSubText()));
        ASSERT_TRUE (juce::File (statePath).replaceWithData (componentState.getData(), componentState.getSize())) << statePath;
    }

    if (inPath.isNotEmpty())
    {
        juce::MemoryBlock reference;
        ASSERT_TRUE (juce::File (inPath).loadFileAsData (reference)) << "no reference render at " << inPath;
        ASSERT_EQ (reference.getSize(), sizeof (float) * (size_t) (channels * numSamples)) << inPath;

        juce::MemoryInputStream stream (reference, false);
        float largest = 0.0f;
        int differing = 0;
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < numSamples; ++i)
            {
                const auto expected = stream.readFloat();
                const auto actual = output.getSample (c, i);
                ASSERT_TRUE (std::isfinite (actual)) << "channel " << c << " sample " << i;
                const auto difference = std::abs (actual - expected);
                largest = std::max (largest, difference);
                differing += sameBits (actual, expected) ? 0 : 1;
                ASSERT_TRUE (sameBits (actual, expected)) << "channel " << c << " sample " << i << ": " << actual << " against " << expected;
            }

        std::cout << "largest difference from the reference: " << largest << " (" << differing << " of "
                  << channels * numSamples << " samples differ)" << std::endl;
        RecordProperty ("largest_difference", juce::String (largest, 9).toStdString());
        RecordProperty ("differing_samples", differing);
    }
}
