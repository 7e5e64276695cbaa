#include "engine/KernelsOn.h"

namespace tavro::vmath
{
const Kernels sse2Kernels = kernelsOn<xsimd::sse2> ("SSE2");

bool hasAvx2() noexcept
{
    // The compiler's own processor check: AVX2 in CPUID, and XGETBV saying that the system saves
    // the upper halves of the registers.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}

const Kernels& fastestKernels() noexcept
{
    return hasAvx2() ? avx2Kernels : sse2Kernels;
}
} // namespace tavro::vmath
