#include "engine/VectorKernels.h"

namespace tavro::vmath
{
const ArrayKernels sse2Kernels = kernels::tableOf<xsimd::sse2> ("SSE2");

bool hasAvx2() noexcept
{
    // The compiler's own processor check: AVX2 in CPUID, and XGETBV saying that the system saves
    // the upper halves of the registers.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}

const ArrayKernels& fastestKernels() noexcept
{
    return hasAvx2() ? avx2Kernels : sse2Kernels;
}
} // namespace tavro::vmath
