// The engine's exponentials and cosine (engine/VectorMath.h). The engine computes them a chunk at
// a time with the kernels, on SSE2 or AVX registers, while shapeValue, the editor and the
// presets use the scalar forms: all must give the same bits for every input, at every place in a
// chunk of any length. The accuracy is measured against the long double functions of the C
// library.
#include "engine/Kernels.h"
#include "engine/VectorMath.h"
#include "support/Bits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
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
    bool floatResult;          // exp2 works in float
    long double (*reference) (long double);
    double ulps;  // largest error allowed, in units of the last place of the result ...
    double floor; // ... or of this value, where the result is smaller
};

double exp2Scalar (double x) { return (double) vmath::exp2 ((float) x); }

/** The kernels this processor runs. */
std::vector<const vmath::Kernels*> runnableKernels()
{
    std::vector<const vmath::Kernels*> k { &vmath::sse2Kernels };
    if (vmath::hasAvx2())
        k.push_back (&vmath::avx2Kernels);
    else
        std::cout << "this processor has no AVX2: only the SSE2 kernels are tested" << std::endl;
    return k;
}

const Function functions[] = {
    // PUMP (-7 f), the low-pass coefficient (-2 pi fc / fs) and the smoother's step.
    { "exp", -7.0, 0.0, [] (double x)
      { return vmath::exp (x); },
      false,
      [] (long double x)
      { return std::exp (x); },
      1.0, 0.0 },
    // SINE: 2 pi f. SINE is 0.5 - 0.5 cos, so near the zeros of the cosine what counts is the
    // error against the last place of 0.5, not of the tiny result. xsimd's cosine is not within
    // 1 ulp: see VectorMath.h and the worst inputs known below.
    { "cos", 0.0, 6.283185307179586, [] (double x)
      { return vmath::cos (x); },
      false,
      [] (long double x)
      { return std::cos (x); },
      1.29, 0.5 },
    // The sweep: the filter depth times -7 octaves times (1 - curve), in float. Computed in
    // double and rounded once, so within half an ulp of float but for the double's own error.
    { "exp2", -7.0, 0.0, exp2Scalar, true,
      [] (long double x)
      { return std::exp2 (x); },
      0.5 + 1.0e-8, 0.0 },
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

    // The largest errors found by searching beyond these inputs: for cos, among 1.2e8 random
    // inputs over [0, 2 pi] and 2.7e8 more around the worst ones, where the reduced argument
    // nears +-pi/4 (VectorMath.h); for exp2, over every float of [-7, 0], where xsimd's float
    // kernel was worst (1.51 ulp) and where the double result lands nearest halfway between two
    // floats.
    const std::map<std::string, std::vector<double>> worst {
        { "cos", { 5.515139884316187, 5.5262651771237383, 2.3779999514590195, 3.9248209088185626, 0.76454333169337052, 0.78072952974947707 } },
        { "exp2", { -0.498167247, -0.0297437739, -2.49800038 } },
    };
    if (const auto w = worst.find (f.name); w != worst.end())
        x.insert (x.end(), w->second.begin(), w->second.end());

    if (f.floatResult)
        for (auto& v : x)
            v = (double) (float) v;

    return x;
}

using test_support::bitsOf;

double ulpsBetween (double value, long double reference, bool floatResult, double floor)
{
    const auto r = std::max ((double) std::fabs (reference), floor);
    const auto ulp = floatResult ? (double) (std::nextafter ((float) r, INFINITY) - (float) r)
                                 : std::nextafter (r, INFINITY) - r;
    return (double) (std::fabs ((long double) value - reference) / ulp);
}
} // namespace

namespace
{
/** Runs one kernel over x in chunks whose lengths cycle through 1..64, so that every input meets
    every lane and the padded tails of odd lengths, and once more in place over the whole array,
    as the engine calls it; counts the results whose bits differ from the scalar form's. */
template <typename T>
long differingResults (const vmath::Kernels& kernels, const std::vector<T>& x,
                       void (*vmath::Kernels::*form) (const T*, T*, int) noexcept, T (*scalar) (T))
{
    std::vector<T> out (x.size());
    size_t start = 0;
    for (int length = 1; start < x.size(); length = length % 64 + 1)
    {
        const auto n = (int) std::min ((size_t) length, x.size() - start);
        (kernels.*form) (x.data() + start, out.data() + start, n);
        start += (size_t) n;
    }

    auto inPlace = x;
    (kernels.*form) (inPlace.data(), inPlace.data(), (int) inPlace.size());

    long differing = 0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const auto expected = scalar (x[i]);
        for (const auto& [result, how] : { std::pair { out[i], "in chunks" }, std::pair { inPlace[i], "in place" } })
            if (std::memcmp (&result, &expected, sizeof (T)) != 0 && ++differing <= 5)
                ADD_FAILURE() << "at " << x[i] << ", " << how << ": " << result << ", scalar " << expected;
    }
    return differing;
}

/** Doubles evenly spaced over [low, high], random ones inside it, and unless inRangeOnly, random
    bit patterns of every kind (NaNs, infinities, subnormals, huge values) and special values. */
std::vector<double> widely (double low, double high, std::mt19937_64& rng, bool inRangeOnly = false)
{
    std::vector<double> x;
    const int even = 1000000;
    for (int i = 0; i <= even; ++i)
        x.push_back (low + (high - low) * i / even);

    std::uniform_real_distribution<double> inside (low, high);
    for (int i = 0; i < 1000000; ++i)
        x.push_back (inside (rng));

    if (inRangeOnly)
        return x;

    for (int i = 0; i < 500000; ++i)
    {
        const auto bits = rng();
        double v;
        std::memcpy (&v, &bits, sizeof (v));
        x.push_back (v);
    }

    const double special[] = { 0.0, -0.0, 1.0, -1.0, 0.5, -7.0, 6.283185307179586, 3.141592653589793,
                               1.5707963267948966, 0.7853981633974483, 709.782712893384, 709.79, -708.39641853226408,
                               -745.1332191019411, -745.14, -1.0e-300, 1.0e-300, 4.9e-324, -4.9e-324, 2.2250738585072014e-308,
                               8.2e5, 1.0e6, -1.0e6, 1.0e15, 1.0e300, -1.0e300, 1.7976931348623157e308, -1.7976931348623157e308,
                               std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN() };
    for (const auto v : special)
        for (const auto towards : { -INFINITY, INFINITY })
        {
            x.push_back (v);
            x.push_back (std::nextafter (v, towards));
        }

    return x;
}

/** Floats from bit patterns: every stride-th from one pattern to another. */
std::vector<float> floatPatterns (std::uint64_t from, std::uint64_t to, std::uint64_t stride)
{
    std::vector<float> x;
    for (auto bits = from; bits <= to; bits += stride)
    {
        const auto b = (std::uint32_t) bits;
        float v;
        std::memcpy (&v, &b, sizeof (v));
        x.push_back (v);
    }
    return x;
}

template <typename T>
std::vector<T> joined (std::vector<T> a, const std::vector<T>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

double expScalar (double x) { return vmath::exp (x); }
double cosScalar (double x) { return vmath::cos (x); }
float exp2Float (float x) { return vmath::exp2 (x); }

/** One row of the table: inputs of one function over one range, and how many results of a
    kernel over them differ from the scalar form's. */
struct RangeCase
{
    const char* name;
    std::function<long (const vmath::Kernels&)> differing;
};

template <typename T>
RangeCase rangeCase (const char* name, std::vector<T> inputs, void (*vmath::Kernels::*form) (const T*, T*, int) noexcept, T (*scalar) (T))
{
    auto shared = std::make_shared<const std::vector<T>> (std::move (inputs));
    return { name, [shared, form, scalar] (const vmath::Kernels& k)
             { return differingResults (k, *shared, form, scalar); } };
}

std::vector<float> toFloats (const std::vector<double>& x) { return { x.begin(), x.end() }; }
} // namespace

TEST (VectorMath, Avx2AndSse2KernelsGiveTheScalarFormsBitsOverEveryRange)
{
    // Each function over the range the engine gives it (evenly spaced, random, the ends, the
    // cosine's reduction bounds and the worst inputs known: inputsFor) and far beyond it. exp:
    // PUMP's -7 f, the low-pass coefficient's -2 pi fc / fs (fc from 30 Hz to 0.45 fs) and the
    // smoothers' step all lie in [-7, 0]; then the whole line, where exp overflows, flushes to
    // zero and goes subnormal. cos: SINE's 2 pi f in [0, 2 pi], then out to 20 pi: up to there
    // every way xsimd reduces the argument gives the same bits. Beyond it (and for infinities
    // and NaNs) xsimd picks the reduction for the whole register, so that a result depends on
    // the values beside it, on SSE2 registers as on AVX ones; SINE's arguments never go there.
    // exp2 in float: the sweep's [-7, 0] (every 257th float of it), then every 4099th bit
    // pattern of all of them (every sign, NaNs, infinities, subnormals).
    std::mt19937_64 rng (11);
    const auto& exp = functions[0];
    const auto& cos = functions[1];
    const auto& exp2 = functions[2];

    const RangeCase cases[] = {
        rangeCase ("exp over [-7, 0]", joined (inputsFor (exp, 5), widely (-7.0, 0.0, rng)), &vmath::Kernels::exp, expScalar),
        rangeCase ("exp over the whole line", widely (-800.0, 800.0, rng), &vmath::Kernels::exp, expScalar),
        rangeCase ("cos over [0, 2 pi]", joined (inputsFor (cos, 5), widely (0.0, 6.283185307179586, rng, true)), &vmath::Kernels::cos, cosScalar),
        rangeCase ("cos out to 20 pi", widely (-62.83185307179586, 62.83185307179586, rng, true), &vmath::Kernels::cos, cosScalar),
        rangeCase ("exp2 over [-7, 0]", joined (toFloats (inputsFor (exp2, 5)), floatPatterns (0x80000000u, 0xC0E00000u, 257)), &vmath::Kernels::exp2, exp2Float),
        rangeCase ("exp2 over every kind of float", floatPatterns (0, 0xFFFFFFFFu, 4099), &vmath::Kernels::exp2, exp2Float),
    };

    for (const auto& range : cases)
        for (const auto* kernels : runnableKernels())
            EXPECT_EQ (range.differing (*kernels), 0) << kernels->name << ": " << range.name;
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
