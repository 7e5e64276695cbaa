#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

/** A file of this process's own for the targets that read files, in memory where the system
    offers a folder for that (the disk would otherwise set the pace), removed at exit. */
struct FuzzFile
{
    explicit FuzzFile (const juce::String& extension)
        : file (folder().getChildFile ("tavro-fuzz-" + juce::String ((int) getpid()) + extension))
    {
    }

    ~FuzzFile() { file.deleteFile(); }

    static juce::File folder()
    {
        const juce::File memory ("/dev/shm");
        return memory.isDirectory() ? memory : juce::File::getSpecialLocation (juce::File::tempDirectory);
    }

    /** The whole input becomes the file, an empty input an empty file. Plain C I/O: JUCE's
        stream would wait for the disk on every input. */
    void write (const std::uint8_t* data, size_t size) const
    {
        auto* f = std::fopen (file.getFullPathName().toRawUTF8(), "wb");

        if (f == nullptr)
            std::abort();

        const auto written = size > 0 ? std::fwrite (data, 1, size, f) : 0;

        if (std::fclose (f) != 0 || written != size)
            std::abort();
    }

    const juce::File file;
};
