// What a host's scanner reads from the bundle before it runs anything: the plug-in's name, class,
// ports, parameters and required features, and whether it instantiates with what hosts provide.
#include "Lv2Host.h"
#include "support/DefaultCurve.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>

#include <cmath>
#include <set>

namespace
{
using namespace lv2_host;

// Lets Node own a lilv node, so the node is freed on every exit path, including an ASSERT that
// returns early.
struct NodeDeleter
{
    void operator() (LilvNode* n) const { lilv_node_free (n); }
};
using Node = std::unique_ptr<LilvNode, NodeDeleter>;

// Each call creates a new URI node in the shared world, owned by the returned Node.
Node uri (const char* text) { return Node (lilv_new_uri (world(), text)); }

// Returns a missing value, or one that is neither float nor int, as an empty optional, so the
// EXPECT_EQ calls below fail on it rather than crash.
std::optional<float> numberOf (const LilvNode* subject, const char* predicate)
{
    const auto p = uri (predicate);
    // lilv_world_get returns a single new node, which Node frees.
    const Node value (lilv_world_get (world(), subject, p.get(), nullptr));
    if (value == nullptr || (! lilv_node_is_float (value.get()) && ! lilv_node_is_int (value.get())))
        return {};
    // Ints convert to float too, so a range written as 5 and one written as 5.0 compare equal.
    return lilv_node_as_float (value.get());
}

std::string labelOf (const LilvNode* subject)
{
    const auto p = uri ("http://www.w3.org/2000/01/rdf-schema#label");
    const Node value (lilv_world_get (world(), subject, p.get(), nullptr));
    // A missing label becomes an empty string, which fails the name check of any parameter that
    // has a name.
    return value != nullptr ? lilv_node_as_string (value.get()) : "";
}

// One row of expected metadata; name is the rdfs:label a host shows.
struct Expected
{
    const char* id;
    const char* name;
    float minimum, maximum, defaultValue;
};

// The parameter table: plain ranges and defaults as hosts see them.
const Expected mainParameters[] = {
    { "shape", "Shape", 0.0f, 5.0f, 0.0f },
    { "rate", "Rate", 0.0f, 7.0f, 2.0f },
    { "volume", "VOLUME", 0.0f, 1.0f, 0.85f },
    { "pan", "PAN", 0.0f, 1.0f, 0.0f },
    { "filter", "FILTER", 0.0f, 1.0f, 0.0f },
    { "cutoff", "Cutoff Hz", 40.0f, 20000.0f, 20000.0f },
    { "mix", "Mix", 0.0f, 1.0f, 1.0f },
    { "host", "Host sync", 0.0f, 1.0f, 1.0f },
    { "tempo", "Manual BPM", 30.0f, 300.0f, 120.0f },
    { "speed", "Speed multiplier", 0.25f, 4.0f, 1.0f },
    { "custom", "Custom curve", 0.0f, 1.0f, 0.0f },
};

} // namespace

TEST (Discovery, NameClassUriPortsAndFeatures)
{
    const auto* p = plugin();
    ASSERT_NE (p, nullptr) << "no plug-in " << pluginUri << " on LV2_PATH";

    EXPECT_STREQ (lilv_node_as_uri (lilv_plugin_get_uri (p)), pluginUri);
    const Node name (lilv_plugin_get_name (p));
    ASSERT_NE (name, nullptr);
    EXPECT_STREQ (lilv_node_as_string (name.get()), "Halvorn TAVRO");
    // The class hosts sort and tag by, from lv2core's vocabulary: a modulation effect, as the
    // VST3's "Fx|Modulation" says. lilv knows it from lv2core's own Turtle, so its label
    // and parent come from there.
    const auto* pluginClass = lilv_plugin_get_class (p);
    EXPECT_STREQ (lilv_node_as_uri (lilv_plugin_class_get_uri (pluginClass)), LV2_CORE__ModulatorPlugin);
    EXPECT_STREQ (lilv_node_as_string (lilv_plugin_class_get_label (pluginClass)), "Modulator Plugin");
    EXPECT_STREQ (lilv_node_as_uri (lilv_plugin_class_get_parent_uri (pluginClass)), LV2_CORE__Plugin);
    EXPECT_TRUE (lilv_plugin_verify (p));
    const Node author (lilv_plugin_get_author_name (p));
    ASSERT_NE (author, nullptr);
    EXPECT_STREQ (lilv_node_as_string (author.get()), "Halvorn");

    const auto audio = uri (LV2_CORE__AudioPort), input = uri (LV2_CORE__InputPort), output = uri (LV2_CORE__OutputPort);
    // Two audio inputs and two audio outputs, plus one atom input for patch and time events.
    EXPECT_EQ (lilv_plugin_get_num_ports_of_class (p, audio.get(), input.get(), nullptr), 2u);
    EXPECT_EQ (lilv_plugin_get_num_ports_of_class (p, audio.get(), output.get(), nullptr), 2u);
    const auto atom = uri (LV2_ATOM__AtomPort);
    EXPECT_EQ (lilv_plugin_get_num_ports_of_class (p, atom.get(), input.get(), nullptr), 1u);

    std::set<std::string> required;
    // The collection belongs to the caller; its URIs are copied into a set before it is freed, so
    // their order plays no part.
    auto* features = lilv_plugin_get_required_features (p);
    LILV_FOREACH (nodes, i, features)
    required.insert (lilv_node_as_uri (lilv_nodes_get (features, i)));
    lilv_nodes_free (features);
    // Compares the whole set, so both an added and a dropped requirement fail.
    EXPECT_EQ (required, (std::set<std::string> { "http://lv2plug.in/ns/ext/urid#map",
                                                  "http://lv2plug.in/ns/ext/options#options",
                                                  "http://lv2plug.in/ns/ext/buf-size#boundedBlockLength" }));

    const auto interface = uri ("http://lv2plug.in/ns/ext/state#interface");
    // This is the interface that savedState and restoreStateString call.
    EXPECT_TRUE (lilv_plugin_has_extension_data (p, interface.get()));
}

TEST (Discovery, FortyFourParametersWithTheTableRangesAndDefaults)
{
    const auto* p = plugin();
    ASSERT_NE (p, nullptr);

    // The parameters a host lists: the plug-in's patch:writable properties, in order.
    const auto writable = uri (LV2_PATCH__writable);
    // Every patch:writable object of the plug-in URI, in a collection the caller frees.
    auto* nodes = lilv_world_find_nodes (world(), lilv_plugin_get_uri (p), writable.get(), nullptr);
    std::set<std::string> listed;
    LILV_FOREACH (nodes, i, nodes)
    listed.insert (lilv_node_as_uri (lilv_nodes_get (nodes, i)));
    lilv_nodes_free (nodes);

    std::set<std::string> expectedUris;
    for (const auto& id : parameterIds())
        expectedUris.insert (parameterUri (id));
    // Compared as sets, so this line checks membership only.
    EXPECT_EQ (listed, expectedUris);

    // Indexes 0 to 10 are the main table and 11 to 43 the curve points, in the order parameterIds
    // returns them.
    for (size_t i = 0; i < 44; ++i)
    {
        const auto& id = parameterIds()[i];
        // Curve points range from 0 to 1 and take their default from defaultCurve; index 11 reads
        // defaultCurve[0].
        const auto expected = i < 11 ? mainParameters[i]
                                     : Expected { id.c_str(), "", 0.0f, 1.0f, test_support::defaultCurve[i - 11] };
        // Labels count from 1: index 11 expects "Curve point 1" and index 43 expects "Curve point
        // 33".
        const auto expectedName = i < 11 ? std::string (expected.name) : "Curve point " + std::to_string (i - 10);

        const auto subject = uri (parameterUri (id).c_str());
        EXPECT_EQ (labelOf (subject.get()), expectedName) << id;
        EXPECT_EQ (numberOf (subject.get(), LV2_CORE__minimum), expected.minimum) << id;
        EXPECT_EQ (numberOf (subject.get(), LV2_CORE__maximum), expected.maximum) << id;
        const auto defaultValue = numberOf (subject.get(), LV2_CORE__default);
        ASSERT_TRUE (defaultValue.has_value()) << id;
        // Defaults are compared within 1e-6, while minimum and maximum must match exactly.
        EXPECT_NEAR (*defaultValue, expected.defaultValue, 1.0e-6f) << id;

        const auto type = uri ("http://www.w3.org/1999/02/22-rdf-syntax-ns#type");
        const auto parameterClass = uri (LV2_CORE_PREFIX "Parameter");
        // lilv_world_ask looks for that exact rdf:type triple.
        EXPECT_TRUE (lilv_world_ask (world(), subject.get(), type.get(), parameterClass.get())) << id;
    }
}

// Each enumerated parameter's scale points must map the plain values 0 to n-1 onto the listed
// labels.
TEST (Discovery, ScalePointsListEveryChoiceWithItsPlainValue)
{
    ASSERT_NE (plugin(), nullptr);

    struct Case
    {
        const char* id;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        { "shape", { "PUMP", "SINE", "SQUARE", "GATE", "TRANCE", "S&H" } },
        { "rate", { "1 bar", "1/2", "1/4", "1/8", "1/16", "1/32", "1/8 D", "1/8 T" } },
        { "host", { "Off", "On" } },
        { "custom", { "Off", "On" } },
    };

    const auto scalePoint = uri (LV2_CORE__scalePoint);
    const auto value = uri ("http://www.w3.org/1999/02/22-rdf-syntax-ns#value");

    for (const auto& c : cases)
    {
        const auto subject = uri (parameterUri (c.id).c_str());
        auto* points = lilv_world_find_nodes (world(), subject.get(), scalePoint.get(), nullptr);
        // Keyed by value, so the order in the data does not matter; a duplicated value keeps the
        // last label and shrinks the map, which the size check then catches.
        std::map<float, std::string> byValue;
        LILV_FOREACH (nodes, i, points)
        {
            const auto* point = lilv_nodes_get (points, i);
            const auto v = numberOf (point, "http://www.w3.org/1999/02/22-rdf-syntax-ns#value");
            ASSERT_TRUE (v.has_value()) << c.id;
            byValue[*v] = labelOf (point);
        }
        lilv_nodes_free (points);

        // The value of the n-th choice is n: what a host sets when the user picks it.
        ASSERT_EQ (byValue.size(), c.labels.size()) << c.id;
        // byValue[(float) n] inserts an empty label when n is absent, so the expectation then
        // fails against an empty string.
        for (size_t n = 0; n < c.labels.size(); ++n)
            EXPECT_EQ (byValue[(float) n], c.labels[n]) << c.id << " point " << n;
    }
}

// Each refusal case drops one required feature; unmap is passed in every case, so it is never
// tested.
TEST (Discovery, InstantiatesWithTheHostsFeaturesAndRefusesWithoutOne)
{
    ASSERT_NE (plugin(), nullptr);

    struct Case
    {
        const char* name;
        Features features;
        bool instantiates;
    };
    // An empty Features gives the defaults, which the first case expects to cover every required
    // feature.
    const Case cases[] = {
        { "all required features", {}, true },
        { "without urid:map", { false, true, true }, false },
        { "without options", { true, false, true }, false },
        { "without boundedBlockLength", { true, true, false }, false },
    };

    for (const auto& c : cases)
    {
        // Each case builds and destroys its own instance.
        Instance instance (48000.0, 512, c.features);
        EXPECT_EQ ((bool) instance, c.instantiates) << c.name;

        if (instance)
        {
            // It runs, and passes a signal through at its defaults (mix 1, the pump dipping).
            instance.input[0].assign (512, 0.5f);
            instance.input[1].assign (512, 0.5f);
            instance.run (512);
            // Sample 511 is the last one of the block; a finite, non-zero value shows the input
            // reached the output.
            EXPECT_TRUE (std::isfinite (instance.output[0][511]));
            EXPECT_GT (std::abs (instance.output[0][511]), 0.0f);
        }
    }
}
