/*
 * Turns JUCE's filter makers into plain Biquad values: each design function passes its maker's raw
 * array through normalised(), which divides out a0 and keeps nothing between calls.
 */
#include "dsp/iir_design.h"

#include <juce_dsp/juce_dsp.h>

namespace vantelo::iir
{
namespace
{
/** JUCE normalises a design by a0 when it becomes a coefficient set. */
template <typename T, size_t N>
Biquad<T> normalised (const std::array<T, N>& design)
{
    const juce::dsp::IIR::Coefficients<T> set (design);
    const T* k = set.getRawCoefficients();
    // The set has no slot for a0, so k[3] is a1. Values are copied because k points into set,
    // which dies here.
    return { k[0], k[1], k[2], k[3], k[4] };
}

template <typename T>
using Maker = juce::dsp::IIR::ArrayCoefficients<T>;
} // namespace

template <typename T>
Biquad<T> lowPass (double sr, T f)
{
    return normalised (Maker<T>::makeLowPass (sr, f));
}
template <typename T>
Biquad<T> lowPass (double sr, T f, T q)
{
    return normalised (Maker<T>::makeLowPass (sr, f, q));
}
template <typename T>
Biquad<T> highPass (double sr, T f)
{
    return normalised (Maker<T>::makeHighPass (sr, f));
}
template <typename T>
Biquad<T> highPass (double sr, T f, T q)
{
    return normalised (Maker<T>::makeHighPass (sr, f, q));
}
template <typename T>
Biquad<T> bandPass (double sr, T f, T q)
{
    // Gain at f is 1 whatever q is, so subtracting 0.3 of this output leaves 0.7 there.
    return normalised (Maker<T>::makeBandPass (sr, f, q));
}
template <typename T>
Biquad<T> lowShelf (double sr, T f, T q, T g)
{
    // g is a linear factor, not decibels: 1 changes nothing, 2 lifts the shelf about 6 dB.
    return normalised (Maker<T>::makeLowShelf (sr, f, q, g));
}
template <typename T>
Biquad<T> highShelf (double sr, T f, T q, T g)
{
    return normalised (Maker<T>::makeHighShelf (sr, f, q, g));
}
template <typename T>
Biquad<T> peak (double sr, T f, T q, T g)
{
    return normalised (Maker<T>::makePeakFilter (sr, f, q, g));
}

// The template bodies are visible only here, so a new type or argument combination needs its own
// line.
template Biquad<float> lowPass (double, float);
template Biquad<float> lowPass (double, float, float);
template Biquad<float> highPass (double, float);
template Biquad<float> highPass (double, float, float);
template Biquad<double> highPass (double, double, double);
template Biquad<float> bandPass (double, float, float);
template Biquad<float> lowShelf (double, float, float, float);
template Biquad<float> highShelf (double, float, float, float);
template Biquad<float> peak (double, float, float, float);
} // namespace vantelo::iir
