#include "engine/VectorKernels.h"

namespace tavro::vmath
{
const ArrayKernels sse2Kernels = kernels::tableOf<xsimd::sse2> ("SSE2");

bool hasAvx() noexcept
{
    // The compiler's own processor check: AVX in CPUID, and XGETBV saying that the system saves
    // the upper halves of the registers.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
}

const ArrayKernels& fastestKernels() noexcept
{
    return hasAvx() ? avxKernels : sse2Kernels;
}
} // namespace tavro::vmath
