// Presets from the bundle and the state interface, as hosts use them: lilv lists the presets the
// manifest declares and restores one into a running instance; a session's state is saved from
// one instance and restored into a new one.
#include "Lv2Host.h"

#include <lilv/lilv.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>

#include <algorithm>

namespace
{
using namespace lv2_host;

// The preset box's names, in its order.
const char* const presetNames[36] = {
    "Drop Pump", "Deep Duck", "Soft Bounce", "Tight Kick", "Offbeat Gate", "Trance Chops",
    "Double Pump", "Reverse Rise", "Long Swell", "Stereo Drift", "Filter Tavro", "Broken Steps",
    "Clean Kick Duck", "Slow Glue Pump", "Hard Drop Duck", "Late Release", "Triplet Pump", "Dotted Bounce",
    "Four On Floor", "Gallop Duck", "Stutter 16", "Ratchet 32", "Rolling Gate", "Syncopated Gate",
    "Half Time Choke", "Breathing Swell", "Ramp Down Gate", "Ping Pong Pan", "Wide Sine Pan", "Trance Pan Chop",
    "Filter Breather", "Dark Kick Pump", "Filter Staircase", "Filter Fall", "Stereo Pump Flow", "Broken Duck"
};

struct Preset
{
    std::string uri, label;
};

/** The plug-in's presets as a host lists them, in the order of their URIs' numbers. */
std::vector<Preset> listPresets()
{
    std::vector<std::pair<int, Preset>> found;
    auto* presetClass = lilv_new_uri (world(), LV2_PRESETS__Preset);
    auto* label = lilv_new_uri (world(), "http://www.w3.org/2000/01/rdf-schema#label");
    auto* related = lilv_plugin_get_related (plugin(), presetClass);
    LILV_FOREACH (nodes, i, related)
    {
        const auto* preset = lilv_nodes_get (related, i);
        lilv_world_load_resource (world(), preset);
        auto* name = lilv_world_get (world(), preset, label, nullptr);
        const std::string uri = lilv_node_as_uri (preset);
        const auto number = std::atoi (uri.substr (uri.find_last_not_of ("0123456789") + 1).c_str());
        found.push_back ({ number, { uri, name != nullptr ? lilv_node_as_string (name) : "" } });
        lilv_node_free (name);
    }
    lilv_nodes_free (related);
    lilv_node_free (label);
    lilv_node_free (presetClass);

    std::sort (found.begin(), found.end(), [] (const auto& a, const auto& b)
               { return a.first < b.first; });
    std::vector<Preset> result;
    for (auto& f : found)
        result.push_back (f.second);
    return result;
}

/** Restores a lilv state (a preset or a saved session) into an instance, as a host does. */
void restore (LilvState* state, Instance& instance)
{
    lilv_state_restore (state, instance.get(), nullptr, nullptr, 0, nullptr);
}

/** Every parameter away from its default, on the parameters' own steps. */
const Values moved = []
{
    Values v { { "shape", 4.0f }, { "rate", 6.0f }, { "volume", 0.37f }, { "pan", 0.62f }, { "filter", 0.18f }, { "cutoff", 40.0f }, { "mix", 0.71f }, { "host", 0.0f }, { "tempo", 165.0f }, { "speed", 4.0f }, { "custom", 1.0f } };
    for (int i = 0; i < 33; ++i)
        v[parameterIds()[(size_t) i + 11]] = 0.01f + 0.03f * (float) i;
    return v;
}();

void moveEverything (Instance& instance)
{
    for (const auto& [id, value] : moved)
        instance.setParameter (id, value);
    instance.run (256);
}

void expectSameValues (const Values& actual, const Values& expected, const std::string& what)
{
    ASSERT_EQ (actual.size(), 44u) << what;
    for (const auto& [id, value] : expected)
        EXPECT_NEAR (actual.at (id), value, 1.0e-6f) << what << ": " << id;
}

/** Selects a program as the wrapper's own preset form does (the index in the Program property),
    which applies the factory preset on the running instance. */
void selectProgram (Instance& instance, int index)
{
    const auto* state = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance.get(), LV2_STATE__interface));
    ASSERT_NE (state, nullptr);
    struct Source
    {
        int32_t index;
        LV2_URID key, intType;
    } source { index, UridMap::get().map ((std::string (pluginUri) + ":Program").c_str()), UridMap::get().map (LV2_ATOM__Int) };
    const auto retrieve = [] (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void*
    {
        const auto& s = *static_cast<const Source*> (handle);
        if (key != s.key)
            return nullptr;
        *size = sizeof (int32_t);
        *type = s.intType;
        *flags = LV2_STATE_IS_POD;
        return &s.index;
    };
    const LV2_Feature* noFeatures[] = { nullptr };
    EXPECT_EQ (state->restore (lilv_instance_get_handle (instance.get()), retrieve, &source, 0, noFeatures), LV2_STATE_SUCCESS);
}
} // namespace

TEST (Presets, TheHostListsTheThirtySixFactoryPresetsByName)
{
    ASSERT_NE (plugin(), nullptr);
    const auto presets = listPresets();
    ASSERT_EQ (presets.size(), 36u);
    for (size_t i = 0; i < presets.size(); ++i)
        EXPECT_EQ (presets[i].label, presetNames[i]) << presets[i].uri;
}

TEST (Presets, LoadingOneSetsAllFortyFourValuesAsApplyingItDoes)
{
    ASSERT_NE (plugin(), nullptr);
    const auto presets = listPresets();
    ASSERT_EQ (presets.size(), 36u);

    for (size_t i = 0; i < presets.size(); ++i)
    {
        // Loaded from the bundle over a setting that differs in every parameter...
        Instance loaded (48000.0, 512);
        ASSERT_TRUE (loaded);
        moveEverything (loaded);
        auto* node = lilv_new_uri (world(), presets[i].uri.c_str());
        auto* state = lilv_state_new_from_world (world(), &UridMap::get().mapFeature, node);
        lilv_node_free (node);
        ASSERT_NE (state, nullptr) << presets[i].label;
        restore (state, loaded);
        lilv_state_free (state);

        // ...gives what the plug-in's preset operation gives on a fresh instance.
        Instance applied (48000.0, 512);
        ASSERT_TRUE (applied);
        selectProgram (applied, (int) i);

        const auto expected = applied.values();
        expectSameValues (loaded.values(), expected, presets[i].label);

        // Not merely the defaults: the presets differ from each other and from the moved setting.
        EXPECT_NE (expected, moved) << presets[i].label;
    }
}

TEST (Presets, DropPumpIsTheStartingRecord)
{
    // Preset 1 holds the starting values: the parameter table's defaults.
    ASSERT_NE (plugin(), nullptr);
    const auto presets = listPresets();
    ASSERT_FALSE (presets.empty());

    Instance fresh (48000.0, 512), loaded (48000.0, 512);
    ASSERT_TRUE (fresh);
    ASSERT_TRUE (loaded);
    moveEverything (loaded);
    auto* node = lilv_new_uri (world(), presets[0].uri.c_str());
    auto* state = lilv_state_new_from_world (world(), &UridMap::get().mapFeature, node);
    lilv_node_free (node);
    ASSERT_NE (state, nullptr);
    restore (state, loaded);
    lilv_state_free (state);

    expectSameValues (loaded.values(), fresh.values(), "Drop Pump");
}

TEST (State, SavedFromOneInstanceAndRestoredIntoANewOne)
{
    ASSERT_NE (plugin(), nullptr);
    Instance original (48000.0, 512);
    ASSERT_TRUE (original);
    moveEverything (original);
    expectSameValues (original.values(), moved, "the moved setting");

    auto& urids = UridMap::get();
    auto* state = lilv_state_new_from_instance (plugin(), original.get(), &urids.mapFeature, nullptr, nullptr, nullptr,
                                                nullptr, nullptr, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    ASSERT_NE (state, nullptr);

    // Through the session file's text, as a host writes and reads it.
    auto* text = lilv_state_to_string (world(), &urids.mapFeature, &urids.unmapFeature, state, "urn:tavro:session", nullptr);
    lilv_state_free (state);
    ASSERT_NE (text, nullptr);
    auto* reread = lilv_state_new_from_string (world(), &urids.mapFeature, text);
    lilv_free (text);
    ASSERT_NE (reread, nullptr);

    Instance restored (48000.0, 512);
    ASSERT_TRUE (restored);
    restore (reread, restored);
    lilv_state_free (reread);
    expectSameValues (restored.values(), moved, "restored");
}

TEST (State, ADamagedStateLeavesTheSettingsAsTheyWere)
{
    ASSERT_NE (plugin(), nullptr);
    Instance source (48000.0, 512);
    ASSERT_TRUE (source);
    moveEverything (source);
    const auto good = source.savedState();
    ASSERT_FALSE (good.empty());

    struct Case
    {
        const char* name;
        std::string text;
    };
    auto truncated = good.substr (0, good.size() / 2);
    auto flipped = good;
    flipped[1] = flipped[1] == 'A' ? 'B' : 'A'; // in the blob's leading tag
    const Case cases[] = {
        { "empty", "" },
        { "not base64", "@@@ not a state @@@" },
        { "cut in half", truncated },
        { "its tag changed", flipped },
    };

    for (const auto& c : cases)
    {
        Instance instance (48000.0, 512);
        ASSERT_TRUE (instance);
        const auto before = instance.values();
        instance.restoreStateString (c.text);
        instance.run (256);
        expectSameValues (instance.values(), before, c.name);
    }
}
