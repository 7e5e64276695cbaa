// The engine's exponentials and cosine (engine/VectorMath.h). The engine computes them a chunk at
// a time with the array forms, while shapeValue, the editor and the presets use the scalar forms:
// both must give the same bits for every input, at every place in a chunk of any length. The
// accuracy is measured against the long double functions of the C library.
#include "engine/VectorMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace
{
namespace vmath = tavro::vmath;

struct Function
{
    const char* name;
    double low, high;          // the range the engine uses
    double (*scalar) (double); // the scalar form
    void (*array) (const double*, double*, int);
    bool floatResult; // exp2 works in float
    long double (*reference) (long double);
    double ulps;  // largest error allowed, in units of the last place of the result ...
    double floor; // ... or of this value, where the result is smaller
};

double exp2Scalar (double x) { return (double) vmath::exp2 ((float) x); }

void exp2Array (const double* in, double* out, int n)
{
    std::vector<float> x (in, in + n);
    vmath::exp2 (x.data(), x.data(), n);
    std::copy (x.begin(), x.end(), out);
}

const Function functions[] = {
    // PUMP (-7 f), the low-pass coefficient (-2 pi fc / fs) and the smoother's step.
    { "exp", -7.0, 0.0, [] (double x)
      { return vmath::exp (x); },
      vmath::exp, false,
      [] (long double x)
      { return std::exp (x); },
      1.0, 0.0 },
    // SINE: 2 pi f. SINE is 0.5 - 0.5 cos, so near the zeros of the cosine what counts is the
    // error against the last place of 0.5, not of the tiny result.
    { "cos", 0.0, 6.283185307179586, [] (double x)
      { return vmath::cos (x); },
      vmath::cos, false,
      [] (long double x)
      { return std::cos (x); },
      1.5, 0.5 },
    // The sweep: the filter depth times -7 octaves times (1 - curve), in float.
    { "exp2", -7.0, 0.0, exp2Scalar, exp2Array, true,
      [] (long double x)
      { return std::exp2 (x); },
      1.6, 0.0 },
};

/** Inputs across a range: evenly spaced, random, the ends and the values next to them. */
std::vector<double> inputsFor (const Function& f, std::uint32_t seed)
{
    std::vector<double> x;
    const int even = 100000;
    for (int i = 0; i <= even; ++i)
        x.push_back (f.low + (f.high - f.low) * i / even);

    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> anywhere (f.low, f.high);
    for (int i = 0; i < 100000; ++i)
        x.push_back (anywhere (rng));

    for (const auto end : { f.low, f.high })
        for (const auto towards : { -10.0, 10.0 })
            x.push_back (std::nextafter (end, towards));
    x.push_back (-0.0);

    // The cosine reduces its argument one way while every value of a register is below pi/4 or
    // pi/2 and another way above: the values next to those bounds, each beside a larger one.
    if (std::string (f.name) == "cos")
        for (const auto mark : { 0.7853981633974483, 1.5707963267948966, 3.141592653589793 })
        {
            auto v = mark;
            for (int i = 0; i < 64; ++i)
                v = std::nextafter (v, 0.0);
            for (int i = 0; i < 128; ++i, v = std::nextafter (v, 10.0))
            {
                x.push_back (v);
                x.push_back (3.0);
            }
        }

    if (f.floatResult)
        for (auto& v : x)
            v = (double) (float) v;

    return x;
}

std::uint64_t bitsOf (double x)
{
    std::uint64_t b;
    std::memcpy (&b, &x, sizeof (b));
    return b;
}

double ulpsBetween (double value, long double reference, bool floatResult, double floor)
{
    const auto r = std::max ((double) std::fabs (reference), floor);
    const auto ulp = floatResult ? (double) (std::nextafter ((float) r, INFINITY) - (float) r)
                                 : std::nextafter (r, INFINITY) - r;
    return (double) (std::fabs ((long double) value - reference) / ulp);
}
} // namespace

TEST (VectorMath, ArrayFormsGiveTheScalarFormsBitsAtEveryPlaceOfEveryChunkLength)
{
    for (const auto& f : functions)
    {
        SCOPED_TRACE (f.name);
        const auto x = inputsFor (f, 5);
        std::vector<double> out (x.size());

        // Chunks of every length from 1 to 64, one after the other, so every input lands at
        // many places in a chunk, and in the padded tail of odd lengths.
        size_t start = 0;
        for (int length = 1; start < x.size(); length = length % 64 + 1)
        {
            const auto n = (int) std::min ((size_t) length, x.size() - start);
            f.array (x.data() + start, out.data() + start, n);
            start += (size_t) n;
        }

        long differing = 0;
        for (size_t i = 0; i < x.size(); ++i)
        {
            const auto scalar = f.scalar (x[i]);
            const auto array = out[i];
            if (bitsOf (scalar) != bitsOf (array) && ++differing <= 5)
                ADD_FAILURE() << "at " << x[i] << ": scalar " << scalar << ", array " << array;
        }
        EXPECT_EQ (differing, 0);

        // In place, as the engine calls them.
        auto inPlace = x;
        f.array (inPlace.data(), inPlace.data(), (int) inPlace.size());
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ (bitsOf (inPlace[i]), bitsOf (f.scalar (x[i]))) << x[i];
    }
}

TEST (VectorMath, AccuracyOverTheRangesTheEngineUses)
{
#ifdef _WIN32
    GTEST_SKIP() << "the Windows C library's long double cosine is not accurate enough to serve as the reference; "
                    "the bits are the Linux build's (the reference render shows it)";
#endif
    for (const auto& f : functions)
    {
        SCOPED_TRACE (f.name);
        double largest = 0.0;
        double at = 0.0;
        for (const auto x : inputsFor (f, 9))
        {
            const auto error = ulpsBetween (f.scalar (x), f.reference ((long double) x), f.floatResult, f.floor);
            if (error > largest)
            {
                largest = error;
                at = x;
            }
        }

        EXPECT_LE (largest, f.ulps) << "at " << at;
        std::cout << f.name << ": largest error " << largest << " ulp, at " << at << std::endl;
        RecordProperty (std::string (f.name) + "_largest_ulps", std::to_string (largest));
    }
}

TEST (VectorMath, ExactValuesTheEngineRelies)
{
    // The settled filter: depth 0 gives a power of exactly 1; depth 1 with the curve at 0 a
    // cutoff exactly 128 times lower; a curve at 0 or 1 reads as exactly 0 and 1.
    EXPECT_EQ (vmath::exp2 (0.0f), 1.0f);
    EXPECT_EQ (vmath::exp2 (-0.0f), 1.0f);
    EXPECT_EQ (vmath::exp2 (-7.0f), 1.0f / 128.0f);
    EXPECT_EQ (vmath::exp2 (-1.0f), 0.5f);
    EXPECT_EQ (vmath::exp (0.0), 1.0);
    EXPECT_EQ (vmath::cos (0.0), 1.0);
    EXPECT_EQ ((float) (0.5 - 0.5 * vmath::cos (6.283185307179586 * 0.5)), 1.0f);
    EXPECT_EQ ((float) (0.5 - 0.5 * vmath::cos (6.283185307179586 * 0.25)), 0.5f);
}
