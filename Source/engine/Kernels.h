#pragma once

/** The kernels: the audio path's exponentials, cosine and chunk mix over whole arrays, for one
    kind of register. Every table gives the same bits as the scalar forms (VectorMath.h, rule 1).
    Declared apart from xsimd so that the engine's header stays light. */
namespace tavro
{
struct ChunkMix;
}

namespace tavro::vmath
{
/** out[i] = exp (in[i]), cos (in[i]), 2^in[i] for i < n; in and out may be the same array.
    mixChunkStereo and mixChunkMono run mixChunk over n samples in place (mono leaves right
    alone). */
struct Kernels
{
    const char* name;
    void (*exp) (const double* in, double* out, int n) noexcept;
    void (*cos) (const double* in, double* out, int n) noexcept;
    void (*exp2) (const float* in, float* out, int n) noexcept;
    void (*mixChunkStereo) (const ChunkMix&, float* left, float* right, int n) noexcept;
    void (*mixChunkMono) (const ChunkMix&, float* left, float* right, int n) noexcept;
};

/** On SSE2 registers (two doubles, four floats): every x86-64 processor runs them. */
extern const Kernels sse2Kernels;

/** On AVX registers (four doubles, eight floats), from KernelsAvx2.cpp: only for processors
    and systems that support AVX2 (hasAvx2()). */
extern const Kernels avx2Kernels;

/** True when the processor has AVX2 and the operating system saves the AVX registers. */
bool hasAvx2() noexcept;

/** avx2Kernels where hasAvx2(), else sse2Kernels (VectorMath.h, rule 3). */
const Kernels& fastestKernels() noexcept;
} // namespace tavro::vmath
