/*
 * Measures how a recording's energy is spread over frequency and derives a gentle three-band EQ
 * that pulls a result towards its input's balance. A measurement averages windowed FFT power over
 * up to 30 seconds and condenses it into eight bands, three broad levels in dB, a centroid and an
 * upper edge. Two such profiles and a brightness setting give a target, the target gives bounded
 * gains, and the gains drive up to three filters in series on each channel. Nothing is kept
 * between calls, so the caller carries profiles and gains from step to step.
 */
#include "render/spectral_balance.h"

#include "dsp/fft_real.h"
#include "dsp/iir_section.h"
#include "core/stereo_concurrency.h"
#include "dsp/signal_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace vantelo
{
namespace
{
constexpr int kFrame = 32768;
constexpr int kHop = kFrame / 2;
constexpr int kBins = kFrame / 2; // bins 1 .. kBins are analysed
// Half-open bands, octaves from 80 to 5120 Hz. Bands 0 to 2 form low, 3 to 5 mid, 6 and 7 high;
// the groupings in measureSpectralProfile and computeTargetProfile must change together with these
// edges.
constexpr float kBandEdges[9] = { 20.0f, 80.0f, 160.0f, 320.0f, 640.0f, 1280.0f, 2560.0f, 5120.0f, 22050.0f };

float powerToDb (double power)
{
    // The floor keeps log10 off zero: no power reads as -300 dB instead of minus infinity.
    return static_cast<float> (10.0 * std::log10 (std::max (1e-30, power)));
}

double dbToPower (float db)
{
    return std::pow (10.0, static_cast<double> (db) / 10.0);
}

/** The 32768-point Hann window (zero at i = 0) and its power normalisation. */
std::vector<float> hannWindow (double& normalisation)
{
    std::vector<float> w (kFrame);
    double sumSquares = 0.0;
    for (int i = 0; i < kFrame; ++i)
    {
        w[static_cast<size_t> (i)] = 0.5f
            * (1.0f - std::cos (2.0f * juce::MathConstants<float>::pi * static_cast<float> (i) / static_cast<float> (kFrame - 1)));
        sumSquares += static_cast<double> (w[static_cast<size_t> (i)]) * w[static_cast<size_t> (i)];
    }
    // Undoes the power the window takes away: the mean square of a Hann window is about 3/8, so
    // this is about 2.67.
    normalisation = kFrame / sumSquares;
    return w;
}

/** Power per bin 0 .. kBins, averaged over the frames of the analysed region; empty when
    the audio is too short to hold one frame. */
std::vector<double> averagePowerSpectrum (const float* left, const float* right, int numSamples, int sampleRate)
{
    const int64_t maxRegion = int64_t { 30 } * sampleRate;
    // Skips the opening 5 %, at most half a second; from 10 s on it is the half second.
    const int s0 = std::min (numSamples / 20, sampleRate / 2);
    const int64_t region = std::min<int64_t> (numSamples, maxRegion);
    // Guarantees that the first frame, which the loop below runs unconditionally, reads inside the
    // channels. The second test matters only at very low rates, where 30 s hold fewer than kFrame
    // samples.
    if (! (int64_t { s0 } + (kFrame - 1) < numSamples && region > kFrame - 1))
        return {};
    const int64_t end = std::min<int64_t> (s0 + region, numSamples);

    double normalisation = 1.0;
    const std::vector<float> window = hannWindow (normalisation);
    simd::FftReal fft (kFrame);
    float* frame = fft.buffer();
    std::vector<double> sums (kBins + 1, 0.0);
    int frames = 0;
    // Half-overlapping frames, whole ones only. At 48 kHz, a recording of 30.5 s or more gives 86
    // frames.
    for (int64_t start = s0; frames == 0 || start + (kFrame - 1) < end; start += kHop)
    {
        for (int i = 0; i < kFrame; ++i)
        {
            const size_t k = static_cast<size_t> (start + i);
            const float w = window[static_cast<size_t> (i)];
            if (left != nullptr && right != nullptr)
                frame[i] = (left[k] + right[k]) * 0.5f * w;
            else if (left != nullptr)
                frame[i] = left[k] * w;
            else
                frame[i] = right[k] * 0.5f * w;
        }
        // The transform replaces the samples with interleaved real and imaginary parts, so the
        // frame is filled afresh on each pass. Reading bin kBins below needs kFrame + 2 floats in
        // the buffer.
        fft.forwardInPlace();
        for (int k = 0; k <= kBins; ++k)
        {
            const double re = frame[2 * k];
            const double im = frame[2 * k + 1];
            sums[static_cast<size_t> (k)] += re * re + im * im;
        }
        ++frames;
    }
    const double scale = normalisation / (static_cast<double> (frames) * kFrame * kFrame);
    for (double& s : sums)
        s *= scale;
    return sums;
}
} // namespace

const char* tonalClassName (TonalClass tone) noexcept
{
    switch (tone)
    {
        case TonalClass::dark: return "DARK";
        case TonalClass::bright: return "BRIGHT";
        case TonalClass::neutral: break;
    }
    return "NEUTRAL";
}

// Returns the default profile when there is no channel, no valid rate or too little audio for one
// frame; callers get no other sign that nothing was measured.
SpectralProfile measureSpectralProfile (const float* left, const float* right, int numSamples, int sampleRate)
{
    SpectralProfile profile;
    if (sampleRate <= 0 || numSamples < kFrame || (left == nullptr && right == nullptr))
        return profile;
    const std::vector<double> P = averagePowerSpectrum (left, right, numSamples, sampleRate);
    if (P.empty())
        return profile;

    const float binHz = static_cast<float> (sampleRate) / static_cast<float> (kFrame);
    double weighted = 0.0, total = 0.0;
    double bandSum[8] = {};
    int bandBins[8] = {};
    for (int k = 1; k <= kBins; ++k)
    {
        const float f = static_cast<float> (k) * binHz;
        const double p = P[static_cast<size_t> (k)];
        weighted += f * p;
        total += p;
        // Bins under 20 Hz or from 22050 Hz up fall in no band, yet still count in the centroid
        // and the total.
        for (int b = 0; b < 8; ++b)
            if (f >= kBandEdges[b] && f < kBandEdges[b + 1])
            {
                bandSum[b] += p;
                ++bandBins[b];
                break;
            }
    }
    for (int b = 0; b < 8; ++b)
        profile.bands[b] = powerToDb (bandBins[b] > 0 ? bandSum[b] / bandBins[b] : 0.0);

    double p[8];
    for (int b = 0; b < 8; ++b)
        p[b] = dbToPower (profile.bands[b]);
    // Averages power, not decibels: two bands at -20 and -40 dB give about -23 dB, not -30. Each
    // band weighs the same however many bins it holds.
    profile.low = powerToDb ((p[0] + p[1] + p[2]) / 3.0);
    profile.mid = powerToDb ((p[3] + p[4] + p[5]) / 3.0);
    profile.high = powerToDb ((p[6] + p[7]) / 2.0);
    profile.lowMinusMid = profile.low - profile.mid;
    profile.centroidHz = total > 0.0 ? static_cast<float> (weighted / total) : 1000.0f;

    const double peak = *std::max_element (P.begin() + 1, P.end());
    if (peak > 1e-12)
    {
        // The edge is the highest bin whose three-bin mean lies within 50 dB of the strongest bin
        // and at or over -100 dB; averaging three bins keeps a lone weak one from setting it. If
        // none qualifies, hfEdgeHz keeps its default.
        const double threshold = std::max (1e-10, peak * 1e-5);
        for (int k = kBins - 1; k >= 1; --k)
            if ((P[static_cast<size_t> (k - 1)] + P[static_cast<size_t> (k)] + P[static_cast<size_t> (k + 1)]) / 3.0 >= threshold)
            {
                profile.hfEdgeHz = std::min (0.5f * static_cast<float> (sampleRate),
                                             static_cast<float> (k) * static_cast<float> (sampleRate) / static_cast<float> (kFrame));
                break;
            }
    }
    return profile;
}

// Dark depends on level alone: high more than 12 dB under mid. Bright also needs a centroid over
// 2000 Hz, so with mid at -30 dB and high at -40 dB the centroid decides between bright and
// neutral.
TonalClass classifyTone (const SpectralProfile& profile) noexcept
{
    const float t = profile.mid - 12.0f;
    if (profile.centroidHz > 2000.0f && profile.high > t)
        return TonalClass::bright;
    return profile.high >= t ? TonalClass::neutral : TonalClass::dark;
}

SpectralProfile computeTargetProfile (const SpectralProfile& current, const SpectralProfile& input, int brightness) noexcept
{
    const float b = static_cast<float> (brightness) / 100.0f;
    // Brightness shifts the tolerated window of low against mid: -9 to +9 dB around the input at
    // 0, -12 to +6 dB at 100.
    const float up = std::clamp (9.0f - 3.0f * b, 6.0f, 12.0f);
    const float down = std::clamp (9.0f + 3.0f * b, 6.0f, 12.0f);
    const float d = current.lowMinusMid - input.lowMinusMid;
    float ratio = current.lowMinusMid; // inside the window nothing is corrected
    // Corrects only to the window's edge. With brightness 0, an input ratio of 3 dB and a current
    // one of 15 dB, the ratio becomes 12 dB, a 3 dB cut in low.
    if (d > up)
        ratio = input.lowMinusMid + up;
    else if (d < -down)
        ratio = input.lowMinusMid - down;

    SpectralProfile target;
    target.low = current.mid + ratio;
    target.mid = current.mid;
    // At brightness 0 or below the target never exceeds the current high level; at any setting it
    // stays within 3 dB over the input's.
    target.high = std::min (input.high + 3.0f, current.high + 6.0f * b);
    target.lowMinusMid = target.low - target.mid;
    for (int k = 0; k < 8; ++k)
        target.bands[k] = k < 3 ? target.low : (k < 6 ? target.mid : target.high);
    target.centroidHz = current.centroidHz;
    target.hfEdgeHz = 0.0f;
    return target;
}

// Turns level differences into gains. Since computeTargetProfile copies the current mid into its
// target, mid gets 0 dB from such a target.
ToneEqGains computeToneEqGains (const SpectralProfile& current, const SpectralProfile& target, bool hfGate, int brightness) noexcept
{
    const auto bounded = [] (float difference, float lo, float hi) {
        // Differences under 1 dB are ignored and larger ones clamped: for low, 0.9 dB gives 0, 3
        // dB gives 1.5 and -8 dB gives -6.
        return std::abs (difference) < 1.0f ? 0.0f : std::clamp (difference, lo, hi);
    };
    ToneEqGains gains;
    gains.low = bounded (target.low - current.low, -6.0f, 1.5f);
    gains.mid = bounded (target.mid - current.mid, -2.0f, 3.0f);
    if (hfGate)
    {
        // The sign of brightness does not matter here: the bound is 2 dB at 0 and 6 dB at either
        // 100 or -100.
        const float limit = std::abs (static_cast<float> (brightness) / 100.0f) * 4.0f + 2.0f;
        gains.high = bounded (target.high - current.high, -limit, limit);
    }
    return gains;
}

// Zeroes the gain of a band whose filter cannot be designed at this rate, so applyMasterToneEQ
// drops that band instead of building it.
ToneEqGains designableToneEqGains (const ToneEqGains& gains, int sampleRate) noexcept
{
    ToneEqGains g = gains;
    if (! designableBelowNyquist (150.0f, sampleRate))
        g.low = 0.0f;
    if (! designableBelowNyquist (800.0f, sampleRate))
        g.mid = 0.0f;
    if (! designableBelowNyquist (5000.0f, sampleRate))
        g.high = 0.0f;
    return g;
}

void applyMasterToneEQ (juce::AudioBuffer<float>& buffer, int sampleRate, const ToneEqGains& requested, CancelFlag cancel)
{
    constexpr float minGain = 0.05f;
    const ToneEqGains gains = designableToneEqGains (requested, sampleRate);
    // Uses the same threshold as the loop that fills active, so past this return at least one
    // filter exists.
    const bool any = std::abs (gains.low) > minGain || std::abs (gains.mid) > minGain || std::abs (gains.high) > minGain;
    if (! any || buffer.getNumSamples() <= 3 || buffer.getNumChannels() < 1)
        return;

    struct Band
    {
        float gainDb;
        float freqHz;
        Biquad<float> (*make) (double, float, float, float);
    };
    const Band bands[3] = { { gains.low, 150.0f, &iir::lowShelf<float> },
                            { gains.mid, 800.0f, &iir::peak<float> },
                            { gains.high, 5000.0f, &iir::highShelf<float> } };

    std::vector<Biquad<float>> active;
    // Keeps the order low, mid, high while leaving out idle bands. The designs take a linear
    // amplitude factor, so 6 dB becomes about 2.
    for (const Band& band : bands)
        if (std::abs (band.gainDb) > minGain)
            active.push_back (band.make (sampleRate, band.freqHz, 0.707f, std::pow (10.0f, band.gainDb / 20.0f)));

    const int n = buffer.getNumSamples();
    // May run for both channels at once: active is only read, and the filter states are local to
    // each call.
    const auto filterChannel = [&active, n, cancel] (float* x) {
        if (x == nullptr || active.empty())
            return;
        // Every sample passes low shelf, peak and high shelf in turn, fresh states per channel.
        IirSection<float> f0 (active[0]);
        // The clamped index keeps the lookup in range with fewer than three filters; the spare
        // copies are then never run.
        IirSection<float> f1 (active[std::min<size_t> (1, active.size() - 1)]);
        IirSection<float> f2 (active[std::min<size_t> (2, active.size() - 1)]);
        switch (active.size())
        {
            case 1:
                for (int i = 0; i < n && ! cancelRequestedAt (i, cancel); ++i)
                    x[i] = f0.process (x[i]);
                break;
            case 2:
                for (int i = 0; i < n && ! cancelRequestedAt (i, cancel); ++i)
                    x[i] = f1.process (f0.process (x[i]));
                break;
            default:
                for (int i = 0; i < n && ! cancelRequestedAt (i, cancel); ++i)
                    x[i] = f2.process (f1.process (f0.process (x[i])));
                break;
        }
    };
    // The channels never meet: both are filtered at the same time.
    forBothChannels (
        buffer.getWritePointer (0), buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr, n, filterChannel);
    // A cancel leaves the samples part-filtered, so the gains are not logged as applied.
    if (cancelRequested (cancel))
        return;
    std::fprintf (stderr,
                  "[Vantelo:MasterEQ] low=%+.2f dB @150Hz, mid=%+.2f dB @800Hz, high=%+.2f dB @5kHz\n",
                  static_cast<double> (gains.low),
                  static_cast<double> (gains.mid),
                  static_cast<double> (gains.high));
}
} // namespace vantelo
