#pragma once
// One second-order IIR section with exactly the arithmetic of juce::dsp::IIR::Filter
// (transposed direct form II, coefficients b0 b1 b2 a1 a2 from dsp/iir_design.h), but
// inlined: independent sections (two channels, cascaded stages) then share one loop and
// overlap their recursions, which the library's out-of-line processSample cannot.

#include "core/cancel_request.h"
#include "dsp/iir_design.h"

#include <algorithm>

namespace vantelo
{
template <typename T>
struct IirSection
{
    explicit IirSection (const Biquad<T>& c) noexcept : b0 (c.b0), b1 (c.b1), b2 (c.b2), a1 (c.a1), a2 (c.a2) {}

    T process (T x) noexcept
    {
        const T y = (b0 * x) + s1;
        s1 = (b1 * x) - (a1 * y) + s2;
        s2 = (b2 * x) - (a2 * y);
        return y;
    }

    /** process() over count inputs in (i), each output handed to out (i, y), with the
        coefficients and the state in locals for the whole loop: a section the compiler
        keeps in memory makes every sample's recursion wait on a store and a load. */
    template <typename In, typename Out>
    void run (int count, In&& in, Out&& out) noexcept
    {
        const T c0 = b0, c1 = b1, c2 = b2, d1 = a1, d2 = a2;
        T z1 = s1, z2 = s2;
        for (int i = 0; i < count; ++i)
        {
            const T x = in (i);
            const T y = (c0 * x) + z1;
            z1 = (c1 * x) - (d1 * y) + z2;
            z2 = (c2 * x) - (d2 * y);
            out (i, y);
        }
        s1 = z1, s2 = z2;
    }

    /** run() in blocks, looking at the cancel flag before each; false (the rest left
        unprocessed) once it is set. The states carry over, so the outputs are run()'s. */
    template <typename In, typename Out>
    bool runUnlessCancelled (int count, In&& in, Out&& out, CancelFlag cancel) noexcept
    {
        for (int start = 0; start < count; start += kCancelCheckInterval)
        {
            if (cancelRequested (cancel))
                return false;
            run (
                std::min (kCancelCheckInterval, count - start),
                [&] (int i) { return in (start + i); },
                [&] (int i, T y) { out (start + i, y); });
        }
        return true;
    }

    T b0, b1, b2, a1, a2;
    T s1 = 0, s2 = 0;
};
} // namespace vantelo
