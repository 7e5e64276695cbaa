// Preset files: one state blob per file, written so that a failed save damages nothing, and read
// only when its size can be a state blob.
#include "curves/GestureRecorder.h"
#include "state/StateBlobs.h"

#include <csignal>

#if ! defined(_WIN32)
#include <sys/resource.h>
#endif

namespace
{
using namespace test_support;

class PresetFiles : public testing::Test
{
protected:
    void SetUp() override
    {
        // A name of its own: CTest runs the cases of this fixture in parallel processes, and a
        // "next free name" would race between them.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tavro-preset-test-" + juce::Uuid().toString());
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    /** A processor in which nothing is at its default. */
    static void moveEveryParameter (TavroProcessor& p)
    {
        p.applyPreset (34); // Stereo Pump Flow: a drawn curve, every depth used
        setPlain (p, "host", 0.0f);
        setPlain (p, "tempo", 141.5f);
        setPlain (p, "speed", 3.0f);
        setPlain (p, "mix", 0.66f);
    }

    static juce::MemoryBlock contentOf (const juce::File& f)
    {
        juce::MemoryBlock b;
        EXPECT_TRUE (f.loadFileAsData (b)) << f.getFullPathName();
        return b;
    }

    static juce::MemoryBlock bytes (size_t size, char fill)
    {
        juce::MemoryBlock b (size);
        b.fillWith ((juce::uint8) fill);
        return b;
    }

    /** Everything in a folder, hidden files included, sorted by name. */
    static juce::StringArray filesIn (const juce::File& dir)
    {
        juce::StringArray names;
        for (const auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }

    juce::File folder;
};

TEST_F (PresetFiles, SaveCreatesMissingFoldersAndLoadRestoresEveryParameter)
{
    TavroProcessor source;
    moveEveryParameter (source);
    const auto file = folder.getChildFile ("Halvorn/TAVRO/Presets/Groove.tavro");
    ASSERT_FALSE (file.getParentDirectory().exists());

    ASSERT_TRUE (source.savePresetFile (file));

    juce::MemoryBlock expected;
    source.getStateInformation (expected);
    EXPECT_EQ (contentOf (file), expected);
    EXPECT_EQ (filesIn (file.getParentDirectory()), juce::StringArray ("Groove.tavro"));

    TavroProcessor target;
    GestureRecorder recorder (target);
    ASSERT_TRUE (target.loadPresetFile (file));
    EXPECT_EQ (snapshot (target), snapshot (source));
    EXPECT_FALSE (recorder.events().empty());
}

TEST_F (PresetFiles, SavingOverAPresetReplacesItWhole)
{
    const auto file = folder.getChildFile ("Groove.tavro");
    ASSERT_TRUE (file.replaceWithData (bytes (20000, 'x').getData(), 20000));

    TavroProcessor processor;
    moveEveryParameter (processor);
    ASSERT_TRUE (processor.savePresetFile (file));

    juce::MemoryBlock expected;
    processor.getStateInformation (expected);
    EXPECT_EQ (contentOf (file), expected);
    EXPECT_EQ (filesIn (folder), juce::StringArray ("Groove.tavro"));
}

TEST_F (PresetFiles, SaveFailsWhenTheFolderCannotBeMade)
{
    // A regular file where the folder should be: no user, not even root, can make it.
    const auto blocker = folder.getChildFile ("Presets");
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));

    TavroProcessor processor;
    EXPECT_FALSE (processor.savePresetFile (blocker.getChildFile ("Groove.tavro")));
    EXPECT_FALSE (processor.savePresetFile (blocker.getChildFile ("Deeper/Groove.tavro")));
    EXPECT_EQ (blocker.loadFileAsString(), "not a folder");
    EXPECT_EQ (filesIn (folder), juce::StringArray ("Presets"));
}

#if ! defined(_WIN32)
/** Limits the size of any file this process writes, as a full disk would, for one scope. The
    limit binds root as well. */
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &previous);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN); // report EFBIG instead of killing us
        rlimit limit { bytes, previous.rlim_max };
        active = setrlimit (RLIMIT_FSIZE, &limit) == 0;
    }

    ~ScopedFileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    bool isActive() const { return active; }

private:
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
    bool active = false;
};
#endif

TEST_F (PresetFiles, FailedWriteLeavesTheExistingPresetIntact)
{
    const auto file = folder.getChildFile ("Groove.tavro");
    TavroProcessor old;
    ASSERT_TRUE (old.savePresetFile (file));
    const auto before = contentOf (file);

    TavroProcessor processor;
    moveEveryParameter (processor);
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    ASSERT_GT (blob.getSize(), 1024u);

#if defined(_WIN32)
    GTEST_SKIP() << "a full disk is simulated with a POSIX file size limit, which Windows lacks";
#else
    {
        // Room for a kilobyte only: the new preset cannot be written whole.
        ScopedFileSizeLimit limit (1024);
        ASSERT_TRUE (limit.isActive());
        EXPECT_FALSE (processor.savePresetFile (file));
    }
#endif

    EXPECT_EQ (contentOf (file), before);
    EXPECT_EQ (filesIn (folder), juce::StringArray ("Groove.tavro"));
}

TEST_F (PresetFiles, FailedMoveLeavesNoTemporaryFileBehind)
{
    // A folder with something in it stands where the preset should go: the finished temporary
    // file cannot be moved over it.
#if defined(_WIN32)
    GTEST_SKIP() << "JUCE moves files with ReplaceFile on Windows, whose handling of a folder in the way "
                    "differs between Windows and Wine";
#endif
    const auto target = folder.getChildFile ("Groove.tavro");
    ASSERT_TRUE (target.getChildFile ("inside").create());

    TavroProcessor processor;
    EXPECT_FALSE (processor.savePresetFile (target));
    EXPECT_TRUE (target.getChildFile ("inside").existsAsFile());
    EXPECT_EQ (filesIn (folder), juce::StringArray ("Groove.tavro"));
}

TEST_F (PresetFiles, LoadRefusesFilesThatCannotBeAStateAndChangesNothing)
{
    TavroProcessor processor;
    moveEveryParameter (processor);
    const auto before = snapshot (processor);
    GestureRecorder recorder (processor);

    // A valid state followed by zeros: only the size can be wrong with it.
    auto paddedState = [] (size_t size)
    {
        auto b = state_blobs::blob (state_blobs::xml (state_blobs::fullState()));
        b.setSize (size, true);
        return b;
    };

    struct Case
    {
        const char* name;
        std::optional<juce::MemoryBlock> content; // nothing: the file does not exist
    };
    juce::MemoryBlock png;
    {
        juce::MemoryOutputStream out (png, false);
        out.write ("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
        out << juce::String::repeatedString ("pixels", 100);
    }

    const Case cases[] = {
        { "missing file", std::nullopt },
        { "empty file", juce::MemoryBlock() },
        { "70000 bytes", paddedState (70000) },
        { "65537 bytes", paddedState (65537) },
        { "another program's file", png },
        { "text", juce::MemoryBlock ("<TAVRO_STATE/>", 14) },
        { "state cut short", [&]
          { auto b = paddedState (65536); b.setSize (100); return b; }() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile ("case.tavro");
        file.deleteFile();
        if (c.content)
            ASSERT_TRUE (file.create() && file.appendData (c.content->getData(), c.content->getSize()));

        EXPECT_FALSE (processor.loadPresetFile (file));
        EXPECT_EQ (snapshot (processor), before);
        EXPECT_TRUE (recorder.events().empty()) << recorder.describe();
    }

    EXPECT_FALSE (processor.loadPresetFile (folder)); // a folder
    EXPECT_EQ (snapshot (processor), before);

    // The largest file that is read at all.
    const auto largest = folder.getChildFile ("largest.tavro");
    const auto content = paddedState (65536);
    ASSERT_TRUE (largest.replaceWithData (content.getData(), content.getSize()));
    EXPECT_TRUE (processor.loadPresetFile (largest));
    EXPECT_NEAR (plain (processor, "tempo"), 133.25f, 1.0e-4f);
}

TEST_F (PresetFiles, LegacyContentLoadsWhateverTheFileIsCalled)
{
    const auto file = folder.getChildFile ("old session.preset");
    const auto content = state_blobs::blob (state_blobs::xml (state_blobs::legacyState()));
    ASSERT_TRUE (file.replaceWithData (content.getData(), content.getSize()));

    TavroProcessor processor;
    moveEveryParameter (processor);
    ASSERT_TRUE (processor.loadPresetFile (file));
    EXPECT_EQ (plain (processor, "cutoff"), 880.0f);
    EXPECT_EQ (plain (processor, "speed"), 1.0f);
    EXPECT_EQ (plain (processor, "custom"), 0.0f);
    EXPECT_NEAR (plain (processor, "point16"), defaultCurve[16], 5.0e-7f);
}
} // namespace
