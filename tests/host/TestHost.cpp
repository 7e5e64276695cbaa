/*
 * Wraps JUCE's VST3 hosting for gtest. bundle() reads the bundle path from an environment
 * variable, scan() asks VST3PluginFormat for the descriptions in it, and load() creates an
 * instance from the first one found. Parameters are looked up by display name and set through the
 * host-facing normalised call. noise() makes seeded, repeatable input, and process() slices a
 * buffer into blocks, runs each through processBlock and advances an optional FakePlayHead.
 * Failures are reported with ADD_FAILURE, so the test keeps running and the caller gets null or an
 * empty result.
 */
#include "TestHost.h"

namespace test_host
{
juce::File bundle()
{
    // An unset variable gives an empty path, so scan finds nothing and load reports that as a
    // failure.
    const auto path = juce::SystemStats::getEnvironmentVariable ("TAVRO_VST3_BUNDLE", {});
    return juce::File (path);
}

juce::OwnedArray<juce::PluginDescription> scan()
{
#if JUCE_WINDOWS
    // JUCE 7.0.5's VST3 hosting on Windows opens the module's DLL inside the bundle, not the folder.
    const auto path = bundle().getChildFile ("Contents/x86_64-win/Halvorn TAVRO.vst3").getFullPathName();
#else
    const auto path = bundle().getFullPathName();
#endif
    juce::OwnedArray<juce::PluginDescription> found;
    juce::VST3PluginFormat format;
    format.findAllTypesForFile (found, path);
    return found;
}

std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate, int blockSize)
{
    const auto found = scan();

    // Only the first description is ever used; an empty scan fails the test and returns a null
    // pointer.
    if (found.isEmpty())
    {
        ADD_FAILURE() << "no plug-in found in " << bundle().getFullPathName();
        return {};
    }

    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);

    // The null instance is still returned after the failure, so callers must check it before use.
    if (instance == nullptr)
        ADD_FAILURE() << "could not create the plug-in: " << error;

    return instance;
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    // Linear search on the name truncated to 100 characters; the first match wins, so a duplicated
    // name resolves to the earliest parameter.
    for (auto* p : instance.getParameters())
        if (p->getName (100) == name)
            return p;

    ADD_FAILURE() << "no parameter named " << name;
    return nullptr;
}

void setParameter (juce::AudioPluginInstance& instance, const juce::String& name, float normalisedValue)
{
    // A missing name has already failed the test inside findParameter; here it is just skipped.
    if (auto* p = findParameter (instance, name))
        p->setValueNotifyingHost (normalisedValue);
}

juce::AudioBuffer<float> noise (int channels, int samples, int seed)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    juce::Random random (seed);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, random.nextFloat() * 1.6f - 0.8f);

    return buffer;
}

void process (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer, int blockSize, FakePlayHead* playHead)
{
    instance.setPlayHead (playHead);
    juce::MidiBuffer midi;

    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        // The last block takes the remainder: 1000 samples in blocks of 512 run as 512 then 488.
        const auto n = std::min (blockSize, buffer.getNumSamples() - start);
        // The block aliases the caller's buffer from offset start, so the plug-in's output is
        // written back in place.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
        instance.processBlock (block, midi);

        // The play head advances after the block, so the next block sees the position just past
        // this one.
        if (playHead != nullptr)
            playHead->advance (n, instance.getSampleRate());
    }
}
} // namespace test_host
