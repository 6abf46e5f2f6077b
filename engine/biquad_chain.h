#pragma once
// A cascade of JUCE biquads run one sample at a time: every stage has its own state,
// and a stage may share its coefficient set with others (identical sections in series,
// or a set that a sweep redesigns while the states carry over).

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace vantelo
{
using IirCoefficients = juce::dsp::IIR::Coefficients<float>;
using IirDesign = juce::dsp::IIR::ArrayCoefficients<float>;

/** Keeps a design frequency inside [lo, hi]; NaN gives lo. The designs are only stable
    below half the sample rate, so every frequency that can arrive unclamped (stored
    values, low sample rates) passes through here before it reaches a design call. */
inline float boundedFrequency (float f, float lo, float hi) noexcept
{
    if (std::isnan (f) || f < lo)
        return lo;
    return f > hi ? hi : f;
}

class BiquadChain
{
public:
    /** Appends count stages that all use the given coefficient set, each with a cleared state. */
    BiquadChain& addStages (IirCoefficients::Ptr coefficients, int count = 1)
    {
        for (int i = 0; i < count; ++i)
        {
            stages.emplace_back (coefficients);
            stages.back().reset();
        }
        return *this;
    }

    float processSample (float x) noexcept
    {
        for (auto& stage : stages)
            x = stage.processSample (x);
        return x;
    }

    /** Filters n samples in place. */
    void process (float* data, int64_t n) noexcept
    {
        for (int64_t i = 0; i < n; ++i)
            data[i] = processSample (data[i]);
    }

    void reset() noexcept
    {
        for (auto& stage : stages)
            stage.reset();
    }

    size_t numStages() const noexcept { return stages.size(); }

private:
    std::vector<juce::dsp::IIR::Filter<float>> stages;
};

/** A chain of count stages sharing one new coefficient set. */
inline BiquadChain makeBiquadChain (IirCoefficients::Ptr coefficients, int count = 1)
{
    BiquadChain chain;
    chain.addStages (std::move (coefficients), count);
    return chain;
}
} // namespace vantelo
