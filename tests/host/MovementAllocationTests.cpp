// The loaded plug-in allocates nothing per block while it does real work: PUMP and a drawn
// curve, the filter sweeping with the curve, the host playing.
#include "TestHost.h"
#include "support/AllocationCounter.h"

namespace
{
std::size_t allocationsWhileWorking (int channels, bool customCurve)
{
    auto instance = test_host::load (48000.0, 512);
    if (instance == nullptr)
        return 0;

    const auto set = channels == 2 ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    EXPECT_TRUE (instance->setBusesLayout (layout));
    instance->prepareToPlay (48000.0, 512);

    // Normalised values: PUMP, "1/8", full filter depth around a mid cutoff, some balance.
    test_host::setParameter (*instance, "Shape", 0.0f);
    test_host::setParameter (*instance, "Rate", 3.0f / 7.0f);
    test_host::setParameter (*instance, "FILTER", 1.0f);
    test_host::setParameter (*instance, "Cutoff Hz", 0.7f);
    test_host::setParameter (*instance, "PAN", 0.6f);
    test_host::setParameter (*instance, "Mix", 0.9f);
    if (customCurve)
    {
        test_host::setParameter (*instance, "Custom curve", 1.0f);
        for (int i = 1; i <= 33; ++i)
            test_host::setParameter (*instance, "Curve point " + juce::String (i), (float) ((i * 5) % 11) / 10.0f);
    }

    test_host::FakePlayHead playHead;
    playHead.ppq = 1.75;

    auto warmUp = test_host::noise (channels, 512, 5);
    test_host::process (*instance, warmUp, 512, &playHead);

    auto buffer = test_host::noise (channels, 512 * 200, 6);
    const auto input = buffer;
    std::size_t allocations = 0;
    {
        allocation_counter::Scope scope;
        test_host::process (*instance, buffer, 512, &playHead);
        allocations = scope.allocations();
    }

    // It did work: the output moved away from the input.
    auto changed = 0;
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            changed += buffer.getSample (c, i) != input.getSample (c, i) ? 1 : 0;
    EXPECT_GT (changed, buffer.getNumSamples() * channels / 2);

    instance->releaseResources();
    return allocations;
}
} // namespace

TEST (MovementAllocation, WorkingPluginAllocatesNothingPerBlock)
{
    for (const int channels : { 2, 1 })
        for (const bool custom : { false, true })
            EXPECT_EQ (allocationsWhileWorking (channels, custom), 0u)
                << channels << " ch, " << (custom ? "custom curve" : "PUMP");
}
