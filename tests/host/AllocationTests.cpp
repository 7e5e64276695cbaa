// The audio thread must never allocate, and that includes the wrapper around our code. The
// counter replaces the process's allocator, so allocations made inside the loaded plug-in count.
#include "TestHost.h"
#include "support/AllocationCounter.h"

namespace
{
/** What the plug-in is set to do while it is counted. */
enum class Work
{
    defaults,  // as loaded: PUMP on the volume
    pumpSweep, // PUMP at "1/8", the filter sweeping with the curve around a mid cutoff, some balance
    drawnCurve // the same on a drawn curve
};

struct AllocationCase
{
    const char* name;
    int channels;
    bool withPlayHead;
    bool playing;
    Work work;
};

void setUp (juce::AudioPluginInstance& instance, Work work)
{
    if (work == Work::defaults)
        return;

    // Normalised values.
    test_host::setParameter (instance, "Shape", 0.0f);
    test_host::setParameter (instance, "Rate", 3.0f / 7.0f);
    test_host::setParameter (instance, "FILTER", 1.0f);
    test_host::setParameter (instance, "Cutoff Hz", 0.7f);
    test_host::setParameter (instance, "PAN", 0.6f);
    test_host::setParameter (instance, "Mix", 0.9f);

    if (work == Work::drawnCurve)
    {
        test_host::setParameter (instance, "Custom curve", 1.0f);
        for (int i = 1; i <= 33; ++i)
            test_host::setParameter (instance, "Curve point " + juce::String (i), (float) ((i * 5) % 11) / 10.0f);
    }
}

std::size_t allocationsWhileProcessing (const AllocationCase& c)
{
    auto instance = test_host::load (48000.0, 512);
    if (instance == nullptr)
        return 0;

    const auto set = c.channels == 2 ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    EXPECT_TRUE (instance->setBusesLayout (layout));

    instance->prepareToPlay (48000.0, 512);
    setUp (*instance, c.work);

    test_host::FakePlayHead playHead;
    playHead.playing = c.playing;
    playHead.ppq = 3.25;
    auto* head = c.withPlayHead ? &playHead : nullptr;

    // One warm-up block, as hosts run before the first real one.
    auto warmUp = test_host::noise (c.channels, 512, 3);
    test_host::process (*instance, warmUp, 512, head);

    auto buffer = test_host::noise (c.channels, 512 * 200, 4);
    const auto input = buffer;
    std::size_t allocations = 0;
    {
        allocation_counter::Scope scope;
        test_host::process (*instance, buffer, 512, head);
        allocations = scope.allocations();
    }

    // It did work: the output moved away from the input.
    auto changed = 0;
    for (int channel = 0; channel < c.channels; ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            changed += buffer.getSample (channel, i) != input.getSample (channel, i) ? 1 : 0;
    EXPECT_GT (changed, buffer.getNumSamples() * c.channels / 2);

    instance->releaseResources();
    return allocations;
}

const AllocationCase cases[] = {
    { "stereo, no play head", 2, false, false, Work::defaults },
    { "mono, no play head", 1, false, false, Work::defaults },
    { "stereo, host playing", 2, true, true, Work::defaults },
    { "mono, host playing", 1, true, true, Work::defaults },
    { "stereo, host stopped", 2, true, false, Work::defaults },
    { "stereo, PUMP with the filter sweeping, host playing", 2, true, true, Work::pumpSweep },
    { "mono, PUMP with the filter sweeping, host playing", 1, true, true, Work::pumpSweep },
    { "stereo, a drawn curve with the filter sweeping, host playing", 2, true, true, Work::drawnCurve },
    { "mono, a drawn curve with the filter sweeping, host playing", 1, true, true, Work::drawnCurve },
};
} // namespace

TEST (Allocation, ProcessingAllocatesNothing)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (allocationsWhileProcessing (c), 0u);
    }
}
