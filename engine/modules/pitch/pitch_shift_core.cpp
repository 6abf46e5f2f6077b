/*
 * Resamples a buffer twice by cubic interpolation, first into m samples and then back to the
 * original length. For a ratio above 1 the first pass reads a filtered copy in place of the
 * source. Cancelling leaves out untouched or partly written, so the caller has to check the flag
 * before using it.
 */
#include "modules/pitch/pitch_shift_core.h"
#include "dsp/biquad_chain.h"
#include "vantelo/saturate.h"

#include <algorithm>

namespace vantelo
{
float readCubic (const float* src, int64_t len, double pos) noexcept
{
    const int64_t i0 = saturateToInt64 (pos);
    const auto t = static_cast<float> (pos - static_cast<double> (i0));
    const int64_t last = len - 1;
    // Once i0 is at or past len, all four points become the last sample, so overlong reads hold
    // its value.
    const int64_t c = std::clamp<int64_t> (i0, 0, last);
    const float p0 = src[std::clamp<int64_t> (i0 - 1, 0, last)];
    const float p1 = src[c];
    const float p2 = src[std::min (c + 1, last)];
    const float p3 = src[std::min (c + 2, last)];
    return catmullRom (p0, p1, p2, p3, t);
}

namespace
{
/** A low-passed copy of src for an upward shift: two biquads of one design in cascade. */
std::vector<float> antiAliasedCopy (const float* src, int64_t len, float ratio, int sampleRate, CancelFlag cancel)
{
    std::vector<float> copy (src, src + len);
    const auto sr = static_cast<float> (sampleRate);
    // At 48000 Hz and ratio 2 this gives 10800 Hz, a tenth below the shifted Nyquist of 12000.
    const float fc = 0.9f * sr / (2.0f * ratio);
    const float cutoff = std::max (fc, 200.0f);
    // A cutoff at or past Nyquist (sample rates of 400 Hz and below) has no valid design.
    if (fc < 0.49f * sr && cutoff < 0.5f * sr)
    {
        makeBiquadChain (iir::lowPass (sampleRate, cutoff), 2).process (copy.data(), len, cancel);
    }
    return copy;
}
} // namespace

void shiftByResampling (const float* src, int64_t len, float ratio, int64_t m, int sampleRate, float* out, CancelFlag cancel)
{
    // Declared outside the branch because src points into it until the first pass ends.
    std::vector<float> filtered;
    if (ratio > 1.0f)
    {
        filtered = antiAliasedCopy (src, len, ratio, sampleRate, cancel);
        src = filtered.data();
    }

    std::vector<float> intermediate (static_cast<size_t> (m));
    const auto step1 = static_cast<double> (ratio);
    for (int64_t j = 0; j < m; ++j)
    {
        if (cancelRequestedAt (j, cancel))
            return;
        intermediate[(size_t) j] = readCubic (src, len, static_cast<double> (j) * step1);
    }

    // A len of 1 would make step2 divide by zero.
    if (m == 1 || len == 1)
    {
        std::fill (out, out + len, intermediate[0]);
        return;
    }
    // Maps the last output onto the last intermediate sample: m = 3 and len = 5 give 0.5, and k =
    // 4 reads at 2.
    const double step2 = static_cast<double> (m - 1) / static_cast<double> (len - 1);
    for (int64_t k = 0; k < len; ++k)
    {
        if (cancelRequestedAt (k, cancel))
            return;
        out[k] = readCubic (intermediate.data(), m, static_cast<double> (k) * step2);
    }
}
} // namespace vantelo
