#pragma once

#include <optional>
#include <string>

namespace tavro
{
/** The number that a whole text holds, read as the C library's strtod reads it in the "C" locale,
    whatever locale the host process has set: leading white space, a sign, decimal or hexadecimal
    digits with an optional exponent, "inf" and "nan" are understood, and the decimal point is
    always '.'. Nothing is returned when no number can be read or when anything follows it
    (trailing white space included). Range and finiteness are left to the caller. */
std::optional<double> parseNumber (const char* text) noexcept;

/** The shortest text that parseNumber reads back as exactly the same double, with '.' as the
    decimal point whatever locale the host process has set: "0.37", "133.25", "40", "1e-07". */
std::string numberText (double value);
} // namespace tavro
