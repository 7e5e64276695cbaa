#include "Plugin.h"

namespace
{
/** The largest preset file that is read: one state blob at most. */
constexpr juce::int64 maxPresetFileBytes = 65536;
} // namespace

bool TavroProcessor::savePresetFile (const juce::File& file)
{
    juce::MemoryBlock blob;
    getStateInformation (blob);

    if (file.getParentDirectory().createDirectory().failed())
        return false;

    // Written beside the target and then moved over it, so that a failed write never damages
    // a preset that is already there. replaceWithData does not report a write that the disk cut
    // short, so the temporary file is read back before it may replace anything.
    juce::TemporaryFile temporary (file, 0);
    const auto& written = temporary.getFile();
    juce::MemoryBlock check;

    if (! written.replaceWithData (blob.getData(), blob.getSize()) || ! written.loadFileAsData (check) || check != blob)
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}

bool TavroProcessor::loadPresetFile (const juce::File& file)
{
    juce::FileInputStream input (file);

    if (! input.openedOk())
        return false;

    const auto length = input.getTotalLength();

    if (length <= 0 || length > maxPresetFileBytes)
        return false;

    // The file may have grown since its length was taken: read one byte more than allowed to
    // tell.
    juce::MemoryBlock blob;
    input.readIntoMemoryBlock (blob, (ssize_t) maxPresetFileBytes + 1);

    if (blob.getSize() > (size_t) maxPresetFileBytes)
        return false;

    return restoreState (blob.getData(), (int) blob.getSize());
}
