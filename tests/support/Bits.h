#pragma once

#include <cstdint>
#include <cstring>

namespace test_support
{
/** A number's bit pattern, for comparisons that must hold bit for bit (NaNs and signed zeros
    included). */
inline std::uint32_t bitsOf (float x)
{
    std::uint32_t b;
    std::memcpy (&b, &x, sizeof (b));
    return b;
}

inline std::uint64_t bitsOf (double x)
{
    std::uint64_t b;
    std::memcpy (&b, &x, sizeof (b));
    return b;
}
} // namespace test_support
