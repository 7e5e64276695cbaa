#pragma once

namespace test_support
{
/** The defaults of point00 to point32: the PUMP shape, 1 - e^(-7 i/32), worked out to six
    decimals; the last point is taken just before the wrap, 0.999999999, not at 1. */
inline constexpr float defaultCurve[33] = {
    0.000000f, 0.196477f, 0.354351f, 0.481207f, 0.583138f, 0.665042f, 0.730854f, 0.783735f,
    0.826226f, 0.860369f, 0.887803f, 0.909847f, 0.927560f, 0.941793f, 0.953229f, 0.962419f,
    0.969803f, 0.975736f, 0.980503f, 0.984334f, 0.987412f, 0.989885f, 0.991872f, 0.993469f,
    0.994752f, 0.995784f, 0.996612f, 0.997278f, 0.997813f, 0.998242f, 0.998588f, 0.998865f,
    0.999088f
};
} // namespace test_support
