// The same setting and transport sound the same, to the bit, through the LV2 as through the VST3:
// the VST3 test host's reference render (made for this test by the fixture in CMakeLists.txt)
// against the LV2 fed the same noise, the same setting as a host sends it, and the same
// transport as a time:Position. The two formats also store the same state blob.
#include "Lv2Host.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

using namespace lv2_host;

namespace
{
void sendReferenceSetting (Instance& instance)
{
    // The VST3 test's setting in normalised values, sent in plain ones: SINE, "1/8 D", volume
    // 0.9, pan 0.7, filter 0.6, cutoff at 0.55 of its skewed range (on its 1 Hz steps), mix 0.85,
    // host sync on, speed at 0.6 of its skewed range (on its 0.001 steps).
    instance.setParameter ("shape", 1.0f);
    instance.setParameter ("rate", 6.0f);
    instance.setParameter ("volume", 0.9f);
    instance.setParameter ("pan", 0.7f);
    instance.setParameter ("filter", 0.6f);
    instance.setParameter ("cutoff", (float) std::round (40.0 + 19960.0 * std::pow (0.55, 1.0 / 0.3)));
    instance.setParameter ("mix", 0.85f);
    instance.setParameter ("host", 1.0f);
    instance.setParameter ("speed", (float) (std::round ((0.25 + 3.75 * 0.6 * 0.6 - 0.25) / 0.001) * 0.001 + 0.25));
}

/** A file's bytes; empty if it cannot be read. */
std::string fileBytes (const char* path)
{
    std::ifstream file (path, std::ios::binary);
    return std::string (std::istreambuf_iterator<char> (file), {});
}
} // namespace

TEST (ReferenceRender, SameBitsAsTheVst3)
{
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 441;
    constexpr int numSamples = 3 * 44100;

    const char* path = TAVRO_VST3_REFERENCE_RENDER;
    std::ifstream file (path, std::ios::binary);
    ASSERT_TRUE (file.good()) << "no VST3 render at " << path;
    std::vector<float> reference (2 * numSamples);
    file.read (reinterpret_cast<char*> (reference.data()), (std::streamsize) (reference.size() * sizeof (float)));
    ASSERT_EQ (file.gcount(), (std::streamsize) (reference.size() * sizeof (float)));

    Instance instance (sampleRate, blockSize);
    ASSERT_TRUE (instance);

    sendReferenceSetting (instance);

    // The VST3 test's transport: playing at 126 BPM from quarter note 2.75.
    Position position;
    position.beat = 2.75;
    position.beatsPerMinute = 126.0f;
    position.speed = 1.0f;
    instance.setPosition (position);

    const auto input = noise (numSamples, 11);
    std::array<std::vector<float>, 2> output;
    for (int start = 0; start < numSamples; start += blockSize)
    {
        for (int c = 0; c < 2; ++c)
            std::copy_n (input[(size_t) c].begin() + start, blockSize, instance.input[(size_t) c].begin());
        instance.run (blockSize);
        for (int c = 0; c < 2; ++c)
            output[(size_t) c].insert (output[(size_t) c].end(), instance.output[(size_t) c].begin(), instance.output[(size_t) c].end());
    }

    int differing = 0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
        {
            const auto expected = reference[(size_t) (c * numSamples + i)];
            const auto actual = output[(size_t) c][(size_t) i];
            if (std::memcmp (&expected, &actual, sizeof (float)) != 0 && differing++ < 5)
                ADD_FAILURE() << "channel " << c << " sample " << i << ": " << actual << " against " << expected;
        }
    EXPECT_EQ (differing, 0);

    // The comparison is one of the effect's work: the output is far from the input.
    float largestChange = 0.0f;
    for (int i = 0; i < numSamples; ++i)
        largestChange = std::max (largestChange, std::abs (output[0][(size_t) i] - input[0][(size_t) i]));
    EXPECT_GT (largestChange, 0.1f);
}

TEST (ReferenceRender, TheVst3AndTheLv2StoreTheSameBlob)
{
    // The VST3 component's state: our blob (tag, length, text, zero byte), then the wrapper's.
    const auto component = fileBytes (TAVRO_VST3_REFERENCE_STATE);
    ASSERT_GT (component.size(), 8u) << "no VST3 state at " << TAVRO_VST3_REFERENCE_STATE;
    const auto* b = reinterpret_cast<const unsigned char*> (component.data());
    const auto blobSize = 8 + ((size_t) b[4] | ((size_t) b[5] << 8) | ((size_t) b[6] << 16) | ((size_t) b[7] << 24)) + 1;
    ASSERT_LE (blobSize, component.size());
    const auto vst3Blob = component.substr (0, blobSize);

    Instance lv2 (44100.0, 441);
    ASSERT_TRUE (lv2);
    sendReferenceSetting (lv2);
    lv2.run (441);

    // The LV2 saves, byte for byte, what the VST3 saved for the same setting.
    const auto lv2Blob = fromJuceBase64 (lv2.savedState());
    ASSERT_TRUE (lv2Blob.has_value());
    EXPECT_EQ (*lv2Blob, vst3Blob);

    // And a state the VST3 saved restores the setting into an LV2 instance.
    Instance restored (44100.0, 441);
    ASSERT_TRUE (restored);
    EXPECT_EQ (restored.restoreStateString (toJuceBase64 (vst3Blob)), 0);
    const auto values = restored.values();
    EXPECT_EQ (values, lv2.values());
    EXPECT_EQ (values.at ("shape"), 1.0f);
    EXPECT_EQ (values.at ("cutoff"), 2761.0f);
}
