/*
 * Checks the files a run will write and stages them. checkOutputTargets compares each target with
 * every file read and every earlier target through isSameFile. It then refuses anything that is
 * not a regular file, a target whose folder is missing, and an existing file when replacing is not
 * allowed, and returns the first refusal it finds. StagedOutputs gives out a hidden temporary file
 * beside each target, and commit moves each one over its target in the order they were staged.
 */
#include "OutputFiles.h"

#include <filesystem>
#include <sys/stat.h>

namespace tavro::render
{
namespace
{
    namespace fs = std::filesystem;

    // u8path reads JUCE's full path as UTF-8, so names outside ASCII reach std::filesystem
    // unchanged.
    fs::path toPath (const juce::File& file) { return fs::u8path (file.getFullPathName().toStdString()); }

    juce::String quoted (const juce::File& file) { return "'" + file.getFullPathName() + "'"; }
} // namespace

bool isSameFile (const juce::File& a, const juce::File& b)
{
    std::error_code error;
    const auto pathA = toPath (a);
    const auto pathB = toPath (b);

    // fs::equivalent compares the files themselves, so a hard link, or a symbolic link it follows,
    // counts as the same file.
    if (fs::exists (pathA, error) && fs::exists (pathB, error))
        return fs::equivalent (pathA, pathB, error);

    // When either file is missing, as a new output usually is, the paths are compared instead.
    // weakly_canonical resolves the part that exists and keeps the rest as written, and an error
    // from either call makes the answer false.
    const auto canonicalA = fs::weakly_canonical (pathA, error);
    const auto canonicalB = fs::weakly_canonical (pathB, error);
    return ! error && canonicalA == canonicalB;
}

juce::Result checkOutputTargets (const juce::Array<juce::File>& readFiles, const juce::Array<juce::File>& targets,
                                 bool mayReplace)
{
    for (int i = 0; i < targets.size(); ++i)
    {
        const auto& target = targets.getReference (i);

        for (const auto& source : readFiles)
            if (isSameFile (source, target))
                return juce::Result::fail ("refusing to overwrite " + quoted (source) + ", which this run reads: choose another output");

        // Only earlier targets are compared, so each pair is checked once: with targets a, b and
        // c, c is checked against a and b.
        for (int j = 0; j < i; ++j)
            if (isSameFile (targets.getReference (j), target))
                return juce::Result::fail (quoted (target) + " is named for two outputs: give each its own file");

        // A FIFO, a device or a socket is not replaced by a file, with --overwrite or without.
        // (JUCE's isDirectory takes a socket for a folder.)
        if (struct stat info {}; stat (target.getFullPathName().toRawUTF8(), &info) == 0 && ! S_ISREG (info.st_mode))
            return juce::Result::fail ("cannot write " + quoted (target) + (S_ISDIR (info.st_mode) ? ": it is a folder" : ": it is not a regular file"));

        if (! target.getParentDirectory().isDirectory())
            return juce::Result::fail ("cannot write " + quoted (target) + ": the folder " + quoted (target.getParentDirectory()) + " does not exist");

        if (target.exists() && ! mayReplace)
            return juce::Result::fail (quoted (target) + " exists: add --overwrite to replace it");
    }

    return juce::Result::ok();
}

juce::File StagedOutputs::stage (const juce::File& target)
{
    staged.push_back (std::make_unique<juce::TemporaryFile> (target, juce::TemporaryFile::useHiddenFile));
    return staged.back()->getFile();
}

juce::Result StagedOutputs::commit()
{
    // The first failure ends the commit. Files already moved stay moved, and the rest stay staged,
    // so their TemporaryFile objects delete them on destruction.
    for (auto& file : staged)
    {
        if (! file->getFile().existsAsFile())
            return juce::Result::fail ("nothing was written for " + quoted (file->getTargetFile()));

        if (! file->overwriteTargetFileWithTemporary())
            return juce::Result::fail ("cannot move the finished file into place at " + quoted (file->getTargetFile()));
    }

    // Every temporary file has been moved by now, so clearing only drops the objects.
    staged.clear();
    return juce::Result::ok();
}
} // namespace tavro::render
