#include "editor/TavroEditor.h"

#include "Plugin.h"

TavroEditor::TavroEditor (TavroProcessor& p)
    : AudioProcessorEditor (p)
{
    setSize (840, 700);
}

void TavroEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF111B1E));
}
