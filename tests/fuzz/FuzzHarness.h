#pragma once

#include "Plugin.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

/** What both fuzz targets check: one processor, kept at a fixed state between inputs. An input
    that the reader refuses must leave every parameter as it was; an input that it accepts must
    give finite values and a state that is written and read back unchanged. Any breach aborts,
    which libFuzzer reports as a crash and keeps the input. */
class FuzzHarness
{
public:
    FuzzHarness() { processor.getStateInformation (baseline); }

    template <typename Read>
    void check (Read&& read)
    {
        const auto before = values();
        const bool accepted = read (processor);

        if (! accepted)
        {
            if (values() != before)
                fail ("a refused input changed a parameter");
            return;
        }

        for (const auto v : values())
            if (! std::isfinite (v) || v < 0.0f || v > 1.0f)
                fail ("an accepted input left a parameter outside its range");

        const auto after = values();
        juce::MemoryBlock written;
        processor.getStateInformation (written);

        if (! processor.restoreState (written.getData(), (int) written.getSize()))
            fail ("the state written after an accepted input was refused");

        if (values() != after)
            fail ("the state written after an accepted input read back differently");

        // Back to the fixed state, so that every input starts from the same place.
        if (! processor.restoreState (baseline.getData(), (int) baseline.getSize()))
            fail ("the starting state was refused");
    }

private:
    std::vector<float> values() const
    {
        std::vector<float> v;
        v.reserve (64);
        for (auto* p : processor.getParameters())
            v.push_back (p->getValue());
        return v;
    }

    [[noreturn]] static void fail (const char* what)
    {
        std::fprintf (stderr, "TAVRO FUZZ FAILURE: %s\n", what);
        std::abort();
    }

    juce::ScopedJuceInitialiser_GUI juceRunning;
    TavroProcessor processor;
    juce::MemoryBlock baseline;
};
