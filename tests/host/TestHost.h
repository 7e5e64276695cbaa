#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "support/FakePlayHead.h"

#include <gtest/gtest.h>

#include <optional>

/** What a DAW does with our plug-in, reduced to the calls a test needs: scan the built bundle,
    create an instance through JUCE's VST3 hosting, give it a transport, and run blocks. */
namespace test_host
{
/** The built "Halvorn TAVRO.vst3" bundle, from TAVRO_VST3_BUNDLE. */
juce::File bundle();

/** The descriptions a scanner finds in the bundle. */
juce::OwnedArray<juce::PluginDescription> scan();

/** A new instance of the plug-in, prepared for the given layout; fails the test if it cannot load. */
std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 48000.0, int blockSize = 512);

/** Sets a parameter, found by its name, to a plain value through the host's normalised interface. */
void setParameter (juce::AudioPluginInstance&, const juce::String& name, float normalisedValue);

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance&, const juce::String& name);

using FakePlayHead = test_support::FakePlayHead;

/** Stereo or mono noise, the same every run. */
juce::AudioBuffer<float> noise (int channels, int samples, int seed = 1);

/** Runs a whole buffer through the instance in blocks of blockSize, advancing the play head's
    position when it plays, as a host transport would. */
void process (juce::AudioPluginInstance&, juce::AudioBuffer<float>& buffer, int blockSize, FakePlayHead* playHead = nullptr);
} // namespace test_host
