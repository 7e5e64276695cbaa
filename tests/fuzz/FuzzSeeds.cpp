// Writes the fuzz targets' starting inputs: states as this program writes them, hand-built ones
// and the earlier nine-parameter form; and for the audio reader, the damaged corpus of the
// renderer's tests. Usage: tavro_fuzz_seeds <state seed folder> <audio seed folder>
// [corpus folders...] (the corpus folders are only created).
#include "Plugin.h"
#include "state/StateBlobs.h"
#include "support/DamagedAudio.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::cerr << "usage: tavro_fuzz_seeds <state seed folder> <audio seed folder> [corpus folders...]\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceRunning;
    const juce::File seeds (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    for (int i = 1; i < argc; ++i)
        if (juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]).createDirectory().failed())
            return 1;

    auto write = [&] (const char* name, const juce::MemoryBlock& data)
    { return seeds.getChildFile (name).replaceWithData (data.getData(), data.getSize()); };

    TavroProcessor processor;
    juce::MemoryBlock fresh, moved;
    processor.getStateInformation (fresh);
    processor.applyPreset (35);
    processor.setValue ("host", 0.0f);
    processor.setValue ("tempo", 87.65f);
    processor.getStateInformation (moved);

    using namespace state_blobs;
    const bool ok = write ("default-state", fresh)
                    && write ("preset-state", moved)
                    && write ("hand-built-state", blob (xml (fullState())))
                    && write ("lower-case-root", blob (xml (fullState(), "tavro_state")))
                    && write ("legacy-state", blob (xml (legacyState())))
                    && write ("hexadecimal-value", blob (xml (with (fullState(), "point07", "0x1p-2"))))
                    && write ("refused-cutoff", blob (xml (with (fullState(), "cutoff", "1234.5"))));

    std::cout << (ok ? "wrote 7 seeds to " : "could not write seeds to ") << seeds.getFullPathName() << "\n";

    const juce::File audioSeeds (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    bool audioOk = true;

    for (const auto& file : test_support::makeDamagedCorpus())
        audioOk = audioOk && audioSeeds.getChildFile (file.name).replaceWithData (file.bytes.getData(), file.bytes.getSize());

    std::cout << (audioOk ? "wrote the damaged audio corpus to " : "could not write audio seeds to ") << audioSeeds.getFullPathName() << "\n";
    return ok && audioOk ? 0 : 1;
}
