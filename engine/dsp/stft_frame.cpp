#include "dsp/stft_frame.h"

#include "dsp/dsp_guards.h"

#include <cassert>
#include <algorithm>
#include <cmath>

namespace vantelo
{
std::vector<float> periodicHann (int n)
{
    std::vector<float> w ((size_t) std::max (0, n));
    for (int i = 0; i < n; ++i)
        w[(size_t) i] = 0.5f * (1.0f - std::cos (6.2831855f * static_cast<float> (i) / static_cast<float> (n)));
    return w;
}

StftFrame::StftFrame (int size, Synthesis kind)
    : frameSize (size),
      fft (size),
      analysis (periodicHann (size)),
      synthesis (analysis),
      product (analysis)
{
    // The hops and bin counts of every module divide the frame by two and four.
    assert (size >= 4 && (size & (size - 1)) == 0);
    for (size_t i = 0; i < analysis.size(); ++i)
    {
        if (kind == Synthesis::SquareRootHann)
            synthesis[i] = std::sqrt (analysis[i]);
        product[i] = analysis[i] * synthesis[i];
    }
}

void StftFrame::analyse (const float* input, int64_t n, int64_t start) noexcept
{
    float* buf = fft.buffer();
    const int64_t first = std::clamp<int64_t> (-start, 0, frameSize);
    const int64_t last = std::clamp<int64_t> (n - start, first, frameSize);
    std::fill (buf, buf + first, 0.0f);
    for (int64_t i = first; i < last; ++i)
        buf[i] = input[start + i] * analysis[(size_t) i];
    std::fill (buf + last, buf + frameSize + 2, 0.0f);
    fft.forwardInPlace();
}

void StftFrame::overlapAdd (float* output, float* weight, int64_t position, int64_t length) noexcept
{
    fft.inverseInPlace();
    const float* y = fft.buffer();
    const int64_t first = std::clamp<int64_t> (-position, 0, frameSize);
    const int64_t last = std::clamp<int64_t> (length - position, first, frameSize);
    // Offsets are formed only for positions inside the arrays; a frame may start before them.
    if (first >= last)
        return;
    float* out = output + (position + first);
    float* wsum = weight + (position + first);
    for (int64_t j = first; j < last; ++j)
    {
        out[j - first] += y[j] * synthesis[(size_t) j];
        wsum[j - first] += product[(size_t) j];
    }
}

namespace spectral
{
namespace
{
// Each array's running value is carried in a register (read back from memory after
// each store, the chain would also wait on store forwarding), and the arrays advance
// in lock-step, so their latency-bound chains overlap.
template <int Rows>
void smoothRows (float* const* rows, int count, float alpha) noexcept
{
    const float keep = 1.0f - alpha;
    float* x[Rows];
    float y[Rows];
#pragma GCC unroll 4
    for (int r = 0; r < Rows; ++r)
        x[r] = rows[r];
    for (int round = 0; round < 2; ++round)
    {
#pragma GCC unroll 4
        for (int r = 0; r < Rows; ++r)
            y[r] = x[r][0];
        for (int k = 1; k < count; ++k)
#pragma GCC unroll 4
            for (int r = 0; r < Rows; ++r)
                x[r][k] = y[r] = keep * y[r] + alpha * x[r][k];
#pragma GCC unroll 4
        for (int r = 0; r < Rows; ++r)
            y[r] = x[r][count - 1];
        for (int k = count - 2; k >= 0; --k)
#pragma GCC unroll 4
            for (int r = 0; r < Rows; ++r)
                x[r][k] = y[r] = keep * y[r] + alpha * x[r][k];
    }
}
} // namespace

void smoothBothWays (float* x, int count, float alpha) noexcept
{
    smoothRows<1> (&x, count, alpha);
}

void smoothBothWays (float* const* rows, int rowCount, int count, float alpha) noexcept
{
    for (; rowCount >= 4; rowCount -= 4, rows += 4)
        smoothRows<4> (rows, count, alpha);
    switch (rowCount)
    {
        case 3: smoothRows<3> (rows, count, alpha); break;
        case 2: smoothRows<2> (rows, count, alpha); break;
        case 1: smoothRows<1> (rows, count, alpha); break;
        default: break;
    }
}

WeightDivisor::WeightDivisor (const float* weight, int64_t n) noexcept : floor (kReachedWeight * peakOf (weight, n))
{}

void divideOrKeepDry (float* output, const float* weight, const float* input, int64_t n) noexcept
{
    const float reached = kReachedWeight * peakOf (weight, n);
    for (int64_t i = 0; i < n; ++i)
        output[i] = weight[i] > reached ? output[i] / weight[i] : input[i];
}

void matchLevelMixAndCeil (float* output, const float* input, int64_t n, float wet) noexcept
{
    const float peakIn = peakOf (input, n);
    // A stored parameter far outside its range can leave a frame not finite: it is
    // dropped from the resynthesis rather than poisoning the mix and the ceiling.
    const float peakOut = zeroNonFiniteAndPeak (output, n);
    if (peakIn > 0.0f && peakOut > 0.0f)
    {
        const float g = peakIn / peakOut;
        for (int64_t i = 0; i < n; ++i)
            output[i] *= g;
    }
    const float dry = 1.0f - wet;
    for (int64_t i = 0; i < n; ++i)
        output[i] = output[i] * wet + input[i] * dry;
    peakGuard (output, n, 0.95f, 0.9f, NonFinite::silence);
}
} // namespace spectral
} // namespace vantelo
