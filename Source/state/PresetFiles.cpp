#include "state/PresetFiles.h"

namespace
{
/** The largest preset file that is read: one state blob at most. */
constexpr juce::int64 maxPresetFileBytes = 65536;
} // namespace

namespace tavro
{
bool writePresetFile (const juce::File& file, const juce::MemoryBlock& blob)
{
    if (file.getParentDirectory().createDirectory().failed())
        return false;

    // replaceWithData does not report a write that the disk cut short, so the temporary file is
    // read back before it may replace anything.
    juce::TemporaryFile temporary (file, 0);
    const auto& written = temporary.getFile();
    juce::MemoryBlock check;

    if (! written.replaceWithData (blob.getData(), blob.getSize()) || ! written.loadFileAsData (check) || check != blob)
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}

std::optional<juce::MemoryBlock> readPresetFile (const juce::File& file)
{
    juce::FileInputStream input (file);

    if (! input.openedOk())
        return {};

    const auto length = input.getTotalLength();

    if (length <= 0 || length > maxPresetFileBytes)
        return {};

    // The file may have grown since its length was taken: read one byte more than allowed to
    // tell.
    juce::MemoryBlock blob;
    input.readIntoMemoryBlock (blob, (ssize_t) maxPresetFileBytes + 1);

    if (blob.getSize() > (size_t) maxPresetFileBytes)
        return {};

    return blob;
}
} // namespace tavro
