#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// Every test binary starts JUCE's message machinery once, as a host would.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
