#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class TavroProcessor;

class TavroEditor : public juce::AudioProcessorEditor
{
public:
    explicit TavroEditor (TavroProcessor&);
    void paint (juce::Graphics&) override;
};
