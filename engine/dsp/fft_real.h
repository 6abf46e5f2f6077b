#pragma once
// Real FFT with a fixed packing: n/2 + 1 complex bins interleaved in n + 2 floats,
// forward unscaled, inverse scaled by 1/n. Plans are made once per size and direction
// with FFTW_ESTIMATE, so one seed gives the same sound on every run.

#include <cstddef>

namespace simd
{
/** The least even transform size at or over n (as FftReal takes) whose prime factors are
    2, 3 and 5 alone: FFTW transforms such a size about as fast per point as a power of two, and a
    size with a large prime factor (a 50-ms frame at 44.1 kHz is 2 x 1103) several times
    slower. */
int fastSize (int n) noexcept;

class FftReal
{
public:
    explicit FftReal (int n);
    ~FftReal();
    FftReal (const FftReal&) = delete;
    FftReal& operator= (const FftReal&) = delete;

    /** data holds n real samples in front of two spare floats; afterwards it holds
        the n/2 + 1 bins (re, im). The imaginary parts of DC and Nyquist are 0. */
    void performRealOnlyForwardTransform (float* data, bool unused = false) noexcept;

    /** data holds n/2 + 1 bins; afterwards its first n floats hold the signal,
        scaled by 1/n. data[n] and data[n + 1] are left as they were. */
    void performRealOnlyInverseTransform (float* data) noexcept;

    /** The object's own n + 2 float work buffer, aligned for SIMD. Transforming in
        place here saves the copies in and out. */
    float* buffer() noexcept { return work; }
    void forwardInPlace() noexcept;
    void inverseInPlace() noexcept; // writes n samples scaled by 1/n
    /** As inverseInPlace, but leaves the n samples unscaled, for a caller that folds the
        1/n into its next pass over them (multiplying there gives the same floats). */
    void inverseInPlaceUnscaled() noexcept;

private:
    int size;
    float* work = nullptr;
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;
};
} // namespace simd
