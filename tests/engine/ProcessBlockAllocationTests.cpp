// processBlock must never allocate: not for any shape or the custom curve, mono or stereo,
// locked to a playing host or free-running, with parameters moving between blocks.
#include "support/AllocationCounter.h"
#include "support/Processor.h"

#include <gtest/gtest.h>

TEST (ProcessBlockAllocation, NoShapeLayoutOrClockAllocates)
{
    for (int source = 0; source <= 6; ++source) // six shapes, then the custom curve
    {
        for (const int channels : { 2, 1 })
        {
            for (const bool withHost : { true, false })
            {
                TavroProcessor processor;
                test_support::FakePlayHead head;
                head.bpm = 126.0;
                head.ppq = 2.75;
                processor.setPlayHead (withHost ? &head : nullptr);
                processor.setPlayConfigDetails (channels, channels, 48000.0, 512);
                processor.prepareToPlay (48000.0, 512);

                const auto set = [&] (const char* id, float v)
                { test_support::setPlain (processor, id, v); };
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

                    head.advance (512, 48000.0);
                }

                EXPECT_EQ (allocations, 0u) << "source " << source << ", " << channels << " ch, "
                                            << (withHost ? "host playing" : "no play head");
            }
        }
    }
}
