#pragma once

/** The array forms of the audio path's exponentials and cosine (VectorMath.h) and of a chunk's
    audio once its filters have run (ChunkAudio.h), for one kind of register. Declared apart from
    xsimd so that the engine's header stays light. */
namespace tavro
{
struct ChunkAudio;
}

namespace tavro::vmath
{
/** out[i] = exp (in[i]), cos (in[i]), 2^in[i] for i < n. in and out may be the same array.
    mixStereo and mixMono run mixChunkAudio over n samples in place (right is unused for mono). */
struct ArrayKernels
{
    const char* name;
    void (*exp) (const double* in, double* out, int n) noexcept;
    void (*cos) (const double* in, double* out, int n) noexcept;
    void (*exp2) (const float* in, float* out, int n) noexcept;
    void (*mixStereo) (const ChunkAudio&, float* left, float* right, int n) noexcept;
    void (*mixMono) (const ChunkAudio&, float* left, float* right, int n) noexcept;
};

/** On SSE2 registers (two doubles, four floats): every x86-64 processor runs them. */
extern const ArrayKernels sse2Kernels;

/** On AVX registers (four doubles, eight floats), compiled apart for AVX2 without fused
    multiply-add (VectorMathAvx2.cpp). Only for processors and systems that support AVX2: see
    hasAvx2(). */
extern const ArrayKernels avx2Kernels;

/** True when the processor has AVX2 and the operating system saves the AVX registers. */
bool hasAvx2() noexcept;

/** avx2Kernels where hasAvx2(), else sse2Kernels. Both give the same bits. */
const ArrayKernels& fastestKernels() noexcept;
} // namespace tavro::vmath
