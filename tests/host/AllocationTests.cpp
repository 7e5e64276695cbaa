// The audio thread must never allocate, and that includes the wrapper around our code. The
// counter replaces the process's allocator, so allocations made inside the loaded plug-in count.
#include "TestHost.h"
#include "support/AllocationCounter.h"

namespace
{
struct AllocationCase
{
    const char* name;
    int channels;
    bool withPlayHead;
    bool playing;
};

std::size_t allocationsWhileProcessing (const AllocationCase& c, const std::function<void (juce::AudioPluginInstance&)>& configure)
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
    configure (*instance);

    test_host::FakePlayHead playHead;
    playHead.playing = c.playing;
    playHead.ppq = 3.25;
    auto* head = c.withPlayHead ? &playHead : nullptr;

    // One warm-up block, as hosts run before the first real one.
    auto warmUp = test_host::noise (c.channels, 512, 3);
    test_host::process (*instance, warmUp, 512, head);

    auto buffer = test_host::noise (c.channels, 512 * 200, 4);
    std::size_t allocations = 0;
    {
        allocation_counter::Scope scope;
        test_host::process (*instance, buffer, 512, head);
        allocations = scope.allocations();
    }

    instance->releaseResources();
    return allocations;
}

const AllocationCase cases[] = {
    { "stereo, no play head", 2, false, false },
    { "mono, no play head", 1, false, false },
    { "stereo, host playing", 2, true, true },
    { "mono, host playing", 1, true, true },
    { "stereo, host stopped", 2, true, false },
};
} // namespace

TEST (Allocation, CounterSeesAllocationsOnThisThread)
{
    // Through volatile pointers, so the compiler cannot elide the pairs.
    static int* volatile object = nullptr;
    static void* volatile raw = nullptr;

    allocation_counter::Scope scope;
    object = new int (3);
    delete object;
    raw = std::malloc (16);
    std::free (raw);
    EXPECT_EQ (scope.allocations(), 2u);
}

TEST (Allocation, ProcessingAllocatesNothingWithDefaultSettings)
{
    for (const auto& c : cases)
        EXPECT_EQ (allocationsWhileProcessing (c, [] (auto&) {}), 0u) << c.name;
}
