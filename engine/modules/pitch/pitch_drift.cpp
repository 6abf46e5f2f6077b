/*
 * Re-reads the input along a slowly wavering time warp. process() builds a modulation curve, turns
 * each value into a ratio in cents, sums the ratios into warp positions, scales these to end at n
 * - 1, and lets readAlongWarp() interpolate between input samples. Each stage needs the
 * full-length result of the one before, so cancellation is checked between them and gives an empty
 * result.
 */
#include "modules/pitch/pitch_drift.h"
#include "modules/pitch/pitch_helpers.h"

namespace vantelo
{
namespace
{
constexpr std::string_view kPitchDriftDriftShapeNames[] = { "Sine", "Random", "Perlin" };

constexpr ParamSpec kPitchDriftParams[] = {
    ParamSpec::number ("drift_amount", "Drift", 15, 5, 25, "ct", 1).randomFrom (8, 18),
    ParamSpec::number ("drift_rate", "Rate", 0.08f, 0.02f, 0.15f, "Hz", 0.01f).randomFrom (0.03f, 0.1f),
    ParamSpec::choice ("drift_shape", "Shape", 0, kPitchDriftDriftShapeNames),
    ParamSpec::number ("complexity", "Complexity", 2, 1, 3, "", 1),
};
} // namespace

std::span<const ParamSpec> PitchDriftModule::parameters() const
{
    return kPitchDriftParams;
}

namespace
{
/** m += gain * curve, sample by sample. */
void addCurve (std::vector<float>& m, const std::vector<float>& curve, float gain)
{
    // curve must hold at least as many values as m.
    for (size_t i = 0; i < m.size(); ++i)
        m[i] += gain * curve[i];
}

/** The summed oscillator layers, stretched onto exactly 0..1 unless nearly flat. */
std::vector<float> modulationCurve (int n, int sampleRate, float rate, LFOShape shape, int64_t layers, CancelFlag cancel)
{
    std::vector<float> m = generateLFO (n, sampleRate, rate, shape, 0.0f, 0, cancel);
    if (layers > 1)
    {
        addCurve (m, generateLFO (n, sampleRate, 0.37f * rate, shape, 0.0f, 0, cancel), 0.4f);
        // Any layer count above 1 other than 2 takes this branch, so a complexity of 3 sums four
        // curves, not three.
        if (layers != 2)
        {
            addCurve (m, generateLFO (n, sampleRate, 0.23f * rate, LFOShape::SmoothRandom, 0.0f, 0, cancel), 0.3f);
            addCurve (m, generateLFO (n, sampleRate, 1.7f * rate, LFOShape::Sine, 0.0f, 0, cancel), 0.2f);
        }
    }
    // The range search below starts from m[0], which an empty curve does not have.
    if (m.empty())
        return m;

    float lo = m[0], hi = m[0];
    for (const float v : m)
    {
        lo = std::min (lo, v);
        hi = std::max (hi, v);
    }
    // A nearly flat curve would be divided by almost zero, so it keeps its raw level. Otherwise lo
    // = -1.2 and hi = 1.4 map 0.1 to 0.5, the point of no shift.
    if (hi - lo > 1e-8f)
        for (auto& v : m)
            v = (v - lo) / (hi - lo);
    return m;
}

/** Reads in at the output positions where the warp p (aligned to 0 .. n - 1) reaches them. */
void readAlongWarp (const float* in, const std::vector<double>& p, float* out)
{
    const auto n = static_cast<int64_t> (p.size());
    // k only moves forward, since both pos and p rise, so the whole read takes time linear in n.
    int64_t k = 0;
    for (int64_t l = 0; l < n; ++l)
    {
        const auto pos = static_cast<double> (l);
        while (k < n - 1 && pos > p[(size_t) k + 1])
            ++k;
        // Reached for n = 1, or when rounding leaves the last warp position just under n - 1;
        // there is no next sample to blend with, so the last one is held.
        if (k >= n - 1)
        {
            out[l] = in[n - 1];
            continue;
        }
        double frac = 0.0;
        // Two equal positions would divide 0 by 0; frac then stays 0 and in[k] is read as it is.
        if (p[(size_t) k + 1] > p[(size_t) k])
        {
            // Positions before p[0] give a negative fraction, which the clamp turns into 0, so the
            // output begins on in[0].
            frac = (pos - p[(size_t) k]) / (p[(size_t) k + 1] - p[(size_t) k]);
            // Written so that a NaN (from an absurd stored drift) reads as 0.
            frac = frac > 0.0 ? (frac < 1.0 ? frac : 1.0) : 0.0;
        }
        const auto f = static_cast<float> (frac);
        out[l] = in[k] * (1.0f - f) + in[std::min (k + 1, n - 1)] * f;
    }
}
} // namespace

ModuleResult PitchDriftModule::process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                                        const ModuleProgressFn& progress)
{
    const ParamReader param (kPitchDriftParams, params, rng);
    // Resolution order is part of the sound.
    const float driftAmount = param ("drift_amount");
    const float driftRate = param ("drift_rate");
    // Clamped before the cast so that a stored value far out of range cannot become an arbitrary
    // shape. The bound lets 3 through, one past the listed names.
    const auto shape = static_cast<LFOShape> (std::clamp<int64_t> (roundedParam64 (param ("drift_shape")), 0, 3));
    const int64_t layers = roundedParam64 (param ("complexity"));
    report (progress, 0.0f, "pitch_drift");

    const int n = std::max (0, numSamples);
    const std::vector<float> m = modulationCurve (n, sampleRate, driftRate, shape, layers, params.cancel);
    report (progress, 0.3f, "pitch_drift");
    if (cancelRequested (params))
        return ModuleResult::empty (sampleRate);

    std::vector<float> ratio (m.size());
    for (size_t i = 0; i < m.size(); ++i)
    {
        if (cancelRequestedAt (static_cast<int64_t> (i), params))
            return ModuleResult::empty (sampleRate);
        // 0.5 gives a ratio of 1, while 0 and 1 give the full drift down and up: at 15 cents, m =
        // 1 yields 2^(15 / 1200), about 1.0087.
        ratio[i] = std::pow (2.0f, ((m[i] - 0.5f) * 2.0f * driftAmount) / 1200.0f);
    }
    report (progress, 0.5f, "pitch_drift");

    // An empty input has no warp to build.
    if (n == 0)
    {
        report (progress, 1.0f, "pitch_drift");
        return ModuleResult::empty (sampleRate);
    }

    const FiniteInput in (input, numSamples);
    // Summed in double: a float sum of millions of ratios drifts by whole samples.
    std::vector<double> p ((size_t) n);
    // p[k] is the output position where input sample k lands, so a larger ratio spaces
    // neighbouring samples further apart.
    p[0] = ratio[0];
    for (size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] + ratio[i];
    const double total = p.back();
    // Ratios that have all but vanished would make the scale below blow up, so the input is
    // returned unwarped.
    if (total < 1e-10)
    {
        report (progress, 1.0f, "pitch_drift");
        return copyToResult (in.data(), n, sampleRate);
    }
    // Pins the last position to n - 1 and cancels the average ratio, so only variation around it
    // is heard. Four ratios of 1 sum to 1, 2, 3, 4 and scale by 0.75 to 0.75, 1.5, 2.25, 3.
    const double scale = static_cast<double> (n - 1) / total;
    for (auto& v : p)
        v *= scale;

    if (cancelRequested (params)) // between passes over the whole channel
        return ModuleResult::empty (sampleRate);
    MmapVector out (n);
    if (out.data == nullptr)
        return ModuleResult::empty (sampleRate);
    readAlongWarp (in.data(), p, out.data);
    report (progress, 1.0f, "pitch_drift");
    return out.release (n, sampleRate);
}
} // namespace vantelo
