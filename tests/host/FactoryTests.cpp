// Reads the VST3 factory exactly as a host's scanner does: open the module, call its entry
// points, list the classes, and ask the compatibility class its question.
#include "TestHost.h"

#include <juce_audio_processors/format_types/VST3_SDK/pluginterfaces/base/ibstream.h>
#include <juce_audio_processors/format_types/VST3_SDK/pluginterfaces/base/ipluginbase.h>

#if JUCE_WINDOWS
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstring>

// The plug-in compatibility interface, declared here as a host would. It must not sit in an
// anonymous namespace: the compiler would then know that no class implements it here and call
// the pure function directly.
namespace host_interfaces
{
class IPluginCompatibility : public Steinberg::FUnknown
{
public:
    virtual Steinberg::tresult PLUGIN_API getCompatibilityJSON (Steinberg::IBStream* stream) = 0;
};
} // namespace host_interfaces

namespace
{
using namespace Steinberg;
using host_interfaces::IPluginCompatibility;

const TUID compatibilityIid = INLINE_UID (0x4AFD4B6A, 0x35D7C240, 0xA5C31414, 0xFB7D15E6);

/** A write-only memory stream. */
class MemoryStream : public IBStream
{
public:
    tresult PLUGIN_API queryInterface (const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API read (void*, int32, int32* numBytesRead) override
    {
        if (numBytesRead != nullptr)
            *numBytesRead = 0;
        return kResultFalse;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        data.append (buffer, (size_t) numBytes);
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }

    tresult PLUGIN_API seek (int64, int32, int64*) override { return kResultFalse; }
    tresult PLUGIN_API tell (int64* pos) override
    {
        *pos = (int64) data.getSize();
        return kResultOk;
    }

    juce::MemoryBlock data;
};

juce::String hexId (const TUID id)
{
    // COM GUID layout on Windows, plain byte order elsewhere: print as the four words a host shows.
    const auto fuid = Steinberg::FUID::fromTUID (id);
    char text[40] = {};
    fuid.toString (text);
    return juce::String (text).toUpperCase();
}

#if JUCE_WINDOWS
// A Windows VST3 module: a DLL whose entry points are InitDll and ExitDll.
struct Module
{
    Module()
    {
        const auto library = test_host::bundle().getChildFile ("Contents/x86_64-win/Halvorn TAVRO.vst3");
        handle = LoadLibraryW (library.getFullPathName().toWideCharPointer());
        if (handle == nullptr)
            return;

        using EntryFn = bool (PLUGIN_API*)();
        using FactoryFn = IPluginFactory*(PLUGIN_API*) ();
        moduleEntry = reinterpret_cast<EntryFn> (GetProcAddress (handle, "InitDll"));
        moduleExit = reinterpret_cast<EntryFn> (GetProcAddress (handle, "ExitDll"));
        auto getFactory = reinterpret_cast<FactoryFn> (GetProcAddress (handle, "GetPluginFactory"));

        if (moduleEntry != nullptr && moduleEntry() && getFactory != nullptr)
            factory = getFactory();
    }

    ~Module()
    {
        if (factory != nullptr)
            factory->release();
        if (moduleExit != nullptr)
            moduleExit();
        if (handle != nullptr)
            FreeLibrary (handle);
    }

    HMODULE handle = nullptr;
    bool (PLUGIN_API* moduleEntry)() = nullptr;
    bool (PLUGIN_API* moduleExit)() = nullptr;
    IPluginFactory* factory = nullptr;
};

juce::String loadError() { return "LoadLibrary error " + juce::String ((int) GetLastError()); }
#else
struct Module
{
    Module()
    {
        const auto library = test_host::bundle().getChildFile ("Contents/x86_64-linux/Halvorn TAVRO.so");
        handle = dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return;

        using EntryFn = bool (*) (void*);
        using FactoryFn = IPluginFactory* (*) ();
        moduleEntry = (EntryFn) dlsym (handle, "ModuleEntry");
        moduleExit = (bool (*)()) dlsym (handle, "ModuleExit");
        auto getFactory = (FactoryFn) dlsym (handle, "GetPluginFactory");

        if (moduleEntry != nullptr && moduleEntry (handle) && getFactory != nullptr)
            factory = getFactory();
    }

    ~Module()
    {
        if (factory != nullptr)
            factory->release();
        if (moduleExit != nullptr)
            moduleExit();
        if (handle != nullptr)
            dlclose (handle);
    }

    void* handle = nullptr;
    bool (*moduleEntry) (void*) = nullptr;
    bool (*moduleExit)() = nullptr;
    IPluginFactory* factory = nullptr;
};

juce::String loadError() { return dlerror(); }
#endif

} // namespace

TEST (Factory, ListsComponentControllerAndCompatibilityClasses)
{
    Module module;
    ASSERT_NE (module.handle, nullptr) << loadError();
    ASSERT_NE (module.factory, nullptr);

    PFactoryInfo factoryInfo {};
    ASSERT_EQ (module.factory->getFactoryInfo (&factoryInfo), kResultOk);
    EXPECT_STREQ (factoryInfo.vendor, "Halvorn");
    EXPECT_STREQ (factoryInfo.url, "");
    EXPECT_STREQ (factoryInfo.email, "");
    EXPECT_EQ (factoryInfo.flags, 16);

    FUnknownPtr<IPluginFactory2> factory2 (module.factory);
    ASSERT_TRUE (factory2);
    ASSERT_EQ (module.factory->countClasses(), 3);

    struct ExpectedClass
    {
        const char* category;
        const char* subCategories;
        const char* classId;
    };
    const ExpectedClass expected[] = {
        { "Audio Module Class", "Fx|Modulation", "ABCDEF019182FAEB4876726E5476726F" },
        { "Component Controller Class", "Fx|Modulation", "ABCDEF011234ABCD4876726E5476726F" },
        { "Plugin Compatibility Class", "", "ABCDEF01C0DEF00D4876726E5476726F" },
    };

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (expected[i].category);
        PClassInfo2 info {};
        ASSERT_EQ (factory2->getClassInfo2 (i, &info), kResultOk);
        EXPECT_STREQ (info.category, expected[i].category);
        EXPECT_STREQ (info.name, "Halvorn TAVRO");
        EXPECT_STREQ (info.subCategories, expected[i].subCategories);
        EXPECT_STREQ (info.vendor, "Halvorn");
        EXPECT_STREQ (info.version, TAVRO_VERSION);
        EXPECT_STREQ (info.sdkVersion, "VST 3.7.2"); // the SDK headers this JUCE carries
        EXPECT_EQ (info.classFlags, 0u);
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);
        EXPECT_EQ (hexId (info.cid), expected[i].classId);
    }
}

namespace
{
/** Whether a text is a VST3 class ID as the compatibility data writes it: 32 hexadecimal digits. */
bool isClassIdText (const juce::var& value)
{
    if (! value.isString())
        return false;

    const auto text = value.toString();
    return text.length() == 32 && text.containsOnly ("0123456789abcdefABCDEF");
}

/** Reads a compatibility answer by the rules that hosts and Steinberg's validator apply to it:
    a JSON array whose every entry is an object with a "New" class ID and a non-empty "Old" array
    of class IDs. Returns what is wrong with it, or an empty text when nothing is. */
juce::String compatibilityProblem (const juce::String& text)
{
    juce::var json;

    if (juce::JSON::parse (text, json).failed() || ! json.isArray())
        return "not a JSON array";

    for (int i = 0; i < json.size(); ++i)
    {
        const auto& entry = json[i];
        const auto where = "entry " + juce::String (i) + ": ";

        if (! entry.isObject())
            return where + "not an object";
        if (! isClassIdText (entry["New"]))
            return where + "no \"New\" class ID";
        if (! entry["Old"].isArray())
            return where + "no \"Old\" array";
        if (entry["Old"].size() == 0)
            return where + "expected an old class ID in \"Old\"";

        for (int k = 0; k < entry["Old"].size(); ++k)
            if (! isClassIdText (entry["Old"][k]))
                return where + "\"Old\" holds something other than a class ID";
    }

    return {};
}
} // namespace

TEST (Factory, CompatibilityRulesAcceptWellFormedAnswersAndRefuseTheRest)
{
    struct Case
    {
        const char* json;
        bool accepted;
    };
    const Case cases[] = {
        { "[]", true },
        { R"([{"New":"ABCDEF019182FAEB4876726E5476726F","Old":["0123456789abcdef0123456789ABCDEF"]}])", true },
        // An entry that replaces nothing: the validator stops at it ("Expect Old CID here").
        { R"([{"New":"ABCDEF019182FAEB4876726E5476726F","Old":[]}])", false },
        { R"([{"New":"ABCDEF019182FAEB4876726E5476726F"}])", false },
        { R"([{"Old":["0123456789ABCDEF0123456789ABCDEF"]}])", false },
        { R"([{"New":"ABCDEF01","Old":["0123456789ABCDEF0123456789ABCDEF"]}])", false },
        { R"([{"New":"ABCDEF019182FAEB4876726E5476726F","Old":["0123456789ABCDEF0123456789ABCDEG"]}])", false },
        { R"([{"New":"ABCDEF019182FAEB4876726E5476726F","Old":[7]}])", false },
        { R"(["ABCDEF019182FAEB4876726E5476726F"])", false },
        { R"({"New":"ABCDEF019182FAEB4876726E5476726F","Old":["0123456789ABCDEF0123456789ABCDEF"]})", false },
        { "", false },
        { "[", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (compatibilityProblem (c.json).isEmpty(), c.accepted) << c.json << ": " << compatibilityProblem (c.json);
}

TEST (Factory, CompatibilityClassAnswersThatOurComponentReplacesNothing)
{
    Module module;
    ASSERT_NE (module.factory, nullptr);

    PClassInfo info {};
    ASSERT_EQ (module.factory->getClassInfo (2, &info), kResultOk);

    void* object = nullptr;
    ASSERT_EQ (module.factory->createInstance (info.cid, compatibilityIid, &object), kResultOk);
    ASSERT_NE (object, nullptr);
    auto* compatibility = static_cast<IPluginCompatibility*> (object);

    MemoryStream stream;
    EXPECT_EQ (compatibility->getCompatibilityJSON (&stream), kResultTrue);
    EXPECT_EQ (compatibility->getCompatibilityJSON (nullptr), kInvalidArgument);
    compatibility->release();

    // Nothing is replaced, so the answer is the empty array, which hosts read without complaint.
    const auto text = stream.data.toString();
    EXPECT_EQ (compatibilityProblem (text), "") << text;
    EXPECT_EQ (text, "[]");
}
