// Each module against a plain, stage-by-stage rendering of its processing written with
// JUCE's own IIR::Filter: one buffer per stage, every filter run over a whole buffer
// before the next stage starts. The modules fuse stages into one pass and share
// coefficient sets; these tests pin down that the fused form gives the same samples.

#include "modules/filters/bitcrush.h"
#include "modules/filters/compressor.h"
#include "modules/filters/eq_parametric.h"
#include "modules/filters/highpass.h"
#include "modules/filters/lowpass.h"
#include "modules/filters/tape_saturation.h"

#include "engine/modules/filters/filters_test_support.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace vantelo;
using namespace filtertest;

namespace
{
using Coefficients = juce::dsp::IIR::Coefficients<float>;

/** Runs a fresh filter with the given design over x in place. */
void filterInPlace (std::vector<float>& x, Coefficients::Ptr design)
{
    // Every call builds a filter with zeroed state, so calling this twice with one design cascades
    // two independent stages; the second one reads the finished output of the first.
    juce::dsp::IIR::Filter<float> filter (design);
    filter.reset();
    for (auto& v : x)
        v = filter.processSample (v);
}

void guardPeak (std::vector<float>& x, float threshold, float target)
{
    // The scale is applied only if the peak lies strictly above threshold, so silence never leads
    // to a division by zero. With threshold 0.95 and target 0.92, a peak of 1.84 halves every
    // sample, while a peak of 0.95 changes nothing.
    float peak = 0.0f;
    for (float v : x)
        peak = std::max (peak, std::fabs (v));
    if (peak > threshold)
        for (auto& v : x)
            v *= target / peak;
}

/** A test signal with content in every band: a bass tone, a mid tone, a high tone and
    a loud burst in the middle. */
std::vector<float> testSignal (int n, int sr)
{
    // The tones add up to at most 0.6, so the burst can reach 1.5 and the rest stays within 0.24.
    // The jump up and down exercises attack, release and the peak guards.
    const auto a = sine (n, sr, 110.0, 0.3f);
    const auto b = sine (n, sr, 1234.0, 0.2f);
    const auto c = sine (n, sr, 5100.0, 0.1f);
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (a[(size_t) i] + b[(size_t) i] + c[(size_t) i]) * (i > n / 3 && i < n / 2 ? 2.5f : 0.4f);
    return x;
}

/** Runs the module with the given stored values on the given generator. */
std::vector<float> runWith (ModuleBase& module, const std::vector<float>& in, int sr, ModuleParams params, Rng& rng)
{
    return runModule (module, in, sr, params, rng).samples;
}

//==============================================================================
std::vector<float> compressBandReference (std::vector<float> x, int sr, float t, float ratio, float attackMs, float releaseMs,
                                          float knee)
{
    const auto n = (int64_t) x.size();
    // Turns the times into per-sample decay factors: 5 ms at 44.1 kHz is 220.5 samples, which
    // gives exp(-1/220.5), about 0.9955. A larger factor means a slower envelope.
    const float a = std::exp (-1.0f / (attackMs * (float) sr / 1000.0f));
    const float r = std::exp (-1.0f / (releaseMs * (float) sr / 1000.0f));
    std::vector<float> e ((size_t) n), h ((size_t) n), g ((size_t) n);
    for (int64_t i = 0; i < n; ++i)
        e[(size_t) i] = std::fabs (x[(size_t) i]);

    const int64_t hold = std::min<int64_t> ((int64_t) ((float) sr * 0.003f), n);
    if (hold > 1)
    {
        float held = 0.0f;
        // Scanning backwards lets a peak spread to earlier samples. A block start takes the peak
        // of its own block only; the samples before it go on from that value, so each sees to the
        // end of the following block. With hold = 132, sample 131 sees up to sample 263, while
        // sample 0 sees only 0 to 131.
        for (int64_t i = n - 1; i >= 0; --i)
        {
            if (i % hold == 0 || i == n - 1)
                held = *std::max_element (e.begin() + i, e.begin() + std::min (i + hold, n));
            else
                held = std::max (held, e[(size_t) i]);
            h[(size_t) i] = held;
        }
    }
    else
        h = e;

    float env = 0.0f;
    for (int64_t i = 0; i < n; ++i)
    {
        const float hi = h[(size_t) i];
        env = hi > env ? env * a + hi * (1.0f - a) : env * r + hi * (1.0f - r);
        const float level = env > 1e-10f ? 20.0f * std::log10 (env) : -200.0f;
        const float lo = t - knee / 2.0f, top = t + knee / 2.0f;
        float change = 0.0f;
        // A zero knee must skip the quadratic branch, which divides by it. Both branches meet at
        // the upper edge: with t = -24, ratio 4 and knee 6, a level of -21 dB gives 36 * 0.75 / 12
        // = 2.25 dB of reduction, as does the straight line with 3 * 0.75.
        if (knee > 0.0f)
        {
            if (level > top)
                change = -((level - t) - (level - t) / ratio);
            else if (level >= lo)
                change = -(level - lo) * (level - lo) * (1.0f - 1.0f / ratio) / (2.0f * knee);
        }
        else if (level > top && level >= lo)
            change = -((level - t) - (level - t) / ratio);
        g[(size_t) i] = std::pow (10.0f, change / 20.0f);
    }

    // The forward average over the values inside the window, summed directly.
    const int64_t w = (int64_t) ((float) sr * 0.002f);
    std::vector<float> smoothed = g;
    if (w > 1 && w < n)
        for (int64_t i = 0; i < n; ++i)
        {
            // Each sum restarts from zero in double, and the divisor is the number of values
            // really summed, so the last sample averages only itself rather than sagging towards
            // zero.
            double sum = 0.0;
            const int64_t end = std::min (i + w, n);
            for (int64_t j = i; j < end; ++j)
                sum += g[(size_t) j];
            smoothed[(size_t) i] = (float) (sum / (double) (end - i));
        }

    for (int64_t i = 0; i < n; ++i)
        x[(size_t) i] *= smoothed[(size_t) i];
    return x;
}

std::vector<float> compressorReference (const std::vector<float>& in, int sr, float t, float ratio, float attack, float release,
                                        float makeupDb, float knee)
{
    auto low = in, mid = in, high = in;
    // The same second-order design run twice gives a fourth-order slope that is 6 dB down at the
    // corner, so two neighbouring bands meet there at half amplitude each.
    filterInPlace (low, Coefficients::makeLowPass (sr, 200.0f));
    filterInPlace (low, Coefficients::makeLowPass (sr, 200.0f));
    filterInPlace (high, Coefficients::makeHighPass (sr, 3000.0f));
    filterInPlace (high, Coefficients::makeHighPass (sr, 3000.0f));
    filterInPlace (mid, Coefficients::makeHighPass (sr, 200.0f));
    filterInPlace (mid, Coefficients::makeHighPass (sr, 200.0f));
    filterInPlace (mid, Coefficients::makeLowPass (sr, 3000.0f));
    filterInPlace (mid, Coefficients::makeLowPass (sr, 3000.0f));

    // Each band shifts the common settings. With t = -24, ratio 4, attack 5 and release 80, the
    // low band gets -27, 3.2, 7.5 and 96, the high band -22, 2.8, 3.5 and 64.
    low = compressBandReference (low, sr, t - 3.0f, 0.8f * ratio, 1.5f * attack, 1.2f * release, knee);
    mid = compressBandReference (mid, sr, t, ratio, attack, release, knee);
    high = compressBandReference (high, sr, t + 2.0f, 0.7f * ratio, 0.7f * attack, 0.8f * release, knee);

    const float m = std::pow (10.0f, makeupDb / 20.0f);
    std::vector<float> out (in.size());
    for (size_t i = 0; i < in.size(); ++i)
        out[i] = (mid[i] + low[i] + high[i]) * 0.707f * m;
    guardPeak (out, 0.95f, 0.92f);
    return out;
}

//==============================================================================
struct TapeSettings
{
    // The cases fill these by position, so the order matters. Speed is rounded to a step number,
    // and wet is used without limiting.
    float drive, warmth, speed, wow, flutter, hiss, wet;
};

std::vector<float> tapeReference (const std::vector<float>& in, int sr, const TapeSettings& p, Rng& rng)
{
    const auto n = in.size();
    const size_t last = n - 1;
    // A is the small-signal drive, and c takes back a little of it. A drive of 0.5 gives A = 3, c
    // about 0.952, L = 1.7 and q = 0.05.
    const float A = 1.0f + 4.0f * p.drive;
    const float c = 1.0f / (1.0f + 0.1f * p.drive);
    const float L = 1.0f + 0.35f * (A - 1.0f);
    const float q = 0.1f * p.drive;
    const int s = (int) std::round (p.speed);

    auto B = in;
    filterInPlace (B, Coefficients::makeLowPass (sr, 500.0f));

    std::vector<float> U (2 * n, 0.0f), V (2 * n, 0.0f);
    // Doubles the rate by placing a zero after each sample. The factor 2 makes up for the halved
    // average level, and the low-pass cascade then fills in the gaps.
    for (size_t i = 0; i < n; ++i)
    {
        U[2 * i] = 2.0f * in[i];
        V[2 * i] = 2.0f * B[i];
    }
    const auto f = (float) (0.45 * sr);
    // The two Q values form a fourth-order Butterworth low-pass. Its corner at 0.45 of the
    // original rate lies below the original Nyquist limit, so it attenuates images after
    // upsampling and, in its last use, harmonics that would fold back when every second sample is
    // dropped.
    auto cascade = [&] (std::vector<float>& x) {
        filterInPlace (x, Coefficients::makeLowPass (2.0 * sr, f, 0.5412f));
        filterInPlace (x, Coefficients::makeLowPass (2.0 * sr, f, 1.3066f));
    };
    cascade (U);
    // The low part gets the same cascade as the full signal to keep both aligned in time;
    // otherwise U - V would not be the remaining highs.
    cascade (V);
    for (size_t k = 0; k < 2 * n; ++k)
    {
        // Highs get the hard drive plus a squared term, which makes the curve asymmetric and adds
        // even harmonics; lows go through a gentler tanh. For small values tanh(V * L) * (A * c /
        // L) is about V * A * c, the same gain as the highs, so quiet material keeps its balance.
        const float h = (U[k] - V[k]) * A;
        const float y = h + q * h * h;
        U[k] = std::tanh (y) * c + std::tanh (V[k] * L) * (A * c / L);
    }
    cascade (U);

    std::vector<float> work (n);
    for (size_t i = 0; i < n; ++i)
        work[i] = U[2 * i];

    const float R = 1.0f - 125.66371f / (float) sr;
    float xPrev = 0.0f, yPrev = 0.0f;
    for (auto& v : work)
    {
        // A constant input cancels in v - xPrev, and what remains in yPrev decays by R per sample.
        // This takes out the offset that the squared term creates.
        const float y = v - xPrev + R * yPrev;
        xPrev = v;
        yPrev = y;
        v = y;
    }

    // Steps 0, 1 and 2 give 15000, 11000 and 7000 Hz. At 8 kHz the other bound, 3600 Hz, wins.
    filterInPlace (work, Coefficients::makeLowPass (sr, std::min (0.45f * (float) sr, 15000.0f - 4000.0f * (float) s)));

    if (p.warmth > 0.1f)
    {
        auto lp = work;
        filterInPlace (lp, Coefficients::makeLowPass (sr, 250.0f));
        for (size_t i = 0; i < n; ++i)
            work[i] = work[i] + lp[i] * p.warmth * 0.3f;
    }

    if (p.wow > 0.0001f || p.flutter > 0.0001f)
    {
        // Both rates are drawn even if one depth is zero, wow first. Skipping or swapping a draw
        // would shift all later random values, including the hiss.
        const float wowRate = 0.5f + (2.0f - 0.5f) * uniformFloat (rng);
        const float flutterRate = 4.0f + (12.0f - 4.0f) * uniformFloat (rng);
        NormalSource normal;
        std::vector<double> D (n);
        double wowPhase = 0.0, flutterPhase = 0.0, previous = 0.0;
        float S = 0.0f;
        for (size_t i = 0; i < n; ++i)
        {
            // A random walk with a slight pull back to zero, so the speed drifts without running
            // away. The normal source is called for each sample even with a wow of 0, where S
            // stays 0.
            S = 0.999f * (S + normal.next (rng) * (0.05f * p.wow));
            const float speed = 1.0f + p.wow * (float) std::sin (wowPhase) + S + p.flutter * (float) std::sin (flutterPhase);
            D[i] = previous + (double) speed / sr;
            previous = D[i];
            wowPhase += (double) wowRate * 6.2831855f / sr;
            flutterPhase += (double) flutterRate * 6.2831855f / sr;
        }
        if (D[last] > 0.0)
        {
            // Scales the read positions so that the last one lands on the last sample: the speed
            // may vary, but the length is kept.
            const double scale = (double) last / D[last];
            for (auto& d : D)
                d *= scale;
        }

        std::vector<float> read (n);
        for (size_t i = 0; i < n; ++i)
        {
            const auto k = (int64_t) D[i];
            const auto t = (float) (D[i] - (double) k);
            auto at = [&] (int64_t idx) { return work[(size_t) std::min<int64_t> (idx, (int64_t) last)]; };
            const float p0 = at (std::max<int64_t> (k - 1, 0));
            const int64_t j = std::max<int64_t> (std::min<int64_t> (k, (int64_t) last), 0);
            const float p1 = at (j), p2 = at (j + 1), p3 = at (j + 2);
            const float t2 = t * t, t3 = t2 * t;
            // Catmull-Rom interpolation through four neighbours: t = 0 returns p1 and t = 1
            // returns p2, so successive segments join without a step. Near the ends the indices
            // are held at the first and last sample.
            read[i] = 0.5f
                * (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2
                   + (3.0f * p1 - p0 - 3.0f * p2 + p3) * t3);
        }
        work = read;
    }

    if (p.hiss > 0.001f)
    {
        // Pink noise from twelve rows that change at different rates. Their twelve starting values
        // are drawn before the first sample and kept as a running sum.
        float rows[12], sum = 0.0f;
        for (auto& row : rows)
        {
            row = -1.0f + 2.0f * uniformFloat (rng);
            sum += row;
        }
        std::vector<float> noiseBuffer (n);
        for (size_t i = 0; i < n; ++i)
        {
            // The row is the count of trailing zero bits of i, at most 11: samples 1, 2, 3, 4
            // renew rows 0, 1, 0, 2. Row 0 thus changes every second sample and higher rows ever
            // more rarely. Sample 0 renews row 11.
            int r = 11;
            if (i != 0)
            {
                r = 0;
                while (((i >> r) & 1u) == 0 && r < 11)
                    ++r;
            }
            sum -= rows[r];
            rows[r] = -1.0f + 2.0f * uniformFloat (rng);
            sum += rows[r];
            const float white = -1.0f + 2.0f * uniformFloat (rng);
            noiseBuffer[i] = (sum + white) / 13.0f;
        }
        filterInPlace (noiseBuffer, Coefficients::makeHighPass (sr, 800.0f));
        filterInPlace (noiseBuffer, Coefficients::makeLowPass (sr, std::min (14000.0f, 0.45f * (float) sr)));
        for (size_t i = 0; i < n; ++i)
            work[i] += noiseBuffer[i] * p.hiss;
    }

    std::vector<float> out (n);
    for (size_t i = 0; i < n; ++i)
        out[i] = work[i] * p.wet + in[i] * (1.0f - p.wet);
    guardPeak (out, 0.98f, 0.95f);
    return out;
}

//==============================================================================
std::vector<float> bitcrushReference (const std::vector<float>& in, int sr, float bits, float holdValue, float wet, float analog,
                                      float dither, Rng& rng)
{
    const float srf = (float) sr;
    const int B = (int) std::round (bits);
    const int H = (int) std::round (holdValue);
    const float L = std::pow (2.0f, (float) B);
    auto w = in;
    if (H > 1)
        if (const float f1 = std::min (0.475f * srf, srf / (2.0f * (float) H)); f1 > 20.0f)
        {
            // Two stages sharing one coefficient set, each with its own state.
            const auto design = Coefficients::makeLowPass (sr, f1, 0.707f);
            juce::dsp::IIR::Filter<float> one (design), two (design);
            for (auto& v : w)
                v = two.processSample (one.processSample (v));
        }
    if (dither > 0.01f)
    {
        const float d = dither / L;
        for (auto& v : w)
        {
            // Two named draws fix their order, which C++ leaves open between operands of one
            // expression. Their sum has a triangular spread within 2d on either side of zero.
            const float u1 = uniformFloat (rng);
            const float u2 = uniformFloat (rng);
            v = (u1 * 2.0f * d - d) + (u2 * 2.0f * d - d) + v;
        }
    }
    // With 8 bits L is 256, so the grid step is 1/256: 0.3 becomes round(76.8) / 256 = 77/256,
    // about 0.3008.
    for (auto& v : w)
        v = std::round (L * v) / L;
    if (H > 1)
    {
        // In-place reading works because each source index is a block start, which maps to itself.
        // With H = 3, samples 3, 4 and 5 take the value at 3.
        for (size_t i = 0; i < w.size(); ++i)
            w[i] = w[i - i % (size_t) H];
        // With H = 3 at 44.1 kHz the held rate has its Nyquist limit at 7350 Hz; the filter before
        // the hold uses that, this one 0.8 of it, 5880 Hz.
        if (const float f2 = std::min (0.475f * srf, (srf / (2.0f * (float) H)) * 0.8f); f2 > 20.0f)
            filterInPlace (w, Coefficients::makeLowPass (sr, f2, 0.707f));
    }
    if (analog > 0.1f)
        if (const float f3 = std::min (0.5f * srf * 0.95f, 8000.0f - 5000.0f * analog); f3 > 20.0f)
            filterInPlace (w, Coefficients::makeLowPass (sr, f3));
    std::vector<float> out (in.size());
    for (size_t i = 0; i < in.size(); ++i)
        out[i] = wet * w[i] + (1.0f - wet) * in[i];
    guardPeak (out, 0.95f, 0.95f);
    return out;
}

//==============================================================================
struct SweepSettings
{
    bool lowPass;
    float cutoff, resonance, order, depth, rate, shape;
};

std::vector<float> resonantReference (const std::vector<float>& in, int sr, const SweepSettings& p)
{
    const int n = (int) in.size();
    const float q = std::clamp (p.resonance, 0.1f, 5.0f);
    const int order = (int) std::round (p.order);
    // Only a low-pass of order 4 or more is cascaded: order 4 gives two stages, order 6 three. The
    // high-pass uses one stage whatever its order.
    const int stages = p.lowPass && order > 3 ? order / 2 : 1;
    const float upper = 0.5f * (float) sr * (p.lowPass ? 0.95f : 0.8f);
    const float lower = p.lowPass ? 50.0f : 20.0f;
    auto design = [&] (float f) {
        return p.lowPass ? Coefficients::makeLowPass (sr, f, q) : Coefficients::makeHighPass (sr, f, q);
    };

    const auto lfo = generateLFO (n, sr, p.rate, (LFOShape) std::clamp ((int) std::round (p.shape), 0, 3), 0.0f, 0);
    const int block = std::max (1, (int) ((float) sr * 0.05f));
    std::vector<Coefficients::Ptr> sets;
    std::vector<juce::dsp::IIR::Filter<float>> filters;
    for (int k = 0; k < stages; ++k)
    {
        sets.push_back (new Coefficients());
        filters.emplace_back (sets.back());
    }
    std::vector<float> out ((size_t) n);
    for (int s = 0; s < n; s += block)
    {
        const int e = std::min (s + block, n);
        float sum = 0.0f;
        for (int i = s; i < e; ++i)
            sum += lfo[(size_t) i];
        const float mean = sum / (float) (e - s);
        // An LFO mean of 0.5 leaves the cutoff as set. With cutoff 1500 and depth 0.6, means of 0
        // and 1 give 600 and 2400 Hz.
        float f = (p.depth * (mean - 0.5f) * 2.0f + 1.0f) * p.cutoff;
        f = std::max (std::min (f, upper), lower);
        const auto fresh = design (f);
        // Overwrites the coefficients in place, so each filter keeps its state across the block
        // boundary; new filters would restart from silence every 50 ms.
        for (auto& set : sets)
            *set = *fresh;
        for (int i = s; i < e; ++i)
        {
            float x = in[(size_t) i];
            for (auto& filter : filters)
                x = filter.processSample (x);
            out[(size_t) i] = x;
        }
    }
    guardPeak (out, 0.95f, 0.95f);
    return out;
}
} // namespace

TEST (FilterReference, CompressorMatchesTheBandByBandRendering)
{
    struct Case
    {
        int sr;
        float t, ratio, attack, release, makeup, knee;
    };
    for (const auto c : { Case { 44100, -24.0f, 4.0f, 5.0f, 80.0f, 3.0f, 6.0f },
                          Case { 8000, -12.0f, 2.5f, 40.0f, 300.0f, 0.0f, 0.0f },
                          Case { 48000, -30.0f, 6.0f, 100.0f, 50.0f, 6.0f, 2.0f } })
    {
        const auto in = testSignal (c.sr / 4, c.sr);
        CompressorModule module;
        Rng rng (1);
        const auto out = runWith (module,
                                  in,
                                  c.sr,
                                  paramsWith ({ { "threshold_db", c.t },
                                                { "ratio", c.ratio },
                                                { "attack_ms", c.attack },
                                                { "release_ms", c.release },
                                                { "makeup_gain_db", c.makeup },
                                                { "knee_db", c.knee } }),
                                  rng);
        const auto expected = compressorReference (in, c.sr, c.t, c.ratio, c.attack, c.release, c.makeup, c.knee);
        ASSERT_EQ (out.size(), expected.size());
        // The module smooths the gain with a running float sum, which drifts by a few ulps
        // over a channel; the rendering sums each window afresh.
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR (out[i], expected[i], 2e-5f) << c.sr << " Hz, sample " << i;
    }
}

TEST (FilterReference, TapeSaturationMatchesTheStageByStageRendering)
{
    // Saturation and tone alone, then with warmth, wow, flutter and hiss (and their draws).
    struct Case
    {
        int sr;
        TapeSettings p;
    };
    for (const auto c : { Case { 44100, { 0.5f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f } },
                          Case { 44100, { 0.7f, 0.6f, 0.0f, 0.002f, 0.0007f, 0.02f, 0.8f } },
                          Case { 8000, { 0.3f, 0.4f, 2.0f, 0.001f, 0.0f, 0.01f, 0.6f } },
                          Case { 96000, { 0.6f, 0.5f, 1.4f, 0.0f, 0.0005f, 0.005f, 0.95f } },
                          // A stored share beyond 1 is used as stored.
                          Case { 44100, { 0.4f, 0.5f, 1.0f, 0.0f, 0.0f, 0.0f, 1.25f } } })
    {
        const auto in = testSignal (c.sr / 5, c.sr);
        TapeSaturationModule module;
        // Two generators with the same seed: one drives the module, the other the rendering.
        // Comparing their next values afterwards shows an extra or missing draw even where the
        // samples are alike.
        Rng rng (7), twin (7);
        const auto out = runWith (module,
                                  in,
                                  c.sr,
                                  paramsWith ({ { "drive", c.p.drive },
                                                { "warmth", c.p.warmth },
                                                { "tape_speed", c.p.speed },
                                                { "wow_depth", c.p.wow },
                                                { "flutter_depth", c.p.flutter },
                                                { "hiss_amount", c.p.hiss },
                                                { "wet", c.p.wet } }),
                                  rng);
        EXPECT_EQ (out, tapeReference (in, c.sr, c.p, twin)) << c.sr << " Hz, drive " << c.p.drive;
        EXPECT_EQ (rng(), twin()) << "the same draws in the same order";
    }
}

TEST (FilterReference, BitcrushMatchesTheStageByStageRendering)
{
    struct Case
    {
        int sr;
        float bits, hold, wet, analog, dither;
    };
    // A hold of 1 skips the hold and both its filters, and a dither of 0 draws nothing, so both
    // generators then stay at their starting state.
    for (const auto c : { Case { 44100, 8.0f, 3.0f, 0.5f, 0.6f, 0.3f },
                          Case { 8000, 12.0f, 4.0f, 0.7f, 0.95f, 0.0f },
                          Case { 48000, 6.0f, 1.0f, 0.2f, 0.05f, 0.5f },
                          Case { 192000, 16.0f, 2.0f, 1.0f, 0.3f, 0.02f },
                          Case { 44100, 10.0f, 2.0f, 1.3f, 0.5f, 0.0f } })
    {
        const auto in = testSignal (c.sr / 10, c.sr);
        BitcrushModule module;
        Rng rng (9), twin (9);
        const auto out = runWith (module,
                                  in,
                                  c.sr,
                                  paramsWith ({ { "bits", c.bits },
                                                { "sample_hold", c.hold },
                                                { "wet", c.wet },
                                                { "analog_filter", c.analog },
                                                { "dither", c.dither } }),
                                  rng);
        EXPECT_EQ (out, bitcrushReference (in, c.sr, c.bits, c.hold, c.wet, c.analog, c.dither, twin)) << c.sr << " Hz";
        EXPECT_EQ (rng(), twin());
    }
}

TEST (FilterReference, SweptFiltersMatchPerBlockRedesignsOfSharedStages)
{
    struct Case
    {
        int sr;
        SweepSettings p;
    };
    // The four cases run through shapes 0 to 3, and the two low-pass orders give two and three
    // stages.
    for (const auto c : { Case { 8000, { true, 1500.0f, 1.2f, 4.0f, 0.6f, 0.3f, 0.0f } },
                          Case { 44100, { true, 800.0f, 0.7f, 6.0f, 0.9f, 1.5f, 1.0f } },
                          Case { 48000, { false, 2000.0f, 1.8f, 2.0f, 0.8f, 0.9f, 2.0f } },
                          Case { 8000, { false, 3000.0f, 0.5f, 2.0f, 0.5f, 0.2f, 3.0f } } })
    {
        const auto in = testSignal (c.sr / 2, c.sr);
        LowpassModule lp;
        HighpassModule hp;
        // The cast gives both operands a common base type; without it the conditional operator has
        // no type to convert the two modules to.
        ModuleBase& module = c.p.lowPass ? static_cast<ModuleBase&> (lp) : hp;
        auto p = paramsWith ({ { "cutoff", c.p.cutoff },
                               { "resonance", c.p.resonance },
                               { "order", c.p.order },
                               { "lfo_enabled", 1.0f },
                               { "lfo_rate", c.p.rate },
                               { "lfo_depth", c.p.depth },
                               { "lfo_shape", c.p.shape } });
        Rng rng (1);
        const auto run = runModule (module, in, c.sr, p, rng);
        EXPECT_EQ (run.samples, resonantReference (in, c.sr, c.p)) << module.name() << " at " << c.sr << " Hz";
        const std::string stage = c.p.lowPass ? "Lowpass" : "Highpass";
        EXPECT_EQ (run.progress.front().text, stage + ": filtering");
        EXPECT_EQ (run.progress.back().text, stage + ": complete");
    }
}

TEST (FilterReference, EqualiserRunsItsActiveBandsInSeries)
{
    const int sr = 44100;
    const auto in = testSignal (sr / 4, sr);
    EqParametricModule module;
    Rng rng (1);
    const auto out = runWith (module,
                              in,
                              sr,
                              paramsWith ({ { "low_gain_db", 4.0f },
                                            { "low_freq", 120.0f },
                                            { "mid1_gain_db", -6.0f },
                                            { "mid1_freq", 900.0f },
                                            { "mid1_q", 2.0f },
                                            { "mid2_gain_db", 0.5f },
                                            { "mid2_freq", 3000.0f },
                                            { "mid2_q", 1.0f },
                                            { "high_gain_db", 5.0f },
                                            { "high_freq", 8000.0f } }),
                              rng);
    // Only three filters are expected: mid2 at exactly 0.5 dB counts as off. The comparison is
    // exact, so the order low, mid1, high matters for rounding.
    auto expected = in;
    filterInPlace (expected, Coefficients::makeLowShelf (sr, 120.0f, 0.707f, std::pow (10.0f, 4.0f / 20.0f)));
    filterInPlace (expected, Coefficients::makePeakFilter (sr, 900.0f, 2.0f, std::pow (10.0f, -6.0f / 20.0f)));
    filterInPlace (expected, Coefficients::makeHighShelf (sr, 8000.0f, 0.707f, std::pow (10.0f, 5.0f / 20.0f)));
    guardPeak (expected, 0.95f, 0.95f);
    EXPECT_EQ (out, expected);
}
