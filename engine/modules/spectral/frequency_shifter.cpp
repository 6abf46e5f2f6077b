#include "modules/spectral/frequency_shifter.h"
#include "dsp/dsp_guards.h"
#include "vantelo/saturate.h"
#include "dsp/stft_frame.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantelo
{
namespace
{
constexpr ParamSpec kFrequencyShifterParams[] = {
    ParamSpec::number ("shift_hz", "Shift", 5, -50, 50, "Hz", 0.5f).randomFrom (-8, 8),
    ParamSpec::number ("wet", "Wet", 0.5f, 0.3f, 0.8f, "%", 0.01f).randomFrom (0.3f, 0.6f),
    ParamSpec::number ("feedback", "Feedback", 0.2f, 0, 0.5f, "%", 0.01f).randomFrom (0, 0.3f),
};
} // namespace

std::span<const ParamSpec> FrequencyShifterModule::parameters() const
{
    return kFrequencyShifterParams;
}

namespace
{
constexpr int kFrame = 4096;
constexpr int kHop = 2048;
constexpr int kBins = kFrame / 2 + 1;
} // namespace

void FrequencyShifterModule::frequencyShift (const float* input, float* output, int n, int sampleRate, float shiftHz,
                                             StftFrame& frame, CancelFlag cancel)
{
    std::vector<float> weight ((size_t) std::max (0, n), 0.0f);
    std::fill (output, output + std::max (0, n), 0.0f);

    // Whole bins only, rounded half away from zero.
    const int offset = saturateToInt (std::round (4096.0f * shiftHz / static_cast<float> (sampleRate)));

    // Moving a partial by m bins turns its phase by pi * m from one half-overlapping frame
    // to the next; for odd m consecutive frames would cancel each other in the overlap-add
    // and the shifted signal would all but vanish. Every other frame is turned back by pi.
    int64_t frameIndex = 0;
    for (int64_t position = 0; position + kFrame <= n; position += kHop, ++frameIndex)
    {
        if (cancelRequested (cancel)) // once a frame
            return;
        frame.analyse (input, n, position);
        float* bins = frame.bins();
        if ((offset & 1) != 0 && (frameIndex & 1) != 0)
            for (int k = 0; k < 2 * kBins; ++k)
                bins[k] = -bins[k];
        if (offset >= kBins || offset <= -kBins)
            std::fill (bins, bins + 2 * kBins, 0.0f);
        else if (offset > 0)
        {
            std::copy_backward (bins, bins + 2 * (kBins - offset), bins + 2 * kBins);
            std::fill (bins, bins + 2 * offset, 0.0f);
        }
        else if (offset < 0)
        {
            std::copy (bins - 2 * offset, bins + 2 * kBins, bins);
            std::fill (bins + 2 * (kBins + offset), bins + 2 * kBins, 0.0f);
        }
        frame.overlapAdd (output, weight.data(), position, n);
    }

    // Moving bins leaves a frame no longer window-shaped: see WeightDivisor.
    const spectral::WeightDivisor divisor (weight.data(), n);
    for (int i = 0; i < n; ++i)
        output[i] = weight[(size_t) i] > 1e-8f ? output[i] / divisor (weight[(size_t) i]) : 0.0f;
}

ModuleResult FrequencyShifterModule::process (const float* rawInput, int numSamples, int sampleRate, ModuleParams& params,
                                              Rng& rng, const ModuleProgressFn& progress)
{
    const ParamReader param (kFrequencyShifterParams, params, rng);
    // Order of draws matters: shift, wet, feedback.
    const float shift = param ("shift_hz");
    const float wet = param ("wet");
    const float feedback = param ("feedback");
    report (progress, 0.0f, "frequency_shifter");
    if (numSamples <= 0 || sampleRate <= 0)
    {
        report (progress, 0.5f, "frequency_shifter");
        report (progress, 1.0f, "frequency_shifter");
        return ModuleResult::empty (sampleRate);
    }

    const FiniteInput input (rawInput, numSamples);
    const int n = numSamples;
    StftFrame frame (kFrame, StftFrame::Synthesis::Hann);
    std::vector<float> shifted ((size_t) n);
    frequencyShift (input.data(), shifted.data(), n, sampleRate, shift, frame, params.cancel);
    report (progress, 0.5f, "frequency_shifter");
    if (cancelRequested (params))
        return ModuleResult::empty (sampleRate);

    if (feedback > 0.05f)
    {
        std::vector<float> layer ((size_t) n);
        frequencyShift (shifted.data(), layer.data(), n, sampleRate, 1.5f * shift, frame, params.cancel);
        if (cancelRequested (params))
            return ModuleResult::empty (sampleRate);
        for (size_t i = 0; i < shifted.size(); ++i)
            shifted[i] += layer[i] * feedback;
        const float peak = peakOf (shifted.data(), n);
        if (peak > 1.0f)
            for (auto& v : shifted)
                v /= peak;
    }

    MmapVector out (n);
    if (out.data == nullptr)
        return ModuleResult::empty (sampleRate);
    const float dry = 1.0f - wet;
    for (int i = 0; i < n; ++i)
        out[(size_t) i] = wet * shifted[(size_t) i] + input.data()[i] * dry;
    peakGuard (out.data, n, 0.95f, 0.95f, NonFinite::silence); // a wild stored wet or feedback must not leave NaNs

    report (progress, 1.0f, "frequency_shifter");
    return out.release (n, sampleRate);
}
} // namespace vantelo
