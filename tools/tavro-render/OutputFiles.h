#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace tavro::render
{
/** Whether two paths name the same file: the same file on disk (hard and symbolic links
    included) when both exist, else the same canonical path. */
bool isSameFile (const juce::File& a, const juce::File& b);

/** Checks the files a run will write before anything is written: none may be a file that the
    run reads, no two may be the same, each must go into an existing folder, an existing file
    is replaced only when replacing is allowed, and never anything but a regular file. */
juce::Result checkOutputTargets (const juce::Array<juce::File>& readFiles, const juce::Array<juce::File>& targets,
                                 bool mayReplace);

/** The files of one run, written first under hidden temporary names beside their targets and
    moved into place together by commit(). Whatever has not been committed when this object is
    destroyed (an error, an interruption) is deleted, so a run that fails leaves nothing. */
class StagedOutputs
{
public:
    /** The temporary file to write in place of target. */
    juce::File stage (const juce::File& target);

    /** Moves every staged file over its target, in the order staged. */
    juce::Result commit();

private:
    std::vector<std::unique_ptr<juce::TemporaryFile>> staged;
};
} // namespace tavro::render
