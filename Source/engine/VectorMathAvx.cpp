// The only file compiled with AVX enabled (and without fused multiply-add). It holds nothing but
// the table of AVX array forms, made of constants: no code of it runs unless the table is chosen,
// which fastestKernels() does only on a processor with AVX. tests/engine/check-avx-object.sh
// checks that nothing in it could be shared with the rest of the program.
#include "engine/VectorKernels.h"

#if ! defined(__AVX__) || defined(__FMA__) || defined(__AVX2__)
#error "this file is compiled with -mavx and nothing beyond it"
#endif

namespace tavro::vmath
{
const ArrayKernels avxKernels = kernels::tableOf<xsimd::avx> ("AVX");
} // namespace tavro::vmath
