#include "modules/spectral/spectral_freeze.h"
#include "dsp/dsp_guards.h"
#include "dsp/sound_presence.h"
#include "vantelo/saturate.h"
#include "dsp/stft_frame.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <vector>

namespace vantelo
{
namespace
{
constexpr ParamSpec kSpectralFreezeParams[] = {
    ParamSpec::number ("freeze_position", "Freeze Position", 0.5f, 0.05f, 0.95f, "%", 0.01f).randomFrom (0.1f, 0.85f),
    ParamSpec::number ("freeze_duration", "Duration", 60, 2, 600, "s", 1).drawnFrom (30, 600),
    ParamSpec::number ("capture_width", "Capture Width", 10, 2, 20, "", 1).randomFrom (3, 8),
    ParamSpec::number ("spectral_tilt", "Spectral Tilt", 0.5f, 0, 1, "%", 0.01f).randomFrom (0.03f, 0.2f),
    ParamSpec::number ("magnitude_drift", "Drift", 0.1f, 0.05f, 0.6f, "%", 0.01f).drawnFrom (0.05f, 0.2f).randomFrom (0.05f, 0.15f),
    ParamSpec::number ("drift_speed", "Drift Speed", 0.3f, 0, 1, "%", 0.01f).randomFrom (0.2f, 0.6f),
    ParamSpec::number ("organic", "Organic", 0.4f, 0, 1, "%", 0.01f).randomFrom (0.3f, 0.7f),
    ParamSpec::number ("breathe_depth", "Breathe Depth", 0.5f, 0, 1, "%", 0.01f).randomFrom (0.4f, 0.8f),
    ParamSpec::number ("spectral_smoothing", "Smoothing", 0.03f, 0, 0.1f, "%", 0.005f).drawnFrom (0.01f, 0.06f).randomFrom (0.01f, 0.06f),
    ParamSpec::number ("phase_smoothing", "Phase Smooth", 0.5f, 0, 1, "%", 0.01f).drawnFrom (0, 0.3f).randomFrom (0.15f, 0.4f),
    ParamSpec::number ("spectral_floor", "Floor", 0.1f, 0, 0.3f, "%", 0.01f).randomFrom (0, 0.015f),
    ParamSpec::number ("phase_seed", "Phase Seed", 0, 0, 999999, "", 1).randomFrom (0, 999999),
};
} // namespace

std::span<const ParamSpec> SpectralFreezeModule::parameters() const
{
    return kSpectralFreezeParams;
}

namespace
{
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kMaxSeconds = 600.0f;
// Frames beyond this add nothing a listener could hear and only cost memory
// (frame count x bins); the catalog's widths ask for at most 100.
constexpr int64_t kMaxCaptureFrames = 1000;

struct Params
{
    float position, duration, magnitudeDrift, captureWidth, tilt, smoothing, phaseSmoothing;
    float floor, driftSpeed, organic, breatheDepth;
    uint32_t phaseSeed;
};

// Order of draws matters: each unset parameter takes two Gamma draws, in table order.
Params resolve (ModuleParams& params, Rng& rng)
{
    Params p {};
    const ParamReader param (kSpectralFreezeParams, params, rng);
    p.position = param ("freeze_position");
    p.duration = param ("freeze_duration");
    p.magnitudeDrift = param ("magnitude_drift");
    p.captureWidth = param ("capture_width");
    p.tilt = param ("spectral_tilt");
    p.smoothing = params.values["spectral_smoothing"] = std::min (param ("spectral_smoothing"), 0.06f);
    p.phaseSmoothing = params.values["phase_smoothing"] = std::min (param ("phase_smoothing"), 0.3f);
    p.floor = param ("spectral_floor");
    p.driftSpeed = param ("drift_speed");
    p.organic = param ("organic");
    p.breatheDepth = param ("breathe_depth");
    p.phaseSeed = seedFromFloat (param ("phase_seed"));
    return p;
}

int chooseFrameSize (float duration, int n)
{
    const int wanted = duration > 180.0f ? 32768 : 16384;
    if (n >= wanted)
        return wanted;
    return n >= 8192 ? 8192 : (n >= 4096 ? 4096 : 2048);
}

/** Recursive Gaussian (Young and van Vliet) across count bins, forward then backward. */
void gaussianAcrossBins (float* x, int count, float sigma)
{
    const float q = sigma >= 2.5f ? 0.98711f * sigma - 0.9633f : 3.97156f - 4.14554f * std::sqrt (1.0f - 0.26891f * sigma);
    const float q2 = q * q, q3 = q2 * q;
    const float b0 = 1.57825f + 2.44413f * q + 1.4281f * q2 + 0.422205f * q3;
    const float b1 = 2.44413f * q + 2.85619f * q2 + 1.26661f * q3;
    const float b2 = -(1.4281f * q2 + 1.26661f * q3);
    const float b3 = 0.422205f * q3;
    const float gain = 1.0f - (b1 + b2 + b3) / b0;

    auto pass = [&] (int from, int step) {
        float y1 = x[from], y2 = y1, y3 = y1;
        for (int k = from, i = 0; i < count; ++i, k += step)
        {
            const float y = gain * x[k] + (b1 * y1 + b2 * y2 + b3 * y3) / b0;
            x[k] = y;
            y3 = y2;
            y2 = y1;
            y1 = y;
        }
    };
    pass (0, 1);
    pass (count - 1, -1);
}

/** Sets magnitudes far below the frame's peak nearly to zero with a smooth knee, so
        that analysis noise does not become a hiss in the drone. */
void shapeNoiseFloor (float* mags, int count)
{
    const float peak = *std::max_element (mags, mags + count);
    if (! (peak > 1e-10f))
        return;
    const float t = 0.001f * peak;
    for (int k = 0; k < count; ++k)
    {
        const float v = mags[k];
        if (v < t)
            mags[k] = 0.01f * v;
        else if (v < 3.0f * t)
        {
            const float u = (v - t) / (3.0f * t - t);
            mags[k] = v * (0.99f * u * u + 0.01f);
        }
    }
}

/** Where a position falls on the integer lattice of the gradient noise. Bins that
        share a position (those of one band) share this and differ only in the seed. */
struct NoiseLattice
{
    uint32_t cell;
    float f, s;

    explicit NoiseLattice (float x) noexcept
    {
        const float fl = std::floor (x);
        cell = static_cast<uint32_t> (saturateToInt (fl));
        f = x - fl;
        s = f * f * (3.0f - 2.0f * f);
    }

    static float gradient (uint32_t seed, uint32_t j) noexcept
    {
        uint32_t v = seed ^ (j * 0x9E3779B1u);
        v ^= v >> 16;
        v *= 0x45D9F3Bu;
        v ^= v >> 16;
        return static_cast<float> (static_cast<int32_t> (v)) * 4.6566129e-10f; // 2^-31
    }

    float at (uint32_t seed) const noexcept
    {
        return gradient (seed, cell) * f * (1.0f - s) + gradient (seed, cell + 1u) * (f - 1.0f) * s;
    }
};

constexpr std::array<float, 5> kBandDepth { 1.0f, 0.875f, 0.75f, 0.625f, 0.5f };
constexpr std::array<float, 5> kBandRate { 0.015f, 0.02f, 0.025f, 0.03f, 0.035f };

/** Breathing mix of each band at time t from eight slow oscillators of incommensurate periods. */
std::array<float, 5> breathingMix (float t, float stretch)
{
    constexpr float phi = 1.618034f, root2 = 1.4142135f, root3 = 1.7320508f;
    constexpr std::array<float, 8> period { 45.0f, 60.0f, 35.0f, 18.0f, 22.0f, 15.0f, 7.0f, 9.0f };
    constexpr std::array<float, 8> ratio { phi, root2, root3, phi, root2, root3, phi, root2 };
    std::array<float, 8> s {};
    for (size_t i = 0; i < 8; ++i)
        s[i] = std::sin (kTwoPi * ratio[i] * t / (period[i] * stretch));
    return { 0.5f * s[0] + 0.25f * s[4] + 0.1f * s[6],
             0.4f * s[1] + 0.3f * s[3] + 0.15f * s[7],
             0.35f * s[5] + 0.35f * s[2] + 0.15f * s[6],
             0.3f * s[0] + 0.3f * s[4] + 0.2f * s[7],
             0.25f * s[3] + 0.25f * s[1] + 0.25f * s[6] };
}

/** Where the frames are captured: F frame starts spread over start .. start + span,
        none later than latest. */
struct CaptureRegion
{
    int64_t start, span, latest;
    int F;
};

CaptureRegion captureRegion (const Params& p, int n, int N, int sampleRate)
{
    const int64_t lastStart = (int64_t) n - N;
    const int64_t centre = std::clamp<int64_t> (saturateToInt64 (std::floor ((double) n * p.position)), -(1ll << 40), 1ll << 40);
    const int64_t width = saturateToInt64 (std::floor ((double) p.captureWidth * sampleRate));
    const int64_t half = std::max (std::min (std::max (lastStart, (int64_t) N), width), (int64_t) N) / 2;
    const int64_t start = std::max<int64_t> (0, centre - half);
    const int64_t e = std::min (centre + half, lastStart);
    const int64_t end = e > start ? e : start + N;
    const int64_t latest = std::max<int64_t> (0, lastStart);

    // No more frames than the region has distinct starts to give.
    const int64_t reach = std::max<int64_t> (0, std::min (end, latest) - start);
    const int64_t frameCap = std::max<int64_t> (10, std::min (reach + 1, kMaxCaptureFrames));
    const int F = (int) std::clamp<int64_t> (saturateToInt (std::floor (5.0f * p.captureWidth)), 10, frameCap);
    return { start, end - start, latest, F };
}

/** The captured magnitude spectra, F frames of bins each. */
struct CapturedFrames
{
    int F, bins;
    std::vector<float> magnitudes;

    float* at (int k) noexcept { return magnitudes.data() + (size_t) k * (size_t) bins; }
};

/** The magnitude spectra of the region's frames. A frame that would capture the
        input's fade-in, a pause or a decayed tail captures the nearest sound instead: the
        drone wanders through every frame, and a near-silent one plays as seconds of
        near-silence once the drone is normalised to its peak. Sound is looked for in
        heardFrom when it is given (both channels of a stereo take), else in the input. */
CapturedFrames captureFrames (const float* input, const float* heardFrom, int n, int sampleRate, const CaptureRegion& region,
                              StftFrame& frame)
{
    const int N = frame.size();
    CapturedFrames frames { region.F, frame.numBins(), std::vector<float> ((size_t) region.F * (size_t) frame.numBins()) };
    const HeardWindows heard (heardFrom != nullptr ? heardFrom : input, n, sampleRate, N);
    for (int k = 0; k < frames.F; ++k)
    {
        int64_t pos = region.start + (int64_t) k * region.span / (frames.F - 1);
        pos = heard.nearest (std::max<int64_t> (std::min (pos, region.latest), 0));
        frame.analyse (input, n, pos);
        float* mags = frames.at (k);
        for (int b = 0; b < frames.bins; ++b)
            mags[b] = frame.magnitude (b);
    }
    return frames;
}

/** Each frame a mix of a narrow and a wide Gaussian smoothing of itself across bins. */
void smoothAcrossBins (CapturedFrames& frames, float smoothing)
{
    const int bins = frames.bins;
    const float sigma1 = std::max (0.1f, 15.0f * smoothing);
    const float sigma2 = std::max (0.1f, 50.0f * smoothing);
    const float mix = 0.5f * smoothing;
    std::vector<float> narrow ((size_t) bins), wide ((size_t) bins);
    for (int k = 0; k < frames.F; ++k)
    {
        float* mags = frames.at (k);
        narrow.assign (mags, mags + bins);
        wide.assign (mags, mags + bins);
        if (sigma1 >= 0.5f)
            gaussianAcrossBins (narrow.data(), bins, sigma1);
        if (sigma2 >= 0.5f)
            gaussianAcrossBins (wide.data(), bins, sigma2);
        for (int b = 0; b < bins; ++b)
            mags[b] = mix * wide[(size_t) b] + (1.0f - mix) * narrow[(size_t) b];
    }
}

/** A falling slope across the bins, steeper and lower at the top for a larger tilt. */
void tiltSpectrum (CapturedFrames& frames, float tilt)
{
    const int bins = frames.bins;
    const float lowest = 0.1f - 0.08f * tilt;
    const float exponent = 1.0f + 3.0f * tilt;
    std::vector<float> gain ((size_t) bins);
    for (int b = 0; b < bins; ++b)
        gain[(size_t) b] = std::max (lowest, std::pow (1.0f - (float) b / (float) bins, exponent));
    for (int k = 0; k < frames.F; ++k)
        for (int b = 0; b < bins; ++b)
            frames.at (k)[b] *= gain[(size_t) b];
}

/** Raises every magnitude to floor times the mean level of the frames' average spectrum. */
void raiseSpectralFloor (CapturedFrames& frames, float floor)
{
    const int bins = frames.bins, F = frames.F;
    std::vector<float> average ((size_t) bins, 0.0f);
    for (int k = 0; k < F; ++k)
        for (int b = 0; b < bins; ++b)
            average[(size_t) b] += frames.at (k)[b];
    double sum = 0.0;
    int counted = 0;
    for (auto& v : average)
    {
        v /= (float) F;
        if (v > 0.0f)
        {
            sum += v;
            ++counted;
        }
    }
    const float level = counted > 0 ? (float) (sum / counted) : 0.001f;
    const float minimum = level * floor;
    for (auto& v : frames.magnitudes)
        v = std::max (v, minimum);
}

/** Resynthesis of the drone, hop by hop: each hop's spectrum is two neighbouring
        captured frames mixed at a slowly wandering position, shaped per band by drift,
        gradient noise and breathing, with phases redrawn or evolved. */
class DroneSynth
{
public:
    // Order of draws matters: per-bin noise seeds, the five band offsets, then per hop
    // and bin the jitter draw followed by the phase draw.
    DroneSynth (const Params& params, CapturedFrames& captured, int64_t hopCount, float totalSeconds)
        : p (params),
          frames (captured),
          bins (captured.bins),
          hops (hopCount),
          seconds (totalSeconds),
          own (p.phaseSeed),
          noiseSeed ((size_t) bins),
          wanderSpeed (std::max (0.3f, 1.0f - 0.5f * p.driftSpeed)),
          breatheGain (1.0f + 0.5f * p.breatheDepth),
          breatheStretch (1.0f + 3.0f * p.breatheDepth),
          bandStart { 0, bins / 5, 2 * bins / 5, 3 * bins / 5, 4 * bins / 5, bins },
          drift (p.driftSpeed > 0.01f),
          organic (p.organic > 0.01f),
          jitter (p.magnitudeDrift > 0.05f),
          phase ((size_t) bins, 0.0f),
          phasePosition ((size_t) bins)
    {
        for (auto& z : noiseSeed)
            z = own();
        for (auto& u : bandOffset)
            u = uniformFloat (own, -1.0f, 1.0f);
        for (int k = 0; k < bins; ++k)
            phasePosition[(size_t) k] = 10.0f * (float) k / (float) bins;
    }

    /** Writes hop h's bins, interleaved (re, im), into buf. */
    void hop (int64_t h, float* buf)
    {
        const float t = (float) h / (float) hops * seconds;
        const Mix mix = wander (t);
        const float* magI = frames.at (mix.fi);
        const float* magJ = frames.at (mix.fj);

        const float psi = t / std::max (1.0f, seconds) * kPi * (1.0f + p.driftSpeed);
        const auto breath = breathingMix (t, breatheStretch);
        const bool redraw = h == 0 || p.phaseSmoothing <= 0.01f;

        for (int band = 0; band < 5; ++band)
        {
            const float driftGain = std::max (
                0.2f,
                1.0f + 0.3f * p.driftSpeed * std::sin (kPi * bandOffset[(size_t) band] * 0.5f + psi) * kBandDepth[(size_t) band]);
            const float x = kBandRate[(size_t) band] * t;
            const NoiseLattice octave1 (x), octave2 (2.0f * x), octave3 (4.0f * x);
            const float breathing = 1.0f + p.magnitudeDrift * breatheGain * breath[(size_t) band];

            for (int k = bandStart[(size_t) band]; k < bandStart[(size_t) band + 1]; ++k)
            {
                const uint32_t z = noiseSeed[(size_t) k];
                float m = mix.wi * magI[k] + mix.wj * magJ[k];
                if (drift)
                    m *= driftGain;
                if (organic)
                {
                    const float noise = octave1.at (z) + 0.5f * octave2.at (z + 7919u) + 0.25f * octave3.at (z + 15838u);
                    m *= 1.0f + (noise / 1.75f) * 0.25f * p.organic;
                }
                if (jitter)
                {
                    m *= breathing;
                    m *= 1.0f + p.magnitudeDrift * uniformFloat (own, -0.01f, 0.01f);
                }
                m = std::max (0.0f, m);

                const float ph = nextPhase (k, z, t, redraw);
                float sine, cosine;
                ::sincosf (ph, &sine, &cosine); // one range reduction for both
                buf[2 * k] = m * cosine;
                buf[2 * k + 1] = m * sine;
            }
        }
    }

private:
    /** Two neighbouring captured frames and their weights. */
    struct Mix
    {
        int fi = 0, fj = 1;
        float wi = 1.0f, wj = 0.0f;
    };

    /** Where in the captured frames the hop at time t sits. */
    Mix wander (float t) const
    {
        const int F = frames.F;
        float q = (0.5f * std::sin (0.11296009f * t * wanderSpeed) + 0.3f * std::sin (0.07404806f * t * wanderSpeed)
                   + 0.2f * std::sin (0.14510396f * t * wanderSpeed) + 1.0f)
            * 0.5f * (float) (F - 1);
        Mix mix;
        if (q >= 0.0f)
        {
            q = std::min (q, (float) (F - 1));
            mix.fi = (int) q;
            mix.fj = std::min (mix.fi + 1, F - 1);
            mix.wj = q - (float) mix.fi;
            mix.wi = 1.0f - mix.wj;
        }
        return mix;
    }

    /** Bin k's phase: a fresh draw, or the last one moved along the gradient noise. */
    float nextPhase (int k, uint32_t z, float t, bool redraw)
    {
        float& ph = phase[(size_t) k];
        if (redraw)
            ph = uniformFloat (own, -kPi, kPi);
        else
        {
            const float y = phasePosition[(size_t) k] + 0.02f * t;
            ph += (1.0f - p.phaseSmoothing) * 0.15f * (NoiseLattice (y).at (z) + 0.5f * NoiseLattice (2.0f * y).at (z + 7919u))
                / 1.5f;
            while (ph > kPi)
                ph -= kTwoPi;
            while (ph < -kPi)
                ph += kTwoPi;
        }
        return ph;
    }

    const Params& p;
    CapturedFrames& frames;
    const int bins;
    const int64_t hops;
    const float seconds;
    Rng own;
    std::vector<uint32_t> noiseSeed;
    std::array<float, 5> bandOffset {};
    const float wanderSpeed, breatheGain, breatheStretch;
    const std::array<int, 6> bandStart;
    const bool drift, organic, jitter;
    std::vector<float> phase;
    std::vector<float> phasePosition; // where each bin reads the phase noise
};

/** The overlap-added drone divided by its window weight and normalised to a peak of
        0.85. Only where the frames overlap enough is the weight trusted; the rest is
        silence. */
void normaliseDrone (float* out, const float* weight, int64_t length)
{
    const float maxWeight = peakOf (weight, length);
    for (int64_t i = 0; i < length; ++i)
        out[i] = weight[i] > 0.1f * maxWeight ? out[i] / weight[i] : 0.0f;

    // Finite parameters far outside their ranges can still overflow a magnitude; such
    // samples are silenced before they reach the normalisation.
    const float peak = zeroNonFiniteAndPeak (out, length);
    if (peak > 0.0f)
        for (int64_t i = 0; i < length; ++i)
            out[i] = out[i] / peak * 0.85f;
}
} // namespace

float perlinNoise1D (float x, uint32_t seed) noexcept
{
    return NoiseLattice (x).at (seed);
}

void applyLoudnessFloor (float* samples, int64_t n) noexcept
{
    double energy = 0.0;
    for (int64_t i = 0; i < n; ++i)
        energy += (double) samples[i] * (double) samples[i];
    const double rms = n > 0 ? std::sqrt (energy / (double) n) : 0.0;
    if (rms > 0.001 && rms < 0.05)
    {
        double g = 0.05 / rms;
        if (0.85 * g > 0.92)
            g = 1.0823529;
        const float gain = (float) g;
        for (int64_t i = 0; i < n; ++i)
            samples[i] *= gain;
        std::fprintf (stderr, "[Vantelo:SpectralFreeze] RMS floor: %.4f → %.4f (gain %.2f)\n", rms, g * rms, g);
    }
}

ModuleResult SpectralFreezeModule::process (const float* rawInput, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                                            const ModuleProgressFn& progress)
{
    const Params p = resolve (params, rng);
    report (progress, 0.0f, "spectral_freeze");

    // A negative, NaN or zero duration leaves nothing to synthesise.
    const float duration = std::min (p.duration, kMaxSeconds);
    const int64_t length = std::isfinite (duration) && sampleRate > 0
        ? saturateToInt64 (std::floor ((double) duration * (double) sampleRate))
        : 0;
    const int n = std::max (0, numSamples);
    const int N = chooseFrameSize (duration, n);
    const int bins = N / 2 + 1;
    const int hop = N / 4;
    if (length <= 0 || length + N > INT_MAX)
        return ModuleResult::empty (sampleRate);

    const FiniteInput input (rawInput, n);
    StftFrame frame (N);
    CapturedFrames frames = captureFrames (
        input.data(), params.heardFrom, n, sampleRate, captureRegion (p, n, N, sampleRate), frame);
    report (progress, 0.12f, "spectral_freeze");

    for (int k = 0; k < frames.F; ++k)
        shapeNoiseFloor (frames.at (k), bins);
    report (progress, 0.15f, "spectral_freeze");
    if (p.smoothing > 0.01f)
        smoothAcrossBins (frames, p.smoothing);
    if (p.tilt > 0.0f)
        tiltSpectrum (frames, p.tilt);
    if (p.floor > 0.001f)
        raiseSpectralFloor (frames, p.floor);
    report (progress, 0.2f, "spectral_freeze");

    // Synthesis straight into the result mapping; the extra N samples take the last frame's tail.
    const int64_t hops = length / hop;
    MmapVector out ((int) (length + N)), weight ((int) (length + N));
    if (out.data == nullptr || weight.data == nullptr)
        return ModuleResult::empty (sampleRate);
    DroneSynth synth (p, frames, hops, (float) length / (float) sampleRate);
    for (int64_t h = 0; h < hops; ++h)
    {
        if (cancelRequested (params)) // once a frame
            return ModuleResult::empty (sampleRate);
        synth.hop (h, frame.bins());
        frame.overlapAdd (out.data, weight.data, h * hop, length + N);
        if (h % 200 == 0)
            report (progress, 0.2f + 0.7f * (float) h / (float) hops, "spectral_freeze");
    }
    if (cancelRequested (params))
        return ModuleResult::empty (sampleRate);

    normaliseDrone (out.data, weight.data, length);
    weight.reset();
    applyLoudnessFloor (out.data, length);

    report (progress, 1.0f, "spectral_freeze");
    return out.release ((int) length, sampleRate);
}
} // namespace vantelo
