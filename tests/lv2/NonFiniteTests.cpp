// Values that are not usable numbers, as a broken host sends them: NaN for a parameter, NaN or
// infinite transport fields, a sample rate of 0. Two instances run side by side on the same
// input, one given the bad value and one not: a bad value must change nothing, so their outputs
// are the same bits, and always finite.
#include "Lv2Host.h"

#include <cmath>
#include <limits>

// A namespace of its own: the test programs compile their files in batches.
namespace lv2_non_finite
{
using namespace lv2_host;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

/** Two instances that receive the same input, block after block. */
struct SideBySide
{
    SideBySide()
    {
        EXPECT_TRUE (given);
        EXPECT_TRUE (spared);
    }

    /** Runs a block through both; fails the test where their outputs differ or are not finite. */
    void run (int64_t seed)
    {
        const auto input = noise (blockSize, seed);

        for (auto* instance : { &given, &spared })
        {
            instance->input = input;
            instance->run (blockSize);
        }

        for (size_t channel = 0; channel < 2; ++channel)
        {
            for (size_t i = 0; i < (size_t) blockSize; ++i)
            {
                ASSERT_TRUE (std::isfinite (given.output[channel][i])) << "sample " << i;
                ASSERT_EQ (given.output[channel][i], spared.output[channel][i]) << "sample " << i;
            }
        }
    }

    Instance given { sampleRate, blockSize };
    Instance spared { sampleRate, blockSize };
};

TEST (NonFinite, ANanParameterKeepsItsLastGoodValueAndTheNextValueArrives)
{
    // Every kind of parameter, each from a setting where it is heard (the filter sweeps, the
    // curve drives everything): a first value away from the default and from the range's
    // start (where a stepped parameter's NaN would land), NaN, then a second value.
    struct Case
    {
        const char* id;
        float first, second;
    };

    const Case cases[] = {
        { "volume", 0.7f, 0.4f },
        { "pan", 0.2f, 0.7f },
        { "filter", 0.6f, 0.3f },
        { "cutoff", 900.0f, 2500.0f },
        { "mix", 0.9f, 0.6f },
        { "tempo", 140.0f, 97.0f },
        { "speed", 0.5f, 1.75f },
        { "point05", 0.9f, 0.2f },
        { "shape", 4.0f, 3.0f },
        { "rate", 5.0f, 4.0f },
        { "host", 1.0f, 0.0f },
        { "custom", 1.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        SideBySide pair;

        for (auto* instance : { &pair.given, &pair.spared })
        {
            instance->setParameter ("filter", 0.8f);
            instance->setParameter ("host", 0.0f);
            instance->setParameter (c.id, c.first);
        }

        pair.run (1);
        EXPECT_FLOAT_EQ (pair.given.values().at (c.id), c.first);

        pair.given.setParameter (c.id, notANumber);
        pair.run (2);
        pair.run (3);
        EXPECT_FLOAT_EQ (pair.given.values().at (c.id), c.first) << "the last good value, also in the saved state";

        for (auto* instance : { &pair.given, &pair.spared })
            instance->setParameter (c.id, c.second);

        pair.run (4);
        EXPECT_FLOAT_EQ (pair.given.values().at (c.id), c.second);
    }
}

TEST (NonFinite, TransportFieldsThatAreNotNumbersCarryNoInformation)
{
    // A rolling transport, then a message whose fields are not usable numbers, against the same
    // transport with those fields left out.
    const auto rolling = ardour (0, 0, 0.0f);

    for (const auto bad : { notANumber, infinity, -infinity })
    {
        SCOPED_TRACE (bad);
        SideBySide pair;
        pair.given.setPosition (rolling);
        pair.spared.setPosition (rolling);

        for (int64_t block = 0; block < 30; ++block)
        {
            if (block == 10)
            {
                Position broken;
                broken.frame = 10 * blockSize;
                broken.beatsPerMinute = bad;
                broken.speed = bad;
                broken.beat = (double) bad;
                broken.barBeat = bad;
                broken.beatsPerBar = bad;
                pair.given.setPosition (broken);

                Position leftOut;
                leftOut.frame = 10 * blockSize;
                pair.spared.setPosition (leftOut);
            }

            pair.run (block);
        }
    }

    // With nothing known yet, a message of nothing but NaN leaves the effect running free.
    SideBySide fresh;
    Position onlyNan;
    onlyNan.speed = notANumber;
    onlyNan.beatsPerMinute = notANumber;
    onlyNan.beat = (double) notANumber;
    fresh.given.setPosition (onlyNan);

    for (int64_t block = 0; block < 10; ++block)
        fresh.run (block);
}

TEST (NonFinite, InstantiationRefusesASampleRateThatIsNotPositiveAndFinite)
{
    for (const auto rate : { 0.0, -1.0, -48000.0, (double) notANumber, (double) infinity })
    {
        SCOPED_TRACE (rate);
        Instance instance (rate, blockSize);
        EXPECT_FALSE (instance);
    }

    Instance usual (sampleRate, blockSize);
    EXPECT_TRUE (usual);
}
} // namespace lv2_non_finite
