/*
 * Drives handlePresetChoice directly, without a dialog: true saves to the given file, false loads
 * from it, and an empty File stands for a cancelled dialog. Each test checks the file written, the
 * status text, the preset box's selection and parameter values.
 */
#include "EditorTestSupport.h"

using namespace tavro::test;

namespace
{
/** An editor with a private folder to save presets into, removed afterwards. */
struct EditorPresetFiles : EditorFixture
{
    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile();

    // The directory is made here and removed in the destructor, so each test starts with an empty
    // folder.
    EditorPresetFiles() { folder.createDirectory(); }
    ~EditorPresetFiles() override { folder.deleteRecursively(); }

    // The synchronous notification runs the editor's handler before returning, so the status line
    // already reflects the pick.
    juce::String pickFactoryPreset (int id)
    {
        presetBox().setSelectedId (id, juce::sendNotificationSync);
        return editor->getStatus();
    }
};
} // namespace

TEST_F (EditorPresetFiles, SavingAlwaysWritesATavroFile)
{
    // name chosen in the dialog, file written
    const std::pair<const char*, const char*> cases[] {
        { "Groove", "Groove.tavro" },
        { "Groove.txt", "Groove.tavro" },
        { "my.best.preset", "my.best.tavro" },
        { "Already.tavro", "Already.tavro" },
    };

    // Any extension is replaced by .tavro, and only the last one counts: "my.best.preset" is
    // written as "my.best.tavro", "Groove.txt" as "Groove.tavro".
    for (const auto& [chosen, written] : cases)
    {
        editor->handlePresetChoice (true, folder.getChildFile (chosen));

        EXPECT_TRUE (folder.getChildFile (written).existsAsFile()) << chosen;
        EXPECT_GT (folder.getChildFile (written).getSize(), 0) << chosen;
        EXPECT_EQ (editor->getStatus(), juce::String ("Saved: ") + written) << chosen;
    }

    EXPECT_FALSE (folder.getChildFile ("Groove.txt").exists());
    EXPECT_FALSE (folder.getChildFile ("my.best.preset").exists());
}

TEST_F (EditorPresetFiles, ASuccessfulSaveLeavesThePresetBoxAsItWas)
{
    // A factory preset is picked first, so the test can show that saving does not reset the box.
    pickFactoryPreset (2);
    editor->handlePresetChoice (true, folder.getChildFile ("Keep"));

    EXPECT_EQ (presetBox().getSelectedId(), 2);
}

TEST_F (EditorPresetFiles, LoadingRestoresTheSavedSettingsAndClearsThePresetBox)
{
    setPlain (processor, "volume", 0.33f);
    setPlain (processor, "point07", 0.9f);
    editor->handlePresetChoice (true, folder.getChildFile ("Mine"));

    // After the save, the box and both values are changed, so the load can be seen restoring 0.33
    // and 0.9 and clearing the selection to 0.
    pickFactoryPreset (2);
    setPlain (processor, "volume", 0.7f);
    setPlain (processor, "point07", 0.1f);

    editor->handlePresetChoice (false, folder.getChildFile ("Mine.tavro"));

    EXPECT_EQ (editor->getStatus(), "Loaded: Mine.tavro");
    EXPECT_EQ (presetBox().getSelectedId(), 0) << "the box shows SIDECHAIN PRESETS again";
    EXPECT_FLOAT_EQ (plain (processor, "volume"), 0.33f);
    EXPECT_FLOAT_EQ (plain (processor, "point07"), 0.9f);
}

TEST_F (EditorPresetFiles, FilesThatCannotBeLoadedChangeNothing)
{
    const auto empty = folder.getChildFile ("empty.tavro");
    empty.create();
    const auto huge = folder.getChildFile ("huge.tavro");
    // A file of 70000 zero bytes.
    huge.replaceWithData (juce::MemoryBlock (70000, true).getData(), 70000);
    const auto foreign = folder.getChildFile ("foreign.tavro");
    foreign.replaceWithText ("<?xml version=\"1.0\"?><SomethingElse volume=\"0.1\"/>");

    // A pick plus a changed volume give a state that each failed load must leave exactly as it is.
    pickFactoryPreset (3);
    const auto picked = presetBox().getSelectedId();
    setPlain (processor, "volume", 0.62f);

    // Four failing inputs: an empty file, an oversized zero-filled one, XML whose root is a
    // different element, and a file that does not exist.
    for (const auto& file : { empty, huge, foreign, folder.getChildFile ("missing.tavro") })
    {
        editor->handlePresetChoice (false, file);

        EXPECT_EQ (editor->getStatus(), "Preset could not be loaded") << file.getFileName();
        EXPECT_FLOAT_EQ (plain (processor, "volume"), 0.62f) << file.getFileName();
        EXPECT_EQ (presetBox().getSelectedId(), picked) << file.getFileName();
    }
}

TEST_F (EditorPresetFiles, AFolderThatCannotBeMadeFailsTheSave)
{
    // A plain file stands where a folder is needed, so the folders for the save path cannot be
    // made.
    const auto blocker = folder.getChildFile ("plain-file");
    blocker.replaceWithText ("not a folder");

    editor->handlePresetChoice (true, blocker.getChildFile ("inside").getChildFile ("Groove"));

    EXPECT_EQ (editor->getStatus(), "Preset could not be saved");
}

TEST_F (EditorPresetFiles, CancellingEitherDialogChangesNothing)
{
    const auto before = pickFactoryPreset (6);
    setPlain (processor, "volume", 0.44f);

    // Empty files stand for cancelled dialogs; neither call may change the status, the box or the
    // volume, or write anything into the folder.
    editor->handlePresetChoice (true, juce::File());
    editor->handlePresetChoice (false, juce::File());

    EXPECT_EQ (editor->getStatus(), before);
    EXPECT_EQ (presetBox().getSelectedId(), 6);
    EXPECT_FLOAT_EQ (plain (processor, "volume"), 0.44f);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}
