#pragma once
// A cascade of JUCE biquads run one sample at a time. The sections are designed by JUCE
// (juce::dsp::IIR::Coefficients) and run with exactly the arithmetic of
// juce::dsp::IIR::Filter<float>::processSample (transposed direct form II, same operation
// order), so results are identical bit for bit; the section is inlined with its
// coefficients at hand, which the filter's per-call order check and generic loop are
// not. A stage may share its coefficient set with others (identical sections in series,
// or a set that a sweep redesigns while the states carry over).

#include "core/cancel_request.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace vantelo
{
using IirCoefficients = juce::dsp::IIR::Coefficients<float>;
using IirDesign = juce::dsp::IIR::ArrayCoefficients<float>;

class BiquadChain
{
public:
    /** Appends count second-order stages that all use the given coefficient set, each
        with a cleared state. */
    BiquadChain& addStages (IirCoefficients::Ptr coefficients, int count = 1)
    {
        for (int i = 0; i < count; ++i)
        {
            Stage stage;
            stage.source = coefficients;
            stage.load();
            stages.push_back (std::move (stage));
        }
        return *this;
    }

    /** Takes up the current values of every stage's coefficient set (after a redesign);
        the states carry over. */
    void refreshCoefficients() noexcept
    {
        for (auto& stage : stages)
            stage.load();
    }

    float processSample (float x) noexcept
    {
        for (auto& s : stages)
        {
            const float y = (s.b0 * x) + s.z1;
            s.z1 = (s.b1 * x) - (s.a1 * y) + s.z2;
            s.z2 = (s.b2 * x) - (s.a2 * y);
            x = y;
        }
        return x;
    }

    /** Filters n samples in place; stops part-way (returning false) once cancel is set. */
    bool process (float* data, int64_t n, CancelFlag cancel = nullptr) noexcept
    {
        for (int64_t i = 0; i < n; ++i)
        {
            if (cancelRequestedAt (i, cancel))
                return false;
            data[i] = processSample (data[i]);
        }
        return true;
    }

    void reset() noexcept
    {
        for (auto& stage : stages)
            stage.z1 = stage.z2 = 0.0f;
    }

    size_t numStages() const noexcept { return stages.size(); }

private:
    struct Stage
    {
        IirCoefficients::Ptr source;
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float z1 = 0.0f, z2 = 0.0f;

        // JUCE keeps a biquad normalised as b0, b1, b2, a1, a2 (a0 divided out).
        void load() noexcept
        {
            const float* c = source->getRawCoefficients();
            b0 = c[0];
            b1 = c[1];
            b2 = c[2];
            a1 = c[3];
            a2 = c[4];
        }
    };

    std::vector<Stage> stages;
};

/** A chain of count stages sharing one new coefficient set. */
inline BiquadChain makeBiquadChain (IirCoefficients::Ptr coefficients, int count = 1)
{
    BiquadChain chain;
    chain.addStages (std::move (coefficients), count);
    return chain;
}
} // namespace vantelo
