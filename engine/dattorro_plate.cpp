#include "dattorro_plate.h"

#include "saturate.h"
#include "space_common.h"

#include <algorithm>
#include <cmath>

namespace vantelo
{
namespace
{
constexpr double twoPi = 6.283185307179586;
// Phases wrap every thousand cycles: often enough to keep double precision, rarely
// enough to cost nothing.
constexpr double phaseWrap = 6283.185307179586;
// The longest pre-delay line a plate builds, in seconds; callers ask for tens of ms.
constexpr int64_t maxPreDelaySeconds = 10;

int atLeastOne (int64_t v) noexcept { return v <= 0 ? 1 : clampToInt (v); }

/** A base length at the running rate: the product with the rate is formed in integers. */
int scaled (int baseLength, int sampleRate) noexcept
{
    const auto product = static_cast<float> (static_cast<int64_t> (sampleRate) * baseLength);
    return atLeastOne (saturateToInt64 (product / static_cast<float> (DattorroPlate::baseRate)));
}

/** A tank length: first scaled by the room (m), then by the rate. */
int tankScaled (int baseLength, float m, int sampleRate) noexcept
{
    const int64_t roomLength = saturateToInt64 (static_cast<float> (baseLength) * m);
    const auto product = static_cast<float> (roomLength * sampleRate);
    return atLeastOne (saturateToInt64 (product / static_cast<float> (DattorroPlate::baseRate)));
}

/** A modulated input diffuser: the delayed value is read between slots, before the write. */
float modulatedDiffuser (Allpass& ap, float in, float depth, float sine) noexcept
{
    const int len = ap.length;
    float d = static_cast<float> (ap.baseDelay) + depth * sine;
    d = std::min (std::max (d, 1.0f), static_cast<float> (len - 1));
    const int i = static_cast<int> (d);
    const float t = d - static_cast<float> (i);
    // Before the write, the value k samples old sits k slots behind the write slot.
    const auto old = [&] (int k) { return ap.buffer[(size_t) ((ap.writeIndex - k + 2 * len) % len)]; };
    return ap.processWithDelayed (in, catmullRom (old (i - 1), old (i), old (i + 1), old (i + 2), t));
}

/** One tank half: all-pass, long delay read at its modulated midpoint, damping, DC blocker. */
float tankHalf (Allpass& ap, DelayLine& line, DattorroPlate::OnePole& damping, DattorroPlate::DcBlocker& dc,
                float in, float swing) noexcept
{
    line.buffer[(size_t) line.writeIndex] = ap.process (in);
    line.advance();

    const int len = line.length;
    // Reading at half the length leaves the older half of the line to the output taps.
    const float r = std::min (static_cast<float> (len) / 2.0f + swing, static_cast<float> (len - 1));
    int i = 1;
    float t = 0.0f;
    if (r > 1.0f)
    {
        i = static_cast<int> (r);
        t = r - static_cast<float> (i);
    }
    // After the write, the value k samples old sits k + 1 slots behind the write index.
    const auto old = [&] (int k) { return line.buffer[(size_t) ((line.writeIndex - 1 - k + 2 * len) % len)]; };
    const float u = catmullRom (old (i - 2), old (i - 1), old (i), old (i + 1), t);

    damping.state = damping.coefficient * damping.state + (1.0f - damping.coefficient) * u;
    const float out = (damping.state - dc.previousInput) + dc.coefficient * dc.previousOutput;
    dc.previousInput = damping.state;
    dc.previousOutput = out;
    return out;
}

/** The value T - 1 samples old in a tank line, after this sample's write. */
float tap (const DelayLine& line, int T) noexcept
{
    return line.buffer[(size_t) ((line.writeIndex - T + 2 * line.length) % line.length)];
}
} // namespace

void DattorroPlate::init (int newSampleRate, float size, float damping, float preDelayMs)
{
    // A non-positive rate is no audio rate; the plate then runs as at its published rate.
    sampleRate = newSampleRate > 0 ? newSampleRate : baseRate;
    // Beyond these bounds the tank gain reaches 1 and the feedback diverges.
    size = clampFinite (size, 0.0f, 1.0f);
    damping = clampFinite (damping, 0.0f, 0.999f);

    struct Stage
    {
        int base;
        float coefficient;
        bool modulated;
    };
    static constexpr Stage stages[6] = { { 142, 0.75f, true },  { 107, 0.75f, true },  { 379, 0.625f, false },
                                         { 277, 0.625f, false }, { 211, 0.6f, false }, { 163, 0.6f, false } };
    for (size_t s = 0; s < 6; ++s)
    {
        const int delay = scaled (stages[s].base, sampleRate);
        // A modulated stage swings a few samples around its base delay: room to read past it.
        inputDiffusers[s].reset (stages[s].modulated ? delay + 16 : delay, stages[s].coefficient);
        inputDiffusers[s].baseDelay = stages[s].modulated ? delay : 0;
    }

    inputModRate = 0.1f + 0.2f * (1.0f - size);
    inputModDepth = 1.0f + 2.0f * size;

    const float m = 0.6f + 0.4f * size;
    tankAllpassA.reset (tankScaled (672, m, sampleRate), 0.7f);
    tankDelayA.reset (tankScaled (4453, m, sampleRate));
    tankAllpassB.reset (tankScaled (908, m, sampleRate), 0.7f);
    tankDelayB.reset (tankScaled (4217, m, sampleRate));

    dampingA = { 0.0f, damping };
    dampingB = { 0.0f, damping };

    const float dcCoefficient = 1.0f - 188.49556f / static_cast<float> (sampleRate);
    dcBlockA = { 0.0f, 0.0f, dcCoefficient };
    dcBlockB = { 0.0f, 0.0f, dcCoefficient };

    tankDecay = 0.5f + 0.45f * size;
    tankModRate = 0.5f + 1.5f * (1.0f - size);
    tankModDepth = 4.0f + 12.0f * size;
    feedbackA = feedbackB = 0.0f;

    int64_t preDelayLength = saturateToInt64 (preDelayMs * static_cast<float> (sampleRate) / 1000.0f);
    preDelayLength = std::min (preDelayLength, maxPreDelaySeconds * sampleRate);
    preDelay.reset (atLeastOne (preDelayLength));

    static constexpr int tapBases[6] = { 266, 2974, 1913, 353, 3627, 1066 };
    for (size_t i = 0; i < 6; ++i)
        outputTaps[i] = tankScaled (tapBases[i], m, sampleRate);

    const double rate = static_cast<double> (sampleRate);
    lfoPhase = {};
    lfoIncrement = { static_cast<double> (inputModRate) * twoPi / rate,
                     static_cast<double> (inputModRate) * twoPi * 1.13 / rate,
                     static_cast<double> (tankModRate) * twoPi / rate,
                     static_cast<double> (tankModRate) * twoPi * 1.07 / rate };
}

std::pair<float, float> DattorroPlate::process (float input) noexcept
{
    preDelay.buffer[(size_t) preDelay.writeIndex] = input;
    preDelay.advance();
    float e = preDelay.buffer[(size_t) preDelay.writeIndex];

    const auto s1 = static_cast<float> (std::sin (lfoPhase[0]));
    const auto s2 = static_cast<float> (std::sin (lfoPhase[1] + 1.2));
    lfoPhase[0] += lfoIncrement[0];
    lfoPhase[1] += lfoIncrement[1];

    e = modulatedDiffuser (inputDiffusers[0], e, inputModDepth, s1);
    e = modulatedDiffuser (inputDiffusers[1], e, inputModDepth, s2);
    for (size_t s = 2; s < inputDiffusers.size(); ++s)
        e = inputDiffusers[s].process (e);

    const float s3 = tankModDepth * static_cast<float> (std::sin (lfoPhase[2]));
    const float s4 = tankModDepth * static_cast<float> (std::sin (lfoPhase[3] + 1.5707963));
    lfoPhase[2] += lfoIncrement[2];
    lfoPhase[3] += lfoIncrement[3];
    for (auto& phase : lfoPhase)
        if (phase > phaseWrap)
            phase -= phaseWrap;

    // Each stored feedback carries one factor of the decay and the input sum a second,
    // so the cross-feed runs at the decay squared.
    feedbackA = tankDecay * tankHalf (tankAllpassA, tankDelayA, dampingA, dcBlockA, e + tankDecay * feedbackB, s3);
    feedbackB = tankDecay * tankHalf (tankAllpassB, tankDelayB, dampingB, dcBlockB, e + tankDecay * feedbackA, s4);

    const float left = 0.45f * (tap (tankDelayA, outputTaps[1]) + tap (tankDelayA, outputTaps[0])
                                - tap (tankDelayB, outputTaps[2]) + tap (tankDelayB, outputTaps[3]));
    const float right = 0.45f * (tap (tankDelayB, outputTaps[5]) + tap (tankDelayB, outputTaps[4])
                                 - tap (tankDelayA, outputTaps[2]) + tap (tankDelayA, outputTaps[3]));
    return { left, right };
}
} // namespace vantelo
