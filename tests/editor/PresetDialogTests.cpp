/*
 * Tests that the SAVE and LOAD buttons open a file dialog with the right title, that a name typed
 * into it writes or reads a preset and sets the status line, and that destroying the editor while
 * a dialog is open closes the dialog and leaves the settings alone. The fixture points HOME at a
 * fresh folder before the on-screen fixture sets up. Its helpers find the open dialog among the
 * top-level windows and then search that dialog's component tree for the name field and the action
 * button.
 */
#include "EditorTestSupport.h"

using namespace tavro::test;

namespace
{
/** The SAVE and LOAD buttons with the dialog that JUCE shows where the system offers none (the
    test machines have no zenity or kdialog), driven as a user would drive it. The user's home is
    a private folder for the length of a test, so nothing is written into a real one. */
struct EditorOnScreenDialogs : OnScreenFixture
{
    void SetUp() override
    {
        // Checked before HOME is touched, so a skipped test leaves the environment as it was and
        // previousHome stays empty.
        if (juce::FileChooser::isPlatformDialogAvailable())
            GTEST_SKIP() << "the system's own file dialog cannot be driven from a test";

        // HOME is changed before OnScreenFixture::SetUp, so whatever that set-up creates already
        // resolves the preset folder inside the private home.
        previousHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        OnScreenFixture::SetUp();
    }

    void TearDown() override
    {
        OnScreenFixture::TearDown();
        // Delivers what the closing editor and dialog posted while the private home still exists,
        // before it is deleted.
        dispatchPendingMessages();
        if (previousHome.isNotEmpty())
            setenv ("HOME", previousHome.toRawUTF8(), 1);
        home.deleteRecursively();
    }

    // The folder under the private home where the dialog is expected to open, even before any
    // preset has made it.
    juce::File presetFolder() const { return home.getChildFile (".config/Halvorn/TAVRO/Presets"); }

    TavroEditor& tavroEditor() { return dynamic_cast<TavroEditor&> (*editor); }

    /** The open file dialog window, if any. */
    static juce::FileChooserDialogBox* openDialog()
    {
        // Returns the first file dialog among the top-level windows; null means none is open,
        // which the tests use to see that a dialog has closed.
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                return box;

        return nullptr;
    }

    // Depth-first search: each child is tested before its own children, and the first match in
    // that order is returned, or null when nothing matches.
    template <typename T>
    static T* findInside (juce::Component& root, std::function<bool (T&)> matches)
    {
        for (auto* child : root.getChildren())
        {
            if (auto* found = dynamic_cast<T*> (child); found != nullptr && matches (*found))
                return found;
            if (auto* deeper = findInside<T> (*child, matches))
                return deeper;
        }
        return nullptr;
    }

    /** Types a file name into the dialog and presses its action button. */
    static void chooseInDialog (juce::FileChooserDialogBox& box, const juce::String& name, const juce::String& verb)
    {
        // The dialog's editable, showing text editor is taken as the file name field; read-only or
        // hidden editors are passed over.
        auto* nameBox = findInside<juce::TextEditor> (box, [] (juce::TextEditor& e)
                                                      { return ! e.isReadOnly() && e.isShowing(); });
        ASSERT_NE (nameBox, nullptr);
        // Sending the change notification lets the dialog take in the typed name as if it had been
        // typed by hand.
        nameBox->setText (name, true);
        dispatchPendingMessages();

        auto* action = findInside<juce::Button> (box, [&verb] (juce::Button& b)
                                                 { return b.getButtonText() == verb; });
        ASSERT_NE (action, nullptr) << verb.toStdString();
        click (*action);
        // Lets the dialog close and deliver its outcome to the editor before the caller checks the
        // status.
        dispatchPendingMessages();
    }

    juce::TemporaryFile homeName;
    // The temporary file only supplies a unique path; SetUp makes the directory and TearDown
    // removes it. homeName is declared first, so it already exists when this initialiser runs.
    juce::File home = homeName.getFile();
    juce::String previousHome;
};
} // namespace

TEST_F (EditorOnScreenDialogs, SaveOffersThePresetFolderAndReportsTheFileWritten)
{
    click (requireByTitle (*editor, "Save preset"));
    dispatchPendingMessages();

    auto* box = openDialog();
    ASSERT_NE (box, nullptr) << "SAVE opened no dialog";
    EXPECT_EQ (box->getName(), "Save TAVRO preset");

    auto* browser = findInside<juce::FileBrowserComponent> (*box, [] (auto&)
                                                            { return true; });
    ASSERT_NE (browser, nullptr);
    EXPECT_TRUE (browser->isSaveMode());
    EXPECT_EQ (browser->getRoot(), presetFolder()) << "the folder is offered, though it does not exist yet";
    // Save mode proposes "My Sidechain.tavro" inside the preset folder as the default name.
    EXPECT_EQ (browser->getSelectedFile (0), presetFolder().getChildFile ("My Sidechain.tavro"));

    chooseInDialog (*box, "Groove", "Save");

    EXPECT_EQ (openDialog(), nullptr);
    // The typed name "Groove" gets the .tavro extension, both in the status line and on disk.
    EXPECT_EQ (tavroEditor().getStatus(), "Saved: Groove.tavro");
    EXPECT_TRUE (presetFolder().getChildFile ("Groove.tavro").existsAsFile());
}

TEST_F (EditorOnScreenDialogs, LoadReadsTheChosenFile)
{
    setPlain (processor, "mix", 0.25f);
    ASSERT_TRUE (processor.savePresetFile (presetFolder().getChildFile ("Quarter.tavro")));
    // Mix is moved away after the save, so reading 0.25 back shows that the load took effect.
    setPlain (processor, "mix", 1.0f);

    click (requireByTitle (*editor, "Load preset"));
    dispatchPendingMessages();
    auto* box = openDialog();
    ASSERT_NE (box, nullptr) << "LOAD opened no dialog";
    EXPECT_EQ (box->getName(), "Load TAVRO preset");

    chooseInDialog (*box, "Quarter.tavro", "Open");

    EXPECT_EQ (tavroEditor().getStatus(), "Loaded: Quarter.tavro");
    EXPECT_FLOAT_EQ (plain (processor, "mix"), 0.25f);
}

TEST_F (EditorOnScreenDialogs, ClosingTheWindowWithTheDialogOpenDropsTheOutcome)
{
    click (requireByTitle (*editor, "Load preset"));
    dispatchPendingMessages();
    ASSERT_NE (openDialog(), nullptr);

    const auto mixBefore = plain (processor, "mix");
    // The window is taken off the desktop and destroyed while the dialog is still open.
    editor->removeFromDesktop();
    editor.reset();
    dispatchPendingMessages();

    EXPECT_EQ (openDialog(), nullptr) << "the dialog closes with the window";
    EXPECT_FLOAT_EQ (plain (processor, "mix"), mixBefore);
}
