#pragma once
// One second-order IIR section with exactly the arithmetic of juce::dsp::IIR::Filter
// (transposed direct form II, coefficients b0 b1 b2 a1 a2 from JUCE's makers), but
// inlined: independent sections (two channels, cascaded stages) then share one loop and
// overlap their recursions, which the library's out-of-line processSample cannot.

#include <juce_dsp/juce_dsp.h>

namespace vantelo
{
template <typename T>
struct IirSection
{
    explicit IirSection (const juce::dsp::IIR::Coefficients<T>& c) noexcept
    {
        jassert (c.getFilterOrder() == 2);
        const T* k = c.getRawCoefficients();
        b0 = k[0], b1 = k[1], b2 = k[2], a1 = k[3], a2 = k[4];
    }

    T process (T x) noexcept
    {
        const T y = (b0 * x) + s1;
        s1 = (b1 * x) - (a1 * y) + s2;
        s2 = (b2 * x) - (a2 * y);
        return y;
    }

    T b0, b1, b2, a1, a2;
    T s1 = 0, s2 = 0;
};
} // namespace vantelo
