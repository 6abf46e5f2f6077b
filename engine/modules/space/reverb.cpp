/*
 * Renders a mono reverb exactly as long as its input. After the parameters are resolved, two
 * plates run over the input in small chunks: the first contributes the half-sum of its channels,
 * the second, tuned slightly larger and less damped, the half-difference. Both buffers are folded
 * into one wet signal, which is peak-guarded, mixed with the dry input at a constant or LFO-driven
 * ratio and guarded again. Unusable input, a failed buffer or a cancel seen in the plate loop
 * gives an empty result.
 */
#include "modules/space/reverb.h"

#include "modules/space/dattorro_plate.h"
#include "modules/space/space_common.h"

#include <algorithm>

namespace vantelo
{
namespace
{
constexpr ParamSpec kReverbParams[] = {
    ParamSpec::number ("room_size", "Room Size", 0.6f, 0.2f, 0.99f, "%", 0.01f).randomFrom (0.55f, 0.95f),
    ParamSpec::number ("damping", "Damping", 0.5f, 0.05f, 0.95f, "%", 0.01f).randomFrom (0.2f, 0.7f),
    ParamSpec::number ("wet", "Wet", 0.5f, 0.2f, 0.92f, "%", 0.01f).randomFrom (0.4f, 0.75f),
    ParamSpec::number ("wet_lfo_enabled", "Wet LFO", 0, 0, 1, "", 1),
    ParamSpec::number ("wet_lfo_rate", "LFO Rate", 0.1f, 0.01f, 0.3f, "Hz", 0.01f),
    ParamSpec::number ("wet_lfo_depth", "LFO Depth", 0.3f, 0.1f, 0.6f, "%", 0.01f),
    ParamSpec::choice ("wet_lfo_shape", "LFO Shape", 0, kLfoShapeNames),
};
} // namespace

std::span<const ParamSpec> ReverbModule::parameters() const
{
    return kReverbParams;
}

ModuleResult ReverbModule::process (const float* in, int n, int sampleRate, ModuleParams& params, Rng& rng,
                                    const ModuleProgressFn& progress)
{
    if (n <= 0 || in == nullptr)
        return ModuleResult::empty (sampleRate);

    const ParamReader param (kReverbParams, params, rng);
    // The order of these lookups is the order of the generator's draws.
    const float roomSize = param ("room_size");
    const float damping = param ("damping");
    const float wet = param ("wet");
    const LfoParams lfo = resolveLfoParams ("wet_lfo", param);

    // Tested after the lookups, so a refused rate still leaves the generator advanced, while an
    // empty or null input returns before any draw.
    if (sampleRate <= 0)
        return ModuleResult::empty (sampleRate);

    report (progress, 0.05f, "Reverb: processing");

    const float preDelayMs = 20.0f * roomSize + 10.0f;
    DattorroPlate plate1, plate2;
    plate1.init (sampleRate, roomSize, damping, preDelayMs);
    // For room size 0.6 and damping 0.5 this plate gets size 0.648, damping 0.425 and a pre-delay
    // of 25.3 ms against the first plate's 22 ms. Above a room size of about 0.92 the cap of 0.995
    // takes over.
    plate2.init (sampleRate, std::min (roomSize * 1.08f, 0.995f), 0.85f * damping, preDelayMs * 1.15f);

    MmapVector sum (n), side (n);
    if (sum.data == nullptr || side.data == nullptr)
        return ModuleResult::empty (sampleRate);

    // Blocks only pace the progress reports; the plates run on across them.
    const int block = sampleRate > 16387 ? sampleRate / 4 : 4096;
    constexpr int chunk = 256; // samples per plate call
    for (int start = 0; start < n; start += block)
    {
        if (cancelRequested (params)) // a block is a quarter of a second
            return ModuleResult::empty (sampleRate);
        const int end = start + std::min (block, n - start);
        for (int chunkStart = start; chunkStart < end; chunkStart += chunk)
        {
            // The last chunk of a block may be short: at 44100 Hz a block of 11025 samples is 43
            // full chunks and one of 17.
            const int count = std::min (chunk, end - chunkStart);
            float x[chunk], quieter[chunk], l1[chunk], r1[chunk], l2[chunk], r2[chunk];
            for (int j = 0; j < count; ++j)
            {
                // Cleaned before either plate sees it, since a NaN would keep circulating in the
                // tank's feedback.
                x[j] = finiteSample (in[chunkStart + j]);
                quieter[j] = 0.7f * x[j];
            }
            plate1.process (x, l1, r1, count);
            plate2.process (quieter, l2, r2, count);
            for (int j = 0; j < count; ++j)
            {
                sum[(size_t) (chunkStart + j)] = (l1[j] + r1[j]) * 0.5f;
                // The difference cancels what both channels share, so this adds only the part in
                // which the second plate's sides disagree.
                side[(size_t) (chunkStart + j)] = (l2[j] - r2[j]) * 0.5f;
            }
        }
        report (progress, 0.05f + 0.6f * static_cast<float> (end) / static_cast<float> (n), "Reverb: processing");
    }

    report (progress, 0.7f, "Reverb: mixing");

    MmapVector wetSignal (n);
    if (wetSignal.data == nullptr)
        return ModuleResult::empty (sampleRate);
    const float sideGain = 0.2f * roomSize + 0.3f;
    for (int i = 0; i < n; ++i)
        wetSignal[(size_t) i] = side[(size_t) i] * sideGain + sum[(size_t) i];
    peakGuard (wetSignal.data, n, 0.9f, 0.85f, NonFinite::silence);
    sum.reset();
    side.reset();

    MmapVector out (n);
    if (out.data == nullptr)
        return ModuleResult::empty (sampleRate);

    if (! lfo.active())
    {
        for (int i = 0; i < n; ++i)
            out[(size_t) i] = wetSignal[(size_t) i] * wet + finiteSample (in[i]) * (1.0f - wet);
    }
    else
    {
        const std::vector<float> curve = generateLFO (n, sampleRate, lfo.rate, lfo.shape, 0.0f, 0, params.cancel);
        for (int i = 0; i < n; ++i)
        {
            // With wet 0.5 and depth 0.3, curve values 0, 0.5 and 1 give 0.35, 0.5 and 0.65. High
            // wet and depth can pass 1, hence the limits below; a NaN counts as fully wet.
            float w = ((curve[(size_t) i] - 0.5f) * 2.0f * lfo.depth + 1.0f) * wet;
            if (w >= 1.0f || std::isnan (w))
                w = 1.0f;
            else if (w <= 0.0f)
                w = 0.0f;
            out[(size_t) i] = w * wetSignal[(size_t) i] + (1.0f - w) * finiteSample (in[i]);
        }
    }
    wetSignal.reset();

    peakGuard (out.data, n, 0.95f, 0.9f, NonFinite::silence);
    report (progress, 1.0f, "Reverb: complete");
    return out.release (n, sampleRate);
}
} // namespace vantelo
