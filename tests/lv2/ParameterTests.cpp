// Parameters sent as a host sends them: patch:Set on the atom input, in plain values.
#include "Lv2Host.h"

#include <cmath>

namespace
{
using namespace lv2_host;

/** The left output for a DC input of 1, run in blocks, at 48 kHz. */
std::vector<float> gainOver (Instance& instance, int numSamples, int blockSize = 512)
{
    std::vector<float> gain;
    for (int start = 0; start < numSamples; start += blockSize)
    {
        instance.input[0].assign ((size_t) blockSize, 1.0f);
        instance.input[1].assign ((size_t) blockSize, 1.0f);
        instance.run ((uint32_t) blockSize);
        gain.insert (gain.end(), instance.output[0].begin(), instance.output[0].end());
    }
    return gain;
}
} // namespace

TEST (Parameters, PatchSetChangesTheSoundAndTheStoredValue)
{
    Instance plain (48000.0, 512), changed (48000.0, 512);
    ASSERT_TRUE (plain);
    ASSERT_TRUE (changed);

    // Volume depth 0 and mix 0: the changed instance passes its input untouched.
    changed.setParameter ("volume", 0.0f);
    changed.setParameter ("mix", 0.0f);
    const auto a = gainOver (plain, 48000);
    const auto b = gainOver (changed, 48000);

    float plainLowest = 1.0f, changedLargestDeviation = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
    {
        plainLowest = std::min (plainLowest, a[i]);
        if (i >= 4800) // after the smoothers' glide from the defaults
            changedLargestDeviation = std::max (changedLargestDeviation, std::abs (b[i] - 1.0f));
    }
    EXPECT_LT (plainLowest, 0.5f) << "the default pump dips";
    EXPECT_LT (changedLargestDeviation, 1.0e-4f) << "volume 0 and mix 0 leave the signal as it is";

    const auto values = changed.values();
    EXPECT_EQ (values.at ("volume"), 0.0f);
    EXPECT_EQ (values.at ("mix"), 0.0f);
    EXPECT_EQ (values.at ("rate"), 2.0f);
}

TEST (Parameters, PlainValuesAcrossEveryKindOfRangeArriveAsSent)
{
    Instance instance (48000.0, 512);
    ASSERT_TRUE (instance);

    // A scale point's value (the choice's index, the switch's 0 or 1), a skewed range, a wide
    // linear one and a curve point: each stored as the host sent it.
    const Values sent = {
        { "shape", 1.0f }, // SINE
        { "rate", 6.0f },  // 1/8 D
        { "host", 0.0f },
        { "custom", 1.0f },
        { "cutoff", 2761.0f },
        { "tempo", 97.5f },
        { "speed", 2.5f },
        { "point07", 0.25f },
    };
    for (const auto& [id, value] : sent)
        instance.setParameter (id, value);
    instance.run (512);

    const auto stored = instance.values();
    for (const auto& [id, value] : sent)
        EXPECT_NEAR (stored.at (id), value, 1.0e-4f) << id;
}

TEST (Parameters, ChoosingAScalePointSelectsThatChoice)
{
    // What a host sets when the user picks from the list is the point's rdf:value; picking SINE
    // must sound as SINE does, which is neither the default PUMP nor the first choice.
    ASSERT_NE (plugin(), nullptr);
    const auto sineValue = [&]
    {
        auto* subject = lilv_new_uri (world(), parameterUri ("shape").c_str());
        auto* scalePoint = lilv_new_uri (world(), LV2_CORE__scalePoint);
        auto* label = lilv_new_uri (world(), "http://www.w3.org/2000/01/rdf-schema#label");
        auto* value = lilv_new_uri (world(), "http://www.w3.org/1999/02/22-rdf-syntax-ns#value");
        std::optional<float> found;
        auto* points = lilv_world_find_nodes (world(), subject, scalePoint, nullptr);
        LILV_FOREACH (nodes, i, points)
        {
            const auto* point = lilv_nodes_get (points, i);
            auto* text = lilv_world_get (world(), point, label, nullptr);
            if (text != nullptr && std::string (lilv_node_as_string (text)) == "SINE")
                if (auto* v = lilv_world_get (world(), point, value, nullptr))
                {
                    found = lilv_node_as_float (v);
                    lilv_node_free (v);
                }
            lilv_node_free (text);
        }
        lilv_nodes_free (points);
        for (auto* n : { subject, scalePoint, label, value })
            lilv_node_free (n);
        return found;
    }();
    ASSERT_TRUE (sineValue.has_value());

    Instance instance (48000.0, 512), pump (48000.0, 512);
    ASSERT_TRUE (instance);
    ASSERT_TRUE (pump);
    instance.setParameter ("shape", *sineValue);
    instance.setParameter ("host", 0.0f); // free-running at 120 BPM: one cycle per 24000 samples
    pump.setParameter ("host", 0.0f);
    const auto gain = gainOver (instance, 48000);
    const auto pumpGain = gainOver (pump, 48000);

    // The list's second entry is the table's index 1; a normalised 0.2 of the range 0 to 5
    // would have left the first, PUMP.
    EXPECT_EQ (instance.values().at ("shape"), 1.0f);

    float largestDifference = 0.0f;
    for (size_t i = 9600; i < gain.size(); ++i)
        largestDifference = std::max (largestDifference, std::abs (gain[i] - pumpGain[i]));
    EXPECT_GT (largestDifference, 0.2f) << "SINE sounds different from PUMP";
}
