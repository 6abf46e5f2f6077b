/*
 * Runs single-precision real transforms in place through FFTW, in a work buffer that each object
 * owns. Construction allocates that buffer and fetches two plans from a process-wide cache guarded
 * by a mutex. The copying transforms go through the same buffer, so one object must not be used by
 * two threads at once, while separate objects can run in parallel on shared plans.
 */
#include "dsp/fft_real.h"

#include <fftw3.h>

#include <cassert>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <utility>

namespace simd
{
int fastSize (int n) noexcept
{
    // Starts at the next even number and steps by two: 2205 becomes 2206 = 2 x 1103, and the
    // search ends at 2250 = 2 x 3 x 3 x 5 x 5 x 5.
    for (int size = n < 2 ? 2 : n + (n & 1);; size += 2)
    {
        int rest = size;
        for (const int p : { 2, 3, 5 })
            while (rest % p == 0)
                rest /= p;
        if (rest == 1)
            return size;
    }
}

namespace
{
// FFTW's planner is not thread-safe, executing a plan is: plans are made once per
// (size, direction) under a lock and then shared by every object of that size.
std::mutex planMutex;
std::map<std::pair<int, int>, fftwf_plan>& planCache()
{
    // Never destroyed, so cached plans stay valid for objects that live into static destruction.
    static auto* cache = new std::map<std::pair<int, int>, fftwf_plan>();
    return *cache;
}

fftwf_plan planFor (int n, bool forward)
{
    std::lock_guard<std::mutex> lock (planMutex);
    auto& cache = planCache();
    const auto key = std::make_pair (n, forward ? 1 : -1);
    if (auto it = cache.find (key); it != cache.end())
        return it->second;

    // Planned in place on fftwf_malloc memory, so a plan may only be executed in place on a buffer
    // aligned the same way, as work is.
    auto* scratch = static_cast<float*> (fftwf_malloc (sizeof (float) * (size_t) (n + 2)));
    if (scratch == nullptr)
        throw std::bad_alloc();
    auto* spectrum = reinterpret_cast<fftwf_complex*> (scratch);
    fftwf_plan plan = forward ? fftwf_plan_dft_r2c_1d (n, scratch, spectrum, FFTW_ESTIMATE)
                              : fftwf_plan_dft_c2r_1d (n, spectrum, scratch, FFTW_ESTIMATE);
    fftwf_free (scratch);
    cache.emplace (key, plan);
    return plan;
}
} // namespace

FftReal::FftReal (int n) : size (n)
{
    assert (n >= 2 && n % 2 == 0); // n / 2 + 1 bins fill exactly the n + 2 floats
    work = static_cast<float*> (fftwf_malloc (sizeof (float) * (size_t) (n + 2)));
    if (work == nullptr)
        throw std::bad_alloc();
    std::memset (work, 0, sizeof (float) * (size_t) (n + 2));
    forwardPlan = planFor (n, true);
    inversePlan = planFor (n, false);
    assert (forwardPlan != nullptr && inversePlan != nullptr); // executing a null plan would crash
}

FftReal::~FftReal()
{
    // The plans stay, since other objects of this size may share them.
    fftwf_free (work);
}

void FftReal::forwardInPlace() noexcept
{
    fftwf_execute_dft_r2c (static_cast<fftwf_plan> (forwardPlan), work, reinterpret_cast<fftwf_complex*> (work));
    work[1] = 0.0f;
    // The imaginary part of the Nyquist bin: for size 8, bin 4 occupies floats 8 and 9.
    work[size + 1] = 0.0f;
}

void FftReal::inverseInPlaceUnscaled() noexcept
{
    work[1] = 0.0f;
    work[size + 1] = 0.0f;
    fftwf_execute_dft_c2r (static_cast<fftwf_plan> (inversePlan), reinterpret_cast<fftwf_complex*> (work), work);
}

void FftReal::inverseInPlace() noexcept
{
    inverseInPlaceUnscaled();
    const float scale = 1.0f / static_cast<float> (size);
    for (int i = 0; i < size; ++i)
        work[i] *= scale;
}

void FftReal::performRealOnlyForwardTransform (float* data, bool) noexcept
{
    std::memcpy (work, data, sizeof (float) * (size_t) size);
    forwardInPlace();
    std::memcpy (data, work, sizeof (float) * (size_t) (size + 2));
}

void FftReal::performRealOnlyInverseTransform (float* data) noexcept
{
    std::memcpy (work, data, sizeof (float) * (size_t) (size + 2));
    inverseInPlace();
    std::memcpy (data, work, sizeof (float) * (size_t) size);
}
} // namespace simd
