// processBlock must never allocate: not for any shape or the custom curve, mono or stereo,
// locked to a playing host or free-running, with parameters moving between blocks.
#include "support/AllocationCounter.h"

#include "Plugin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{
struct PlayingHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (126.0);
        info.setPpqPosition (ppq);
        return info;
    }

    double ppq = 2.75;
};
} // namespace

TEST (ProcessBlockAllocation, CounterSeesAllocationsOnThisThread)
{
    static int* volatile object = nullptr;
    static void* volatile raw = nullptr;

    allocation_counter::Scope scope;
    object = new int (3);
    delete object;
    raw = std::malloc (16);
    std::free (raw);
    std::vector<double> grown;
    grown.resize (100);
    EXPECT_EQ (scope.allocations(), 3u);
}

TEST (ProcessBlockAllocation, NoShapeLayoutOrClockAllocates)
{
    for (int source = 0; source <= 6; ++source) // six shapes, then the custom curve
    {
        for (const int channels : { 2, 1 })
        {
            for (const bool withHost : { true, false })
            {
                TavroProcessor processor;
                PlayingHead head;
                processor.setPlayHead (withHost ? &head : nullptr);
                processor.setPlayConfigDetails (channels, channels, 48000.0, 512);
                processor.prepareToPlay (48000.0, 512);

                auto set = [&] (const char* id, float v)
                {
                    auto* p = processor.apvts.getParameter (id);
                    p->setValueNotifyingHost (p->convertTo0to1 (v));
                };
                set ("shape", (float) (source % 6));
                set ("custom", source == 6 ? 1.0f : 0.0f);
                set ("pan", 0.8f);

                juce::AudioBuffer<float> buffer (channels, 512);
                juce::MidiBuffer midi;
                std::size_t allocations = 0;

                for (int block = 0; block < 120; ++block)
                {
                    // Parameters move between blocks (the filter sweeps in and out, the cutoff
                    // and the rate change); only processBlock itself is counted.
                    set ("filter", (float) (block % 5) * 0.2f);
                    set ("cutoff", 1000.0f + 150.0f * (float) block);
                    set ("rate", (float) (block / 15));
                    for (int c = 0; c < channels; ++c)
                        for (int i = 0; i < 512; ++i)
                            buffer.setSample (c, i, (float) ((i * 7 + block) % 13) / 13.0f - 0.5f);

                    {
                        allocation_counter::Scope scope;
                        processor.processBlock (buffer, midi);
                        allocations += scope.allocations();
                    }

                    head.ppq += 512 * 126.0 / (60.0 * 48000.0);
                }

                EXPECT_EQ (allocations, 0u) << "source " << source << ", " << channels << " ch, "
                                            << (withHost ? "host playing" : "no play head");
            }
        }
    }
}
