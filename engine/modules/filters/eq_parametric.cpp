#include "modules/filters/eq_parametric.h"

#include "dsp/biquad_chain.h"
#include "dsp/dsp_guards.h"

#include <cmath>
#include <limits>

namespace vantelo
{
namespace
{
constexpr ParamSpec kEqParametricParams[] = {
    ParamSpec::number ("low_gain_db", "Low Gain", 0, -8, 6, "dB", 0.5f),
    ParamSpec::number ("low_freq", "Low Freq", 150, 60, 300, "Hz", 10),
    ParamSpec::number ("mid1_gain_db", "Mid1 Gain", 0, -8, 6, "dB", 0.5f),
    ParamSpec::number ("mid1_freq", "Mid1 Freq", 1000, 300, 2000, "Hz", 10),
    ParamSpec::number ("mid1_q", "Mid1 Q", 1.5f, 0.5f, 3, "", 0.1f),
    ParamSpec::number ("mid2_gain_db", "Mid2 Gain", 0, -8, 6, "dB", 0.5f),
    ParamSpec::number ("mid2_freq", "Mid2 Freq", 3000, 1000, 6000, "Hz", 10),
    ParamSpec::number ("mid2_q", "Mid2 Q", 1.5f, 0.5f, 3, "", 0.1f),
    ParamSpec::number ("high_gain_db", "High Gain", 0, -8, 6, "dB", 0.5f),
    ParamSpec::number ("high_freq", "High Freq", 8000, 4000, 12000, "Hz", 100),
};
} // namespace

std::span<const ParamSpec> EqParametricModule::parameters() const
{
    return kEqParametricParams;
}

namespace
{
enum class BandShape
{
    lowShelf,
    peak,
    highShelf
};

struct Band
{
    BandShape shape;
    float gainDb, frequency, q;
};

/** Runs one band over the buffer in place; a band within +-0.5 dB is left out entirely. */
void applyBand (const Band& band, float* data, int numSamples, int sampleRate, CancelFlag cancel)
{
    if (! (std::fabs (band.gainDb) > 0.5f))
        return;

    // Stored values only: keep every design finite. A frequency at or below 0 or a Q at or
    // below 0 has no valid design; +-120 dB per band stays far inside float range even
    // when all four bands boost one frequency.
    const float gain = std::pow (10.0f, boundedParam (band.gainDb, -120.0f, 120.0f) / 20.0f);
    const float limit = 0.5f * static_cast<float> (sampleRate) * 0.8f;
    const float frequency = boundedParam (band.frequency, 10.0f, limit);

    Biquad<float> design;
    switch (band.shape)
    {
        case BandShape::lowShelf: design = iir::lowShelf (sampleRate, frequency, 0.707f, gain); break;
        case BandShape::highShelf: design = iir::highShelf (sampleRate, frequency, 0.707f, gain); break;
        case BandShape::peak:
            design = iir::peak (sampleRate, frequency, boundedParam (band.q, 0.05f, std::numeric_limits<float>::max()), gain);
            break;
    }
    makeBiquadChain (design).process (data, numSamples, cancel);
}
} // namespace

ModuleResult EqParametricModule::process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                                          const ModuleProgressFn& progress)
{
    if (numSamples <= 0 || input == nullptr || sampleRate <= 0)
        return ModuleResult::empty (sampleRate);

    // Resolution order is part of the sound: each unset parameter takes two draws.
    const ParamReader param (kEqParametricParams, params, rng);
    Band bands[4];
    bands[0].shape = BandShape::lowShelf;
    bands[0].gainDb = param ("low_gain_db");
    bands[0].frequency = param ("low_freq");
    bands[0].q = 0.707f;
    bands[1].shape = BandShape::peak;
    bands[1].gainDb = param ("mid1_gain_db");
    bands[1].frequency = param ("mid1_freq");
    bands[1].q = param ("mid1_q");
    bands[2].shape = BandShape::peak;
    bands[2].gainDb = param ("mid2_gain_db");
    bands[2].frequency = param ("mid2_freq");
    bands[2].q = param ("mid2_q");
    bands[3].shape = BandShape::highShelf;
    bands[3].gainDb = param ("high_gain_db");
    bands[3].frequency = param ("high_freq");
    bands[3].q = 0.707f;

    MmapVector out = finiteCopy (input, numSamples);
    if (out.data == nullptr)
        return ModuleResult::empty (sampleRate);

    // The bands run in series, each over the whole output of the one before.
    static constexpr float progressAfterBand[] = { 0.2f, 0.45f, 0.7f };
    report (progress, 0.0f, "EQ: filtering");
    for (int b = 0; b < 4; ++b)
    {
        if (cancelRequested (params)) // a band stops part-way when cancelled
            return ModuleResult::empty (sampleRate);
        applyBand (bands[b], out.data, numSamples, sampleRate, params.cancel);
        if (b < 3)
            report (progress, progressAfterBand[b], "EQ: filtering");
    }

    peakGuard (out.data, numSamples, 0.95f, 0.95f, NonFinite::keep);
    report (progress, 1.0f, "EQ Parametric: complete");
    return out.release (numSamples, sampleRate);
}
} // namespace vantelo
