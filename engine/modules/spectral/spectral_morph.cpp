/*
 * Rebuilds a sound of the input's length from two small sets of spectra. capture() stores six
 * frames around each of two positions; process() then invents every output frame by picking a
 * blend inside each set through Wander, crossfading the two blends and overlap-adding the result.
 * One StftFrame serves both stages, first for analysis and then as the synthesis buffer, so both
 * captures must be finished and copied out before the loop starts. After that the input is only
 * used for the final level match and dry mix.
 */
#include "modules/spectral/spectral_morph.h"
#include "dsp/dsp_guards.h"
#include "vantelo/saturate.h"
#include "dsp/stft_frame.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace vantelo
{
namespace
{
constexpr ParamSpec kSpectralMorphParams[] = {
    ParamSpec::number ("capture_pos_a", "Position A", 0.1f, 0, 0.3f, "%", 0.01f),
    ParamSpec::number ("capture_pos_b", "Position B", 0.8f, 0.6f, 1, "%", 0.01f),
    ParamSpec::number ("morph_curve", "Curve", 1, 0.5f, 2, "", 0.1f).randomFrom (0.7f, 1.3f),
    ParamSpec::number ("smoothness", "Smoothness", 0.8f, 0.6f, 0.95f, "%", 0.01f).randomFrom (0.7f, 0.9f),
    ParamSpec::number ("window_size", "Window Size", 0.25f, 0.15f, 0.4f, "s", 0.01f),
    ParamSpec::number ("wet", "Wet", 0.5f, 0.3f, 0.7f, "%", 0.01f).randomFrom (0.35f, 0.6f),
};
} // namespace

std::span<const ParamSpec> SpectralMorphModule::parameters() const
{
    return kSpectralMorphParams;
}

namespace
{
constexpr int kFramesPerCapture = 6;

/** Six spectra of one input region: magnitudes, and phases kept as unit vectors
        because the morph blends them as vectors. */
struct Capture
{
    int bins = 0;
    std::vector<float> magnitude, cosine, sine; // kFramesPerCapture rows of bins

    const float* row (const std::vector<float>& table, int k) const { return table.data() + (size_t) k * (size_t) bins; }
};

// Spreads six frame centres evenly over the region, both ends included. With n = 480000 at 48000
// Hz, N = 16384 and position 0.1, the region runs from 24000 to 72000 and the centres lie 9600
// samples apart. Needs N to be at most n, which process() ensures.
Capture capture (StftFrame& frame, const float* input, int64_t n, int sampleRate, float position)
{
    const int64_t N = frame.size();
    Capture c;
    c.bins = frame.numBins();
    const size_t cells = (size_t) kFramesPerCapture * (size_t) c.bins;
    c.magnitude.resize (cells);
    c.cosine.resize (cells);
    c.sine.resize (cells);

    // At most a second, at most a quarter of the input, kept whole inside it.
    const int64_t length = std::min<int64_t> (n / 4, sampleRate);
    const int64_t half = length / 2;
    // The bounds leave room for adding and subtracting half without overflow, even for a wild
    // position.
    const int64_t centre = std::clamp<int64_t> (saturateToInt64 ((float) n * position), -(1ll << 40), 1ll << 40);
    const int64_t start = std::max (centre - half, N / 2);
    int64_t end = std::min (centre + half, n - N / 2);
    // A region squeezed to nothing by the input's edges is given one frame length instead; the
    // clamp on mid below keeps its frames inside the input, where several may then coincide.
    if (start >= end)
        end = start + N;
    const int64_t span = end - start;

    for (int k = 0; k < kFramesPerCapture; ++k)
    {
        int64_t mid = start + (k * span) / 5;
        mid = mid < N / 2 ? N / 2 : std::min (mid, n - N / 2);
        frame.analyse (input, n, mid - N / 2);
        const float* bins = frame.bins();
        const size_t at = (size_t) k * (size_t) c.bins;
        for (int b = 0; b < c.bins; ++b)
        {
            // A bin of exactly zero has phase 0 here, so it is stored as the vector (1, 0) and not
            // as a zero vector.
            const float phase = std::atan2 (bins[2 * b + 1], bins[2 * b]);
            c.magnitude[at + (size_t) b] = frame.magnitude (b);
            c.cosine[at + (size_t) b] = std::cos (phase);
            c.sine[at + (size_t) b] = std::sin (phase);
        }
    }
    return c;
}

/** A slow wander through a capture's frames: the two frames around position q and their blend. */
struct Wander
{
    int lo, hi;
    float u;

    explicit Wander (float q)
    {
        q = std::isnan (q) ? 0.0f : std::clamp (q, 0.0f, 5.0f); // keeps the int conversion defined
        // A position of 2.3 blends frames 2 and 3 with u = 0.3. At 5 both indices are 5 and u is
        // 0, so no row past the sixth is read.
        lo = (int) q;
        u = q - (float) lo;
        hi = std::min (lo + 1, 5);
    }
};
} // namespace

ModuleResult SpectralMorphModule::process (const float* rawInput, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                                           const ModuleProgressFn& progress)
{
    const ParamReader param (kSpectralMorphParams, params, rng);
    // Order of draws matters.
    float positionA = param ("capture_pos_a");
    float positionB = param ("capture_pos_b");
    const float curveExponent = param ("morph_curve");
    const float windowSeconds = param ("window_size");
    const float smoothness = param ("smoothness");
    const float wet = param ("wet");
    report (progress, 0.0f, "spectral_morph");
    // The morph runs from the earlier position to the later one. The declared ranges, up to 0.3
    // and from 0.6, never cross, so this only acts on values from outside them.
    if (positionA > positionB)
        std::swap (positionA, positionB);

    // Frame size: the smallest power of two reaching the window, at most half the input.
    // Below 4 samples the hop would be 0, so such inputs and windows give nothing.
    const int64_t n = numSamples;
    const int64_t wanted = std::min<int64_t> (saturateToInt ((float) sampleRate * windowSeconds), n / 2);
    if (n < 6 || wanted < 3 || sampleRate <= 0)
        return ModuleResult::empty (sampleRate);
    // The loop stops with N / 2 below wanted, and wanted is at most n / 2, so N stays below n and
    // a whole frame fits. A 0.25 s window at 48000 Hz wants 12000 samples and gets 16384.
    int N = 2;
    while (N < wanted)
        N *= 2;

    const FiniteInput cleaned (rawInput, numSamples);
    const float* input = cleaned.data();
    StftFrame frame (N);
    const int bins = frame.numBins();
    const Capture a = capture (frame, input, n, sampleRate, positionA);
    const Capture b = capture (frame, input, n, sampleRate, positionB);
    report (progress, 0.2f, "spectral_morph");

    const int64_t hop = N / 4;
    // Only whole frames are laid down, with no padding: n = 480000 and N = 16384 give 114 frames,
    // the last ending at 479232.
    const int64_t frames = std::max<int64_t> (1, (n - N) / hop + 1);
    const float seconds = (float) n / (float) sampleRate;
    MmapVector out ((int) n), weight ((int) n);
    if (out.data == nullptr || weight.data == nullptr)
        return ModuleResult::empty (sampleRate);

    for (int64_t i = 0; i < frames && i * hop + N <= n; ++i)
    {
        if (cancelRequested (params)) // once a frame
            return ModuleResult::empty (sampleRate);
        // Runs from 0 at the first frame to 1 at the last; a single frame gets 0 and so comes from
        // the first capture alone.
        const float t = (float) i / (float) std::max<int64_t> (1, frames - 1);
        const float curve = std::pow (t, curveExponent);
        // Magnitudes follow a steeper curve than phases, so the timbre lags behind.
        const float g = std::pow (curve, 1.0f + smoothness);
        const float tau = seconds * t;
        // Both wanders start at 2.5, between the third and fourth frames, then swing at different
        // rates, about 15.5 s and 23.6 s per cycle, so the two captures do not move in step.
        const Wander wa ((std::sin (0.40665632f * tau) * 0.5f + 0.5f) * 5.0f);
        const Wander wb ((std::sin (0.26657298f * tau) * 0.5f + 0.5f) * 5.0f);

        const float *magALo = a.row (a.magnitude, wa.lo), *magAHi = a.row (a.magnitude, wa.hi);
        const float *cosALo = a.row (a.cosine, wa.lo), *cosAHi = a.row (a.cosine, wa.hi);
        const float *sinALo = a.row (a.sine, wa.lo), *sinAHi = a.row (a.sine, wa.hi);
        const float *magBLo = b.row (b.magnitude, wb.lo), *magBHi = b.row (b.magnitude, wb.hi);
        const float *cosBLo = b.row (b.cosine, wb.lo), *cosBHi = b.row (b.cosine, wb.hi);
        const float *sinBLo = b.row (b.sine, wb.lo), *sinBHi = b.row (b.sine, wb.hi);

        float* buf = frame.bins();
        for (int k = 0; k < bins; ++k)
        {
            const float mA = (1.0f - wa.u) * magALo[k] + wa.u * magAHi[k];
            const float mB = (1.0f - wb.u) * magBLo[k] + wb.u * magBHi[k];
            // Interpolating logarithms gives a geometric blend: 1 and 0.01 meet at 0.1 halfway,
            // not near 0.5. The small offset keeps the logarithm finite for an empty bin.
            const float m = std::exp ((1.0f - g) * std::log (mA + 1e-10f) + g * std::log (mB + 1e-10f));
            const float cA = (1.0f - wa.u) * cosALo[k] + wa.u * cosAHi[k];
            const float sA = (1.0f - wa.u) * sinALo[k] + wa.u * sinAHi[k];
            const float cB = (1.0f - wb.u) * cosBLo[k] + wb.u * cosBHi[k];
            const float sB = (1.0f - wb.u) * sinBLo[k] + wb.u * sinBHi[k];
            // The blended unit vectors give the phase; normalising the blend is the same
            // as taking its angle's cosine and sine, without the three calls.
            const float x = (1.0f - curve) * cA + curve * cB;
            const float y = (1.0f - curve) * sA + curve * sB;
            // Opposite phases can cancel to a zero vector, which has no direction to normalise;
            // the else branch then keeps the magnitude and uses phase 0.
            const float r = std::sqrt (x * x + y * y);
            if (r > 0.0f)
            {
                buf[2 * k] = m * (x / r);
                buf[2 * k + 1] = m * (y / r);
            }
            else
            {
                buf[2 * k] = m;
                buf[2 * k + 1] = 0.0f;
            }
        }
        frame.overlapAdd (out.data, weight.data, i * hop, n);

        if (i % 100 == 0)
            report (progress, 0.2f + 0.7f * (float) i / (float) frames, "spectral_morph");
    }

    // Samples with hardly any weight, such as those past the last whole frame, are left undivided
    // so that the division cannot blow them up. This has to come before the level match, which
    // would otherwise measure the uneven overlap.
    const spectral::WeightDivisor divisor (weight.data, n);
    for (int64_t j = 0; j < n; ++j)
        if (weight[(size_t) j] > 0.001f)
            out[(size_t) j] /= divisor (weight[(size_t) j]);
    weight.reset();

    spectral::matchLevelMixAndCeil (out.data, input, n, wet);
    report (progress, 1.0f, "spectral_morph");
    return out.release ((int) n, sampleRate);
}
} // namespace vantelo
