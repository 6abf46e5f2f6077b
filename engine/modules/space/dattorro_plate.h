#pragma once
// A stereo plate reverberator after Dattorro's figure-of-eight tank (J. Audio Eng. Soc.,
// 1997): six input diffusers (the first two modulated), one all-pass and one long delay
// with a modulated midpoint read per tank half, a 30 Hz DC blocker in each half, and
// every tank length scaled by the room size as well as by the sample rate. Lengths are
// given at the published 29761 Hz and scaled to the running rate.

#include "dsp/delay_lines.h"

#include <array>
#include <utility>

namespace vantelo
{
class DattorroPlate
{
public:
    /** Sizes and clears every buffer; a repeated call starts the plate afresh.
        size is the room size (0..1), damping the coefficient of the tank low-passes
        (0..0.999); values beyond those bounds, which would let the tank diverge, act as
        the bounds. A non-positive rate runs the plate at the published rate. */
    void init (int sampleRate, float size, float damping, float preDelayMs);

    /** Advances the plate by one sample; returns (left, right). */
    std::pair<float, float> process (float input) noexcept;

    /** Advances the plate by numSamples samples, exactly as that many single steps would. */
    void process (const float* input, float* left, float* right, int numSamples) noexcept;

    // Plain state, open for inspection; init sets all of it.
    struct OnePole
    {
        float state = 0.0f;
        float coefficient = 0.5f;
    };

    struct DcBlocker
    {
        float previousInput = 0.0f;
        float previousOutput = 0.0f;
        float coefficient = 0.996f;
    };

    std::array<Allpass, 6> inputDiffusers;
    Allpass tankAllpassA, tankAllpassB;
    DelayLine tankDelayA, tankDelayB;
    OnePole dampingA, dampingB;
    DcBlocker dcBlockA, dcBlockB;
    float tankDecay = 0.85f;
    float tankModRate = 0.5f;
    float tankModDepth = 8.0f;
    float feedbackA = 0.0f, feedbackB = 0.0f;
    float inputModRate = 0.15f;
    float inputModDepth = 2.5f;
    DelayLine preDelay;
    std::array<int, 6> outputTaps {}; // 266, 2974, 1913, 353, 3627, 1066 once scaled
    int sampleRate = 44100;
    std::array<double, 4> lfoPhase {};
    std::array<double, 4> lfoIncrement {};

private:
    /** The tank over a block, one sample after another. */
    void tankSamples (const float* e, const float* sineA, const float* sineB, float* left, float* right, int count) noexcept;
    /** The same in block-wide steps where its reads allow: first the two halves' outputs
        (false, and nothing done, where the reads do not allow it), then from those and
        the block's input the feedback, the writes and the output taps. */
    bool tankOutputs (const float* sineA, const float* sineB, float* outA, float* outB, int count) noexcept;
    void tankInputs (const float* e, const float* outA, const float* outB, float* left, float* right, int count) noexcept;

public:
    /** The published plate's rate, at which every base length applies unscaled. */
    static constexpr int baseRate = 29761;
};
} // namespace vantelo
