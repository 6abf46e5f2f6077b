#include "modules/modulation/micro_drift.h"
#include "modules/modulation/modulation_dsp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

namespace vantelo
{
namespace
{
constexpr const char* kStage = "micro_drift";

/** A slow sine whose phase is kept in double precision: over an hour of audio a float
    phase would lose the tiny per-sample increment of a 0.02 Hz oscillator. */
class DriftOscillator
{
public:
    DriftOscillator (float rateHz, float startPhase, int sampleRate)
        : phase (startPhase),
          increment (2.0 * M_PI * static_cast<double> (rateHz) / static_cast<double> (sampleRate))
    {
    }

    /** The current value in 0..1, then one sample on. */
    float next() noexcept
    {
        const float value = static_cast<float> (std::sin (phase)) * 0.5f + 0.5f;
        phase += increment;
        // The wrap is a fixed constant slightly off a whole number of cycles; the jump it
        // causes once every few hours of audio is far below hearing.
        if (phase > 62831.853)
            phase -= 62831.853;
        return value;
    }

private:
    double phase;
    double increment;
};

/** Two oscillators mixed by their weights into a bipolar control value in -1..1. */
class DriftPair
{
public:
    DriftPair (float rateA, float phaseA, float weightA, float rateB, float phaseB, float weightB, int sampleRate)
        : a (rateA, phaseA, sampleRate), b (rateB, phaseB, sampleRate), wa (weightA), wb (weightB)
    {
    }

    float next() noexcept
    {
        const float m = a.next() * wa + b.next() * wb;
        return 2.0f * m - 1.0f;
    }

private:
    DriftOscillator a, b;
    float wa, wb;
};

/** Linear read at a double-precision position; outside the buffer the nearest end sample.
    A position that is not a number (only absurd stored depths make one) reads the first. */
inline float readAt (const float* buffer, int last, double p) noexcept
{
    if (! (p >= 0.0))
        return buffer[0];
    if (p > static_cast<double> (last))
        return buffer[last];
    const auto k = static_cast<int> (p);
    const float f = static_cast<float> (p - static_cast<double> (k));
    return (1.0f - f) * buffer[k] + f * buffer[std::min (k + 1, last)];
}
} // namespace

ModuleResult MicroDriftModule::process (const float* input,
                                        int numSamples,
                                        int sampleRate,
                                        ModuleParams& params,
                                        Rng& rng,
                                        const ModuleProgressFn& progress)
{
    MmapVector out;
    if (numSamples > 0 && sampleRate > 0)
        out.allocate (numSamples);
    if (out.data != nullptr && input != nullptr)
        std::memcpy (out.data, input, static_cast<size_t> (numSamples) * sizeof (float));

    // Runs also without a buffer, so that the generator moves the same way either way.
    processInPlace (out.data, out.data != nullptr ? numSamples : 0, sampleRate, params, rng, progress);

    if (out.data == nullptr)
        return ModuleResult::empty (sampleRate);
    return out.release (numSamples, sampleRate);
}

void MicroDriftModule::processInPlace (float* samples,
                                       int numSamples,
                                       int sampleRate,
                                       ModuleParams& params,
                                       Rng& rng,
                                       const ModuleProgressFn& progress)
{
    // Resolution order, then the three phase draws, are part of the sound.
    const float detuneCents = getParamValue ("detune_cents", params, 1.5f, 4.0f, rng);
    const float tremoloDepth = getParamValue ("tremolo_depth", params, 0.005f, 0.02f, rng);
    const float stereoShiftMs = getParamValue ("stereo_shift_ms", params, 0.1f, 0.5f, rng);
    const float intensity = getParamValue ("intensity", params, 0.5f, 1.0f, rng);
    report (progress, 0.0f, kStage);

    const float phi1 = uniformFloat (rng) * 6.28318f;
    const float phi2 = uniformFloat (rng) * 6.28318f;
    const float phi3 = uniformFloat (rng) * 6.28318f;

    const int n = numSamples;
    if (samples != nullptr && n > 0)
        zeroNonFinite (samples, n);
    if (samples == nullptr || n <= 0 || sampleRate <= 0 || ! (intensity > 0.01f))
    {
        report (progress, 1.0f, kStage);
        return;
    }
    const int last = n - 1;

    if (detuneCents > 0.1f)
    {
        DriftPair lfo (0.023f, phi1, 0.6f, 0.023f * 1.618034f, phi1 + 1.0f, 0.4f, sampleRate);
        // The read position integrates the rate deviation; a float would lose the sub-sample
        // part of it after a few seconds. Each step moves the position forward by the rate
        // ratio (always positive), so reads only ever move forward: an output sample can be
        // written back as soon as the read position has passed its index, and only the
        // samples between the two (the current lag, a few thousand at most) wait aside.
        std::deque<float> pending;
        int committed = 0;
        double offset = 0.0;
        for (int i = 0; i < n; ++i)
        {
            if (cancelRequestedAt (i, params))
                return;
            const float x = lfo.next();
            const float ratio = std::pow (2.0f, x * detuneCents * intensity / 1200.0f);
            offset += static_cast<double> (ratio - 1.0f);
            const double position = static_cast<double> (i) + offset;
            pending.push_back (readAt (samples, last, position));
            const double lowestRead = std::floor (position);
            while (committed <= i && static_cast<double> (committed) < lowestRead)
            {
                samples[committed++] = pending.front();
                pending.pop_front();
            }
        }
        while (! pending.empty())
        {
            samples[committed++] = pending.front();
            pending.pop_front();
        }
        report (progress, 0.35f, kStage);
    }

    if (tremoloDepth > 0.001f)
    {
        DriftPair lfo (0.037f, phi2, 0.5f, 0.037f * 1.7320508f, phi2 + 0.7f, 0.5f, sampleRate);
        const float depth = tremoloDepth * intensity;
        for (int i = 0; i < n; ++i)
        {
            if (cancelRequestedAt (i, params))
                return;
            samples[i] *= 1.0f - lfo.next() * depth;
        }
        // Only an absurd stored depth can overflow the gain; such samples fall silent.
        zeroNonFinite (samples, n);
        report (progress, 0.7f, kStage);
    }

    if (stereoShiftMs > 0.01f)
    {
        const int shift = saturateToInt (static_cast<float> (sampleRate) * stereoShiftMs / 1000.0f);
        if (shift > 0 && shift < n / 2)
        {
            // Reads stay within swing x intensity samples of the current one (the float
            // product bounds every rounded delay below), so only the originals of that many
            // recent samples are kept aside before being overwritten.
            const float swing = static_cast<float> (shift);
            const double reach = std::ceil (static_cast<double> (swing * intensity)) + 2.0;
            const int ringSize = static_cast<int> (std::min (reach, static_cast<double> (n) + 2.0));
            std::vector<float> ring (static_cast<size_t> (ringSize));
            auto original = [&] (int k, int current) noexcept {
                return k < current ? ring[static_cast<size_t> (k % ringSize)] : samples[k];
            };
            DriftPair lfo (0.019f, phi3, 0.6f, 0.019f * 1.618034f, phi3 + 2.1f, 0.4f, sampleRate);
            for (int i = 0; i < n; ++i)
            {
                if (cancelRequestedAt (i, params))
                    return;
                const float d = lfo.next() * swing * intensity;
                const double p = static_cast<double> (i) + static_cast<double> (d);
                float value;
                if (! (p >= 0.0))
                    value = original (0, i);
                else if (p > static_cast<double> (last))
                    value = samples[last];
                else
                {
                    const auto k = static_cast<int> (p);
                    const float f = static_cast<float> (p - static_cast<double> (k));
                    value = (1.0f - f) * original (k, i) + f * original (std::min (k + 1, last), i);
                }
                ring[static_cast<size_t> (i % ringSize)] = samples[i];
                samples[i] = value;
            }
        }
    }

    report (progress, 1.0f, kStage);
}
} // namespace vantelo
