#pragma once
// A cascade of JUCE biquads run one sample at a time. The sections are designed by JUCE
// (dsp/iir_design.h) and run with exactly the arithmetic of
// juce::dsp::IIR::Filter<float>::processSample (transposed direct form II, same operation
// order), so results are identical bit for bit; the section is inlined with its
// coefficients at hand, which the filter's per-call order check and generic loop are
// not. A sweep redesigns every stage at once while the states carry over.

#include "core/cancel_request.h"
#include "dsp/iir_design.h"

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace vantelo
{
class BiquadChain
{
public:
    /** Appends count second-order stages that all use the given coefficients, each
        with a cleared state. */
    BiquadChain& addStages (const Biquad<float>& coefficients, int count = 1)
    {
        for (int i = 0; i < count; ++i)
        {
            Stage stage;
            stage.load (coefficients);
            stages.push_back (stage);
        }
        return *this;
    }

    /** Gives every stage the new coefficients (a sweep's redesign); the states carry over. */
    void setCoefficients (const Biquad<float>& coefficients) noexcept
    {
        for (auto& stage : stages)
            stage.load (coefficients);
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
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float z1 = 0.0f, z2 = 0.0f;

        void load (const Biquad<float>& c) noexcept
        {
            b0 = c.b0;
            b1 = c.b1;
            b2 = c.b2;
            a1 = c.a1;
            a2 = c.a2;
        }
    };

    std::vector<Stage> stages;
};

/** A chain of count stages with the same coefficients. */
inline BiquadChain makeBiquadChain (const Biquad<float>& coefficients, int count = 1)
{
    BiquadChain chain;
    chain.addStages (coefficients, count);
    return chain;
}
} // namespace vantelo
