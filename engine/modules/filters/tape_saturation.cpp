#include "modules/filters/tape_saturation.h"

#include "dsp/biquad_chain.h"
#include "dsp/catmull_rom.h"
#include "dsp/dsp_guards.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <vector>

namespace vantelo
{
namespace
{
constexpr std::string_view kTapeSaturationTapeSpeedNames[] = { "Slow", "Normal", "Fast" };

constexpr ParamSpec kTapeSaturationParams[] = {
    ParamSpec::number ("drive", "Drive", 0.4f, 0.15f, 0.75f, "%", 0.01f).drawnFrom (0.2f, 0.7f).randomFrom (0.2f, 0.45f),
    ParamSpec::number ("warmth", "Warmth", 0.5f, 0.3f, 0.85f, "%", 0.01f).drawnFrom (0.3f, 0.7f).randomFrom (0.4f, 0.7f),
    ParamSpec::choice ("tape_speed", "Tape Speed", 1, kTapeSaturationTapeSpeedNames),
    ParamSpec::number ("wow_depth", "Wow", 0.001f, 0, 0.007f, "%", 0.0001f)
        .shownAsShareOfMax()
        .drawnFrom (0, 0.002f)
        .randomFrom (0.0005f, 0.003f),
    ParamSpec::number ("flutter_depth", "Flutter", 0.0003f, 0, 0.0015f, "%", 0.0001f)
        .shownAsShareOfMax()
        .drawnFrom (0, 0.0007f)
        .randomFrom (0.0001f, 0.0008f),
    ParamSpec::number ("hiss_amount", "Hiss", 0.005f, 0, 0.03f, "%", 0.001f).shownAsShareOfMax().drawnFrom (0, 0.02f).randomFrom (0, 0.01f),
    ParamSpec::number ("wet", "Wet", 0.8f, 0.6f, 0.95f, "%", 0.01f).randomFrom (0.7f, 0.9f),
};
} // namespace

std::span<const ParamSpec> TapeSaturationModule::parameters() const
{
    return kTapeSaturationParams;
}

namespace
{
/** Fourth-order Butterworth low-pass (two sections, Q 0.5412 and 1.3066) at the doubled
    rate: it removes the images of the zero insertion on the way up and the harmonics
    above the original Nyquist frequency on the way down. */
BiquadChain makeOversamplingFilter (double doubledRate, float frequency)
{
    BiquadChain chain;
    chain.addStages (iir::lowPass (doubledRate, frequency, 0.5412f));
    chain.addStages (iir::lowPass (doubledRate, frequency, 1.3066f));
    return chain;
}

/** Four-point Catmull-Rom read of x at position p. Positions are kept within one sample of
    the data (a read-time curve that a stored wow depth has blown up could be anywhere). */
float clampedCatmullRomAt (const float* x, int64_t last, double p) noexcept
{
    if (! (p >= -1.0))
        p = -1.0;
    else if (p > static_cast<double> (last) + 1.0)
        p = static_cast<double> (last) + 1.0;

    // Truncated towards zero: a position just before the start extrapolates from sample 0.
    const auto k = static_cast<int64_t> (p);
    return catmullRomRead (x, last, k, static_cast<float> (p - static_cast<double> (k)));
}

/** Voss-McCartney pink noise: 12 rows updated at octave-spaced rates plus one white term. */
class PinkNoise
{
public:
    /** Draws the 12 starting rows. */
    explicit PinkNoise (Rng& rng)
    {
        for (auto& row : rows)
        {
            row = uniformFloat (rng, -1.0f, 1.0f);
            sum += row;
        }
    }

    /** Two draws: the refreshed row, then the white term. */
    float next (Rng& rng, uint64_t index) noexcept
    {
        const int r = index == 0 ? 11 : std::min (std::countr_zero (index), 11);
        sum -= rows[r];
        rows[r] = uniformFloat (rng, -1.0f, 1.0f);
        sum += rows[r];
        const float white = uniformFloat (rng, -1.0f, 1.0f);
        return (sum + white) / 13.0f;
    }

private:
    float rows[12] {};
    float sum = 0.0f;
};
} // namespace

ModuleResult TapeSaturationModule::process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                                            const ModuleProgressFn& progress)
{
    if (numSamples <= 0 || input == nullptr || sampleRate <= 0)
        return ModuleResult::empty (sampleRate);

    const ParamReader param (kTapeSaturationParams, params, rng);
    // Resolution order is part of the sound: each unset parameter takes two draws.
    const float driveStored = param ("drive");
    const float warmthStored = param ("warmth");
    const int speed = roundedParam (param ("tape_speed"));
    const float wowDepth = param ("wow_depth");
    const float flutterDepth = param ("flutter_depth");
    const float hissStored = param ("hiss_amount");
    const float wetStored = param ("wet");
    report (progress, 0.1f, "Tape: saturation");

    // Stored values only: a negative drive divides by zero in the compensation (at -10)
    // and in the bass gain (near -0.7); a share beyond +-1e6 would overflow the mix (a NaN
    // share plays the dry signal), while one a little outside 0..1 is used as stored; the
    // other bounds lie far above the catalog's and keep every product finite.
    const float drive = boundedParam (driveStored, 0.0f, 1000.0f);
    const float warmth = std::min (warmthStored, 1000.0f);
    const float hiss = std::min (hissStored, 1000.0f);
    const float wet = std::isnan (wetStored) ? 0.0f : std::clamp (wetStored, -1.0e6f, 1.0e6f);

    const float driveGain = 1.0f + 4.0f * drive;
    const float compensation = 1.0f / (1.0f + 0.1f * drive);
    const float bassGain = 1.0f + 0.35f * (driveGain - 1.0f);
    const float asymmetry = 0.1f * drive;
    const float bassOut = driveGain * compensation / bassGain;

    const int64_t n = numSamples;
    const int64_t last = n - 1;
    const float sr = static_cast<float> (sampleRate);
    const double doubledRate = 2.0 * sampleRate;

    // Saturation at twice the rate, tone and warmth: every stage is causal, so one pass
    // sample by sample gives exactly what stage-by-stage passes over buffers would.
    auto lowBand = makeBiquadChain (iir::lowPass (sampleRate, 500.0f));
    const auto antiAliasFrequency = static_cast<float> (0.45 * sampleRate);
    auto upFull = makeOversamplingFilter (doubledRate, antiAliasFrequency);
    auto upLow = makeOversamplingFilter (doubledRate, antiAliasFrequency);
    auto down = makeOversamplingFilter (doubledRate, antiAliasFrequency);

    const float dcPole = 1.0f - 125.66371f / sr;
    const float trebleCutoff = boundedParam (15000.0f - 4000.0f * static_cast<float> (speed), 20.0f, 0.45f * sr);
    auto treble = makeBiquadChain (iir::lowPass (sampleRate, trebleCutoff));
    const bool warm = warmth > 0.1f;
    auto warmthLowPass = makeBiquadChain (iir::lowPass (sampleRate, 250.0f));

    std::vector<float> work ((size_t) n);
    float dcIn = 0.0f, dcOut = 0.0f;
    for (int64_t i = 0; i < n; ++i)
    {
        if (cancelRequestedAt (i, params))
            return ModuleResult::empty (sampleRate);
        const float x = finiteSample (input[i]);
        const float b = lowBand.processSample (x);
        float decimated = 0.0f;
        for (int phase = 0; phase < 2; ++phase)
        {
            // Zero insertion: the even sample carries twice the input, the odd one 0.
            const float u = upFull.processSample (phase == 0 ? 2.0f * x : 0.0f);
            const float v = upLow.processSample (phase == 0 ? 2.0f * b : 0.0f);
            const float h = (u - v) * driveGain;
            const float y = h + asymmetry * h * h;
            const float saturated = std::tanh (y) * compensation + std::tanh (v * bassGain) * bassOut;
            const float filtered = down.processSample (saturated);
            if (phase == 0)
                decimated = filtered;
        }

        // DC blocker at 20 Hz.
        const float blocked = decimated - dcIn + dcPole * dcOut;
        dcIn = decimated;
        dcOut = blocked;

        float toned = treble.processSample (blocked);
        if (warm)
            toned = toned + warmthLowPass.processSample (toned) * warmth * 0.3f;
        work[(size_t) i] = toned;
    }
    report (progress, 0.5f, "Tape: wow/flutter");

    MmapVector out (numSamples);
    if (out.data == nullptr)
        return ModuleResult::empty (sampleRate);

    // Wow and flutter: a slowly varying read speed, integrated into read times. All of its
    // draws (the two rates, then one deviate per sample) come before any hiss draw.
    std::vector<double> readTime;
    if (wowDepth > 0.0001f || flutterDepth > 0.0001f)
    {
        const float wowRate = uniformFloat (rng, 0.5f, 2.0f);
        const float flutterRate = uniformFloat (rng, 4.0f, 12.0f);
        const float deviation = 0.05f * wowDepth;
        NormalSource normal;
        const double wowStep = static_cast<double> (wowRate) * 6.2831855f / sampleRate;
        const double flutterStep = static_cast<double> (flutterRate) * 6.2831855f / sampleRate;

        readTime.resize ((size_t) n);
        double wowPhase = 0.0, flutterPhase = 0.0, time = 0.0;
        float drift = 0.0f;
        for (int64_t i = 0; i < n; ++i)
        {
            if (cancelRequestedAt (i, params))
                return ModuleResult::empty (sampleRate);
            drift = 0.999f * (drift + normal.next (rng) * deviation);
            const float speedNow = 1.0f + wowDepth * static_cast<float> (std::sin (wowPhase)) + drift
                + flutterDepth * static_cast<float> (std::sin (flutterPhase));
            time += static_cast<double> (speedNow) / sampleRate;
            readTime[(size_t) i] = time;
            wowPhase += wowStep;
            flutterPhase += flutterStep;
        }
        // Stretch the read times so that the last one falls on the last sample.
        if (readTime[(size_t) last] > 0.0)
        {
            const double scale = static_cast<double> (last) / readTime[(size_t) last];
            for (auto& t : readTime)
                t *= scale;
        }
    }

    const bool hissOn = hiss > 0.001f;
    std::optional<PinkNoise> pink;
    BiquadChain hissBand;
    if (hissOn)
    {
        pink.emplace (rng);
        hissBand.addStages (iir::highPass (sampleRate, 800.0f));
        hissBand.addStages (iir::lowPass (sampleRate, std::min (14000.0f, 0.45f * sr)));
    }

    for (int64_t i = 0; i < n; ++i)
    {
        if (cancelRequestedAt (i, params))
            return ModuleResult::empty (sampleRate);
        float v = readTime.empty() ? work[(size_t) i] : clampedCatmullRomAt (work.data(), last, readTime[(size_t) i]);
        if (hissOn)
            v += hissBand.processSample (pink->next (rng, static_cast<uint64_t> (i))) * hiss;
        out[(size_t) i] = v * wet + finiteSample (input[i]) * (1.0f - wet);
    }
    report (progress, 0.9f, "Tape: mixing");

    peakGuard (out.data, n, 0.98f, 0.95f, NonFinite::keep);
    report (progress, 1.0f, "Tape: complete");
    return out.release (numSamples, sampleRate);
}
} // namespace vantelo
