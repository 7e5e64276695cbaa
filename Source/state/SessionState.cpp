#include "Plugin.h"

void TavroProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto tree = apvts.copyState();

    if (const auto xml = tree.createXml())
        copyXmlToBinary (*xml, destData);
}

void TavroProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);
}

bool TavroProcessor::restoreState (const void*, int)
{
    return false; // interim: the strict reader is being written
}
