// No allocation in run(): the audio thread of an LV2 host must never reach the heap. The counter
// (tests/support) replaces the allocator for the whole process, the loaded plug-in included.
#include "Lv2Host.h"

#include "support/AllocationCounter.h"

using namespace lv2_host;

TEST (Allocation, RunNeverAllocatesWithParameterAndTransportEvents)
{
    Instance instance (48000.0, 512);
    ASSERT_TRUE (instance);

    // Every URID the blocks below send is mapped before counting, as a host maps them once.
    auto rolling = ardour (0, 2, 1.5f, 1.0f, 128.0f);
    for (const auto& id : parameterIds())
        instance.setParameter (id, 0.5f);
    instance.setPosition (rolling);
    instance.run (512);

    std::size_t allocations = 0;
    for (int block = 0; block < 200; ++block)
    {
        // Parameter changes, a transport that jumps, stops and starts, blocks of varying length.
        instance.setParameter ("shape", (float) (block % 6));
        instance.setParameter ("rate", (float) (block % 8));
        instance.setParameter ("cutoff", 200.0f + 50.0f * (float) block);
        instance.setParameter ("custom", (float) (block % 2));
        instance.setParameter ("point05", (float) (block % 10) / 10.0f, 100);
        if (block % 20 == 0)
        {
            rolling.bar = block;
            rolling.speed = block % 40 == 0 ? 0.0f : 1.0f;
            instance.setPosition (rolling, 7);
        }
        for (auto& channel : instance.input)
            std::fill (channel.begin(), channel.end(), 0.25f);

        allocation_counter::Scope scope;
        instance.run (block % 3 == 0 ? 512 : 333);
        allocations += scope.allocations();
    }
    EXPECT_EQ (allocations, 0u);
}
