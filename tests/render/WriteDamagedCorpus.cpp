// Writes the damaged corpus (tests/support/DamagedAudio.h) into a folder, one file per case, to
// try a build of tavro-render on it by hand or to seed the audio reader's fuzz target.
// Usage: tavro_damaged_corpus <folder> [<index>]
// With <index>, also writes a line per file there: its family, its name and what tavro-render
// must make of it (rendered, short, refused, crashed or unknown), tab-separated.
#include "support/DamagedAudio.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2 && argc != 3)
    {
        std::cerr << "usage: tavro_damaged_corpus <folder> [<index>]\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceRunning;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    if (folder.createDirectory().failed())
        return 1;

    static constexpr const char* outcomeNames[] = { "rendered", "short", "refused", "crashed", "unknown" };
    juce::String index;
    int written = 0;

    for (const auto& file : test_support::makeDamagedCorpus())
    {
        written += folder.getChildFile (file.name).replaceWithData (file.bytes.getData(), file.bytes.getSize()) ? 1 : 0;
        index << file.family << "\t" << file.name << "\t" << outcomeNames[(int) file.outcome] << "\n";
    }

    if (argc == 3 && ! juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]).replaceWithText (index, false, false, "\n"))
        return 1;

    std::cout << "wrote " << written << " files to " << folder.getFullPathName() << "\n";
    return written > 0 ? 0 : 1;
}
