// The same setting and transport sound the same, to the bit, through the LV2 as through the VST3:
// the VST3 test host's reference render (made for this test by the fixture in CMakeLists.txt)
// against the LV2 fed the same noise, the same setting as a host sends it, and the same
// transport as a time:Position.
#include "Lv2Host.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

using namespace lv2_host;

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
