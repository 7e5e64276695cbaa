// libFuzzer target: the preset file reader, fed any file a user might pick.
#include "FuzzHarness.h"

#include <cstdio>
#include <unistd.h>

namespace
{
/** A file of this process's own, in memory where the system offers a folder for that (the disk
    would otherwise set the pace), removed at exit. */
struct FuzzFile
{
    FuzzFile()
        : file (folder().getChildFile ("tavro-fuzz-" + juce::String ((int) getpid()) + ".tavro"))
    {
    }

    static juce::File folder()
    {
        const juce::File memory ("/dev/shm");
        return memory.isDirectory() ? memory : juce::File::getSpecialLocation (juce::File::tempDirectory);
    }

    ~FuzzFile() { file.deleteFile(); }

    juce::File file;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    static FuzzHarness harness;
    static FuzzFile target;

    // The whole input becomes the file, an empty input an empty file. Plain C I/O: JUCE's
    // stream would wait for the disk on every input.
    if (auto* f = std::fopen (target.file.getFullPathName().toRawUTF8(), "wb"))
    {
        const auto written = size > 0 ? std::fwrite (data, 1, size, f) : 0;

        if (std::fclose (f) != 0 || written != size)
            std::abort();
    }
    else
    {
        std::abort();
    }

    harness.check ([&] (TavroProcessor& p)
                   { return p.loadPresetFile (target.file); });
    return 0;
}
