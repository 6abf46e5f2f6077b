#pragma once
// Second-order IIR designs as plain coefficients: JUCE's makers (the RBJ cookbook),
// normalised by a0, so b0 b1 b2 a1 a2 read as JUCE's raw coefficients do. Only
// iir_design.cpp includes JUCE's DSP module for them; the rest of the engine designs its
// filters here and compiles without that header.

namespace vantelo
{
/** One biquad's coefficients, a0 divided out; the default passes its input through. */
template <typename T>
struct Biquad
{
    T b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

namespace iir
{
// Without a q the makers use 1/sqrt(2). Only the float designs (and the double high-pass
// of the mastering's crossover) exist: a call that deduces another type fails to link
// rather than quietly designing in another precision.
template <typename T>
Biquad<T> lowPass (double sampleRate, T frequency);
template <typename T>
Biquad<T> lowPass (double sampleRate, T frequency, T q);
template <typename T>
Biquad<T> highPass (double sampleRate, T frequency);
template <typename T>
Biquad<T> highPass (double sampleRate, T frequency, T q);
template <typename T>
Biquad<T> bandPass (double sampleRate, T frequency, T q);
template <typename T>
Biquad<T> lowShelf (double sampleRate, T frequency, T q, T gainFactor);
template <typename T>
Biquad<T> highShelf (double sampleRate, T frequency, T q, T gainFactor);
template <typename T>
Biquad<T> peak (double sampleRate, T frequency, T q, T gainFactor);
} // namespace iir
} // namespace vantelo
