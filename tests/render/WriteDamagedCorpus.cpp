// Writes the damaged corpus (tests/support/DamagedAudio.h) into a folder, one file per case, to
// try a build of tavro-render on it by hand or to seed the audio reader's fuzz target.
// Usage: tavro_damaged_corpus <folder>
#include "support/DamagedAudio.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: tavro_damaged_corpus <folder>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceRunning;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    if (folder.createDirectory().failed())
        return 1;

    int written = 0;

    for (const auto& file : test_support::makeDamagedCorpus())
        written += folder.getChildFile (file.name).replaceWithData (file.bytes.getData(), file.bytes.getSize()) ? 1 : 0;

    std::cout << "wrote " << written << " files to " << folder.getFullPathName() << "\n";
    return written > 0 ? 0 : 1;
}
