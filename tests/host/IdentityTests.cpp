// What a DAW's scanner and mixer see of the built bundle.
#include "TestHost.h"

#include <cstdint>
#include <string>
#include <vector>

using Set = juce::AudioChannelSet;

TEST (Scan, FindsOneEffectWithOurIdentity)
{
    ASSERT_TRUE (test_host::bundle().isDirectory()) << test_host::bundle().getFullPathName();
    EXPECT_EQ (test_host::bundle().getFileName(), "Halvorn TAVRO.vst3");

    const auto found = test_host::scan();
    ASSERT_EQ (found.size(), 1);
    const auto& d = *found[0];

    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_EQ (d.name, "Halvorn TAVRO");
    EXPECT_EQ (d.manufacturerName, "Halvorn");
    EXPECT_EQ (d.version, TAVRO_VERSION);
    EXPECT_EQ (d.category, "Fx|Modulation");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
}

// Eleven named parameters, the 33 curve points and the host's Bypass make 45; Bypass must come
// last, at index 44, after the plug-in's own parameters.
TEST (Instance, OffersFortyFourParametersThenBypass)
{
    auto instance = test_host::load();
    ASSERT_NE (instance, nullptr);

    juce::StringArray expected { "Shape", "Rate", "VOLUME", "PAN", "FILTER", "Cutoff Hz", "Mix",
                                 "Host sync", "Manual BPM", "Speed multiplier", "Custom curve" };
    for (int i = 1; i <= 33; ++i)
        expected.add ("Curve point " + juce::String (i));
    expected.add ("Bypass");

    const auto& params = instance->getParameters();
    ASSERT_EQ (params.size(), 45);

    for (int i = 0; i < params.size(); ++i)
        EXPECT_EQ (params[i]->getName (100), expected[i]) << "parameter " << i;

    EXPECT_EQ (instance->getBypassParameter(), params[44]);
    // Defaults are read as normalised values, so each expectation is a position in 0..1 rather
    // than the value shown to the user.
    EXPECT_NEAR (params[1]->getDefaultValue(), 2.0f / 7.0f, 1.0e-6f); // rate "1/4"
    EXPECT_NEAR (params[5]->getDefaultValue(), 1.0f, 1.0e-6f);        // cutoff 20000 Hz
    EXPECT_NEAR (params[9]->getDefaultValue(), 0.4472136f, 1.0e-5f);  // speed 1
    EXPECT_NEAR (params[43]->getDefaultValue(), 0.999088f, 1.0e-6f);  // point32
}

namespace
{
/** The VST3 parameter ID that a session and its automation store for a parameter: the 32-bit
    string hash of its ID text (h = 31 h + c over the characters, from 0), top bit cleared. */
juce::uint32 vst3ParameterId (const std::string& idText)
{
    std::uint32_t hash = 0;
    // The cast to unsigned char keeps bytes above 127 positive, and unsigned arithmetic wraps
    // modulo 2^32, so long texts overflow without undefined behaviour.
    for (const auto c : idText)
        hash = 31u * hash + (unsigned char) c;
    // Clearing the top bit keeps the result at or below 0x7fffffff.
    return hash & 0x7fffffffu;
}
} // namespace

TEST (Instance, Vst3ParameterIdsAreTheHashesOfTheIdTexts)
{
    // Two worked by hand: "pan" is 112 * 31^2 + 97 * 31 + 110 = 110749; "mix" is 108124.
    EXPECT_EQ (vst3ParameterId ("pan"), 110749u);
    EXPECT_EQ (vst3ParameterId ("mix"), 108124u);

    std::vector<std::string> ids { "shape", "rate", "volume", "pan", "filter", "cutoff",
                                   "mix", "host", "tempo", "speed", "custom" };
    // Indices below 10 get a leading zero, so the list runs point00 to point32: 11 + 33 = 44 ids,
    // one for each parameter before Bypass.
    for (int i = 0; i < 33; ++i)
        ids.push_back ((i < 10 ? "point0" : "point") + std::to_string (i));

    auto instance = test_host::load();
    ASSERT_NE (instance, nullptr);

    // JUCE's VST3 hosting names each parameter of a loaded plug-in by the ID that the plug-in's
    // edit controller gave in getParameterInfo, written as a decimal number.
    const auto& params = instance->getParameters();
    // At least, not equal: the loaded instance also carries Bypass at index 44, which has no entry
    // in the list.
    ASSERT_GE (params.size(), (int) ids.size());

    for (size_t i = 0; i < ids.size(); ++i)
    {
        // A null result means the parameter is not one JUCE's hosting made, so its ID cannot be
        // checked.
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[(int) i]);
        ASSERT_NE (hosted, nullptr);
        EXPECT_EQ (hosted->getParameterID(), juce::String (vst3ParameterId (ids[i]))) << ids[i];
    }
}

TEST (Instance, AcceptsMonoAndStereoAndRefusesMixedLayouts)
{
    auto instance = test_host::load();
    ASSERT_NE (instance, nullptr);

    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_EQ (instance->getName(), "Halvorn TAVRO");
    EXPECT_NEAR (instance->getTailLengthSeconds(), 0.1, 1.0e-9);

    struct LayoutCase
    {
        const char* name;
        Set in, out;
        bool accepted;
    };
    // Only matching mono or stereo pairs pass; any mix of the two, or a wider set, is refused.
    const LayoutCase cases[] = {
        { "mono/mono", Set::mono(), Set::mono(), true },
        { "stereo/stereo", Set::stereo(), Set::stereo(), true },
        { "mono/stereo", Set::mono(), Set::stereo(), false },
        { "stereo/mono", Set::stereo(), Set::mono(), false },
        { "quad/quad", Set::quadraphonic(), Set::quadraphonic(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (instance->checkBusesLayoutSupported (layout), c.accepted) << c.name;
    }
}

TEST (Instance, NeutralSettingsPassAudioThroughUnchanged)
{
    // Each channel count gets a freshly loaded instance, so no smoothing or filter state carries
    // over from the stereo run.
    for (const int channels : { 2, 1 })
    {
        SCOPED_TRACE (channels == 2 ? "stereo" : "mono");
        auto instance = test_host::load();
        ASSERT_NE (instance, nullptr);

        const auto set = channels == 2 ? Set::stereo() : Set::mono();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        ASSERT_TRUE (instance->setBusesLayout (layout));

        instance->prepareToPlay (48000.0, 512);
        // Setting VOLUME to normalised 0, with everything else at defaults, is the setting this
        // test treats as neutral.
        test_host::setParameter (*instance, "VOLUME", 0.0f);

        // Let any smoothing settle, then the output must equal the input bit for bit.
        auto settle = test_host::noise (channels, 48000, 7);
        // 48000 samples at 48 kHz give a full second, in 512-sample blocks, for smoothing to reach
        // its target before anything is compared.
        test_host::process (*instance, settle, 512);

        // A second noise buffer is compared, so the check does not depend on the audio used for
        // settling.
        const auto input = test_host::noise (channels, 4096, 8);
        auto output = input;
        test_host::process (*instance, output, 512);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (c, i), input.getSample (c, i)) << "channel " << c << " sample " << i;

        instance->releaseResources();
    }
}
