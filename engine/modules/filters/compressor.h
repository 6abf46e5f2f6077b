#pragma once

#include "core/module_base.h"

namespace vantelo
{
/** Three-band compressor: a fourth-order Linkwitz-Riley split at 200 Hz and 3 kHz, a
    feed-forward compressor with look-ahead peak hold and soft knee per band, make-up
    gain and a peak limit. */
class CompressorModule final : public ModuleBase
{
public:
    ModuleResult process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                          const ModuleProgressFn& progress) override;
    const char* name() const override { return "compressor"; }
    const char* description() const override { return "Compressor - controls dynamics, adds sustain"; }
    std::span<const ParamSpec> parameters() const override;
};

/** Compresses one band in place: rectified look-ahead peak hold (3 ms blocks), attack and
    release smoothing, a soft knee around the threshold, and a 2 ms moving average of the
    gain. Works in single precision. Stops part-way once cancel is set. */
void compressBand (float* data, int numSamples, int sampleRate, float thresholdDb, float ratio, float attackMs, float releaseMs,
                   float kneeDb, CancelFlag cancel = nullptr);
} // namespace vantelo
