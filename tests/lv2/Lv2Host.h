#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

/** What an LV2 host does with our plug-in, reduced to what a test needs: find the bundle through
    lilv on a private LV2_PATH, instantiate with the features hosts provide, send patch:Set and
    time:Position on the atom input, run blocks, save and restore state. Nothing of the plug-in's
    code is linked. */
namespace lv2_host
{
inline constexpr const char* pluginUri = "https://halvorn.com/plugins/tavro";

/** The URI of a parameter, from its ID. */
std::string parameterUri (const std::string& id);

/** The 44 parameter IDs in the plug-in's order. */
const std::vector<std::string>& parameterIds();

/** The process's URID map, as a host keeps one for all its plug-ins. */
class UridMap
{
public:
    static UridMap& get();

    LV2_URID map (const char* uri);
    const char* unmap (LV2_URID urid) const;

    LV2_URID_Map mapFeature {};
    LV2_URID_Unmap unmapFeature {};

private:
    UridMap();

    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
};

/** The world with the built bundle loaded, shared by the tests. */
LilvWorld* world();

/** The plug-in as lilv finds it; null if the bundle is missing. */
const LilvPlugin* plugin();

/** The features a host passes to instantiate, each of which a test may leave out. */
struct Features
{
    bool map = true;
    bool options = true;
    bool boundedBlockLength = true;
};

/** Where the transport is, as a host writes it into a time:Position. Absent fields are left out. */
struct Position
{
    std::optional<int64_t> frame;
    std::optional<int64_t> bar;
    std::optional<float> barBeat;
    std::optional<double> beat;
    std::optional<float> beatsPerBar;
    std::optional<int32_t> beatUnit;
    std::optional<float> beatsPerMinute;
    std::optional<float> speed;
};

/** Ardour's message for a transport at a bar and a beat within it, in 4/4: bar, barBeat, metre,
    tempo and speed, no time:beat. */
Position ardour (int64_t frame, int64_t bar, float barBeat, float speed = 1.0f, float tempo = 120.0f);

/** The setting of every parameter, by ID, in plain values. */
using Values = std::map<std::string, float>;

/** One running instance with its ports connected to buffers of its own. */
class Instance
{
public:
    Instance (double sampleRate, int maxBlockSize, Features features = {});
    ~Instance();

    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    LilvInstance* get() const { return instance; }
    explicit operator bool() const { return instance != nullptr; }

    /** Events for the next run(), at the given frame within the block. */
    void setParameter (const std::string& id, float plainValue, uint32_t frame = 0);
    void setPosition (const Position&, uint32_t frame = 0);

    /** Runs one block of numFrames on the audio inputs; the events queued since the last run
        arrive with it. */
    void run (uint32_t numFrames);

    std::array<std::vector<float>, 2> input, output;

    /** The plug-in's state through the state interface: the stored values by key URI. */
    std::string savedState();

    /** Restores a state string (the plug-in's base64 blob) through the state interface. */
    int restoreStateString (const std::string& text);

    /** Every parameter's plain value, read from a saved state. */
    Values values();

private:
    void beginSequence();

    double sampleRate;
    int maxBlockSize;
    LilvInstance* instance = nullptr;
    std::vector<LV2_Atom_Sequence> atomIn, atomOut;
    LV2_Atom_Forge forge {};
    LV2_Atom_Forge_Frame sequenceFrame {};
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
    LV2_URID chunkType = 0;
    int32_t maxBlockOption = 0, minBlockOption = 0; // the options the instance is given
    float rateOption = 0.0f;
};

/** The bytes of a state string (JUCE's base64 form, as the wrapper stores it), and back. */
std::optional<std::string> fromJuceBase64 (const std::string& text);
std::string toJuceBase64 (const std::string& bytes);

/** The values a state string holds (the plug-in's base64 blob); empty if it cannot be read. */
Values valuesOfStateString (const std::string& text);

/** Stereo noise, the same as the VST3 test host's (JUCE's Random with the seed given). */
std::array<std::vector<float>, 2> noise (int samples, int64_t seed);
} // namespace lv2_host
