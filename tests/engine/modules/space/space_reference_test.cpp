// The space modules against plain, one-step-at-a-time versions written straight from
// their descriptions: every length, constant, order of operations and guard threshold
// must agree bit for bit, however the modules arrange the work for speed.

#include "modules/space/dattorro_plate.h"
#include "modules/space/delay.h"
#include "core/module_registry.h"
#include "modules/space/reverb.h"
#include "modules/space/shimmer_reverb.h"
#include "engine/modules/space/space_test_support.h"
#include "modules/space/stereo_width.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

using namespace vantelo;
using namespace spacetest;

namespace
{
//==============================================================================
// The plate, sample by sample.

struct PlainBuffer
{
    // A ring buffer: w is the slot written next, which also holds the oldest value until then. g
    // is the all-pass coefficient, and base is a diffuser's delay without its spare modulation
    // slots.
    std::vector<float> b;
    int w = 0;
    int len = 1;
    float g = 0.5f;
    int base = 0;

    // Raises a length of zero or less to one slot, which keeps the modulo in at valid, and clears
    // what an earlier init left behind.
    void make (int length, float coefficient = 0.5f)
    {
        len = length <= 0 ? 1 : length;
        b.assign ((size_t) len, 0.0f);
        w = 0;
        g = coefficient;
    }
    // The remainder of a negative number is negative in C++, so the length is added before the
    // second modulo. With 10 slots, slot -1 becomes -1, then 19, then 9.
    float& at (int slot) { return b[(size_t) (((slot % len) + 2 * len) % len)]; }
};

// Interpolates between p1 (t = 0) and p2 (t = 1), with p0 and p3 shaping the slope. Float sums
// depend on their order, so regrouping the terms can break the bit-exact match.
float plainCatmull (float p0, float p1, float p2, float p3, float t)
{
    const float t2 = t * t, t3 = t2 * t;
    return 0.5f
        * (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 + (3.0f * p1 - p0 - 3.0f * p2 + p3) * t3);
}

class PlainPlate
{
public:
    // Sets lengths, rates and cleared state from scratch. The rate must be positive: it is a
    // divisor here and, unlike in the tested plate, has no fallback.
    void init (int rate, float size, float damping, float preDelayMs)
    {
        // Out-of-range sizes and dampings act as the bounds (the tank would diverge).
        size = std::clamp (size, 0.0f, 1.0f);
        damping = std::clamp (damping, 0.0f, 0.999f);
        sr = rate;
        // The product is formed in whole numbers, turned into a float, divided and cut. Rounding
        // to nearest would change many lengths: 142 at 8000 Hz is 38.17 and gives 38, but 107 is
        // 28.76 and also gives 28.
        const auto scaled = [rate] (int k) {
            const int v = (int) ((float) (rate * k) / 29761.0f);
            return v <= 0 ? 1 : v;
        };
        const float m = 0.6f + 0.4f * size;
        // The room factor is applied and cut to a whole number before the rate comes in. For 672
        // at size 0.5 and 8000 Hz that is 537.6, then 537, then 144.
        const auto tankScaled = [rate, m] (int k) {
            const int v = (int) ((float) ((int) ((float) k * m) * rate) / 29761.0f);
            return v <= 0 ? 1 : v;
        };
        const int bases[6] = { 142, 107, 379, 277, 211, 163 };
        const float coefficients[6] = { 0.75f, 0.75f, 0.625f, 0.625f, 0.6f, 0.6f };
        for (int s = 0; s < 6; ++s)
        {
            // The first two diffusers get 16 slots more than their base delay, because their read
            // position swings by up to 3 samples and the interpolation reaches two samples
            // further.
            diff[s].make (s < 2 ? scaled (bases[s]) + 16 : scaled (bases[s]), coefficients[s]);
            diff[s].base = scaled (bases[s]);
        }
        inRate = 0.1f + 0.2f * (1.0f - size);
        inDepth = 1.0f + 2.0f * size;
        apA.make (tankScaled (672), 0.7f);
        dlA.make (tankScaled (4453));
        apB.make (tankScaled (908), 0.7f);
        dlB.make (tankScaled (4217));
        dampCoef = damping;
        dampA = dampB = 0.0f;
        // Brings the DC blocker's feedback closer to 1 as the rate rises; at 8000 Hz it is about
        // 0.9764.
        dcCoef = 1.0f - 188.49556f / (float) rate;
        dcInA = dcOutA = dcInB = dcOutB = 0.0f;
        decay = 0.5f + 0.45f * size;
        tankRate = 0.5f + 1.5f * (1.0f - size);
        tankDepth = 4.0f + 12.0f * size;
        fbA = fbB = 0.0f;
        pre.make ((int) (preDelayMs * (float) rate / 1000.0f));
        const int tapBases[6] = { 266, 2974, 1913, 353, 3627, 1066 };
        for (int i = 0; i < 6; ++i)
            taps[i] = tankScaled (tapBases[i]);
        const double twoPi = 6.283185307179586;
        for (double& p : phase)
            p = 0.0;
        // Each pair of LFOs runs at slightly different speeds, by the factors 1.13 and 1.07, so
        // its two members drift apart. The multiplications come before the division, as another
        // order could round to a different double.
        inc[0] = (double) inRate * twoPi / (double) rate;
        inc[1] = (double) inRate * twoPi * 1.13 / (double) rate;
        inc[2] = (double) tankRate * twoPi / (double) rate;
        inc[3] = (double) tankRate * twoPi * 1.07 / (double) rate;
    }

    std::pair<float, float> process (float x)
    {
        // Write, step, then read: the slot read is the oldest one, len - 1 samples back. A line of
        // one slot returns x itself, which means no pre-delay.
        pre.at (pre.w) = x;
        pre.w = (pre.w + 1) % pre.len;
        float e = pre.at (pre.w);

        // Both sines use the phases as they stood before this sample's step, so the first sample
        // reads phase 0 and 1.2.
        const float s1 = (float) std::sin (phase[0]);
        const float s2 = (float) std::sin (phase[1] + 1.2);
        phase[0] += inc[0];
        phase[1] += inc[1];

        for (int s = 0; s < 6; ++s)
        {
            PlainBuffer& ap = diff[s];
            float v;
            if (s < 2)
            {
                float d = (float) ap.base + inDepth * (s == 0 ? s1 : s2);
                // Keeps the read at least one sample back and inside the buffer, even where a low
                // rate makes the base delay shorter than the swing.
                d = std::min (std::max (d, 1.0f), (float) (ap.len - 1));
                const int i = (int) d;
                const float t = d - (float) i;
                // Before the write, the value k samples old sits k slots behind the write slot.
                v = plainCatmull (ap.at (ap.w - (i - 1)), ap.at (ap.w - i), ap.at (ap.w - (i + 1)), ap.at (ap.w - (i + 2)), t);
            }
            else
                v = ap.at (ap.w);
            // The stored value mixes the input with g times the delayed one, and the output takes
            // g times the stored value away again. An input thus passes at once with a gain of -g,
            // and its delayed copies follow.
            const float w = e + ap.g * v;
            ap.at (ap.w) = w;
            e = v - ap.g * w;
            ap.w = (ap.w + 1) % ap.len;
        }

        const float s3 = tankDepth * (float) std::sin (phase[2]);
        const float s4 = tankDepth * (float) std::sin (phase[3] + 1.5707963);
        phase[2] += inc[2];
        phase[3] += inc[3];
        // Takes off a thousand full turns once a phase passes them, which keeps the double precise
        // on long runs. The exact moment matters, as the subtraction affects the later bits.
        for (double& p : phase)
            if (p > 6283.185307179586)
                p -= 6283.185307179586;

        // The halves feed each other: A takes B's output from the previous sample, then B takes
        // the output A has just produced. Swapping the two lines would change the sound and the
        // bits.
        fbA = decay * half (e + decay * fbB, apA, dlA, dampA, dcInA, dcOutA, s3);
        fbB = decay * half (e + decay * fbA, apB, dlB, dampB, dcInB, dcOutB, s4);

        // After the writes, the value k samples old sits k + 1 slots behind the write index.
        const auto A = [this] (int T) { return dlA.at (dlA.w - 1 - (T - 1)); };
        const auto B = [this] (int T) { return dlB.at (dlB.w - 1 - (T - 1)); };
        // Each channel adds two taps from one delay line and takes one subtracted and one added
        // from the other. The additions run from left to right and must stay in this order to give
        // the same float result.
        const float left = 0.45f * (A (taps[1]) + A (taps[0]) - B (taps[2]) + B (taps[3]));
        const float right = 0.45f * (B (taps[5]) + B (taps[4]) - A (taps[2]) + A (taps[3]));
        return { left, right };
    }

private:
    // One half of the tank for one sample: all-pass, modulated delay, damping, then DC blocker.
    // The references let the same code serve A and B, each with its own memory.
    float half (float in, PlainBuffer& ap, PlainBuffer& dl, float& damp, float& dcIn, float& dcOut, float swing)
    {
        const float v = ap.at (ap.w);
        const float w = in + 0.7f * v;
        ap.at (ap.w) = w;
        const float y = v - 0.7f * w;
        ap.w = (ap.w + 1) % ap.len;

        dl.at (dl.w) = y;
        dl.w = (dl.w + 1) % dl.len;
        // Reads around the middle of the line. At 8000 Hz and size 0.5, line A has 957 slots and
        // the depth is 10, so the position swings between 468.5 and 488.5. The upper bound is the
        // last slot, and positions of 1 or less use exactly 1.
        const float r = std::min ((float) dl.len / 2.0f + swing, (float) (dl.len - 1));
        int i = 1;
        float t = 0.0f;
        if (r > 1.0f)
        {
            i = (int) r;
            t = r - (float) i;
        }
        // The write index has already moved on, so old (0) is the value stored in this very call.
        const auto old = [&dl] (int k) { return dl.at (dl.w - 1 - k); };
        const float u = plainCatmull (old (i - 2), old (i - 1), old (i), old (i + 1), t);

        // A one-pole low-pass: a coefficient of 0 lets the signal through unchanged, and values
        // near 1 let it follow only slowly, which darkens the tail on each pass.
        damp = dampCoef * damp + (1.0f - dampCoef) * u;
        // Subtracts the previous damped value and adds back most of the previous output. This
        // removes any constant offset, which would otherwise keep circulating in the feedback
        // loop.
        const float out = (damp - dcIn) + dcCoef * dcOut;
        dcIn = damp;
        dcOut = out;
        return out;
    }

    PlainBuffer diff[6], apA, apB, dlA, dlB, pre;
    float inRate = 0, inDepth = 0, tankRate = 0, tankDepth = 0, decay = 0, dampCoef = 0, dcCoef = 0;
    // The A and B members are the memories of the two tank halves. fbA and fbB have to survive
    // between samples because the halves feed each other.
    float dampA = 0, dampB = 0, dcInA = 0, dcOutA = 0, dcInB = 0, dcOutB = 0, fbA = 0, fbB = 0;
    int taps[6] {};
    int sr = 0;
    double phase[4] {}, inc[4] {};
};

//==============================================================================
// Helpers of the modules, plainly.

float value (const ModuleParams& p, const char* name)
{
    return p.values.at (name);
}

int roundHalfAway (float v)
{
    // std::round takes halves away from zero, so a switch at 0.5 is on and one at 0.49 is off, and
    // a shape of 2.6 selects 3.
    return (int) std::round (v);
}

void plainPeakLimit (std::vector<float>& x, float threshold, float target)
{
    float peak = 0.0f;
    for (float v : x)
        peak = std::max (peak, std::fabs (v));
    // A peak exactly at the threshold is left alone, and a silent or empty signal never reaches
    // the division. The target lies below the threshold, so a limited signal ends up lower than
    // one that just passes.
    if (peak > threshold)
        for (float& v : x)
            v *= target / peak;
}

// Sums two plates, mixes the mono part of one with the side part of the other, limits the wet
// signal, blends it with the input and limits again.
std::vector<float> plainReverb (const std::vector<float>& in, int rate, const ModuleParams& p)
{
    const int n = (int) in.size();
    const float room = value (p, "room_size"), damping = value (p, "damping"), wet = value (p, "wet");
    const bool lfoOn = roundHalfAway (value (p, "wet_lfo_enabled")) != 0;
    const float lfoRate = value (p, "wet_lfo_rate"), depth = value (p, "wet_lfo_depth");
    const int shape = std::clamp (roundHalfAway (value (p, "wet_lfo_shape")), 0, 3);

    const float preDelay = 20.0f * room + 10.0f;
    PlainPlate one, two;
    one.init (rate, room, damping, preDelay);
    // The second plate is larger, less damped and starts later. The cap matters for big rooms:
    // 0.99 * 1.08 is 1.069 and becomes 0.995.
    two.init (rate, std::min (room * 1.08f, 0.995f), 0.85f * damping, preDelay * 1.15f);
    std::vector<float> sum ((size_t) n), side ((size_t) n), w ((size_t) n), out ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const auto [l1, r1] = one.process (in[(size_t) i]);
        const auto [l2, r2] = two.process (0.7f * in[(size_t) i]);
        sum[(size_t) i] = (l1 + r1) * 0.5f;
        // The side signal comes from the second plate alone, whose input is reduced to 0.7. It is
        // then added with a weight between 0.3 and 0.5 that grows with the room size.
        side[(size_t) i] = (l2 - r2) * 0.5f;
    }
    for (int i = 0; i < n; ++i)
        w[(size_t) i] = side[(size_t) i] * (0.2f * room + 0.3f) + sum[(size_t) i];
    plainPeakLimit (w, 0.9f, 0.85f);
    // A depth below 0.01 takes the fixed mix even with the LFO on, the same threshold the delay
    // uses.
    if (! lfoOn || depth < 0.01f)
        for (int i = 0; i < n; ++i)
            out[(size_t) i] = w[(size_t) i] * wet + in[(size_t) i] * (1.0f - wet);
    else
    {
        const auto lfo = generateLFO (n, rate, lfoRate, (LFOShape) shape, 0.0f, 0);
        for (int i = 0; i < n; ++i)
        {
            // An LFO value of 0.5 leaves the wet share unchanged. With wet 0.9 and depth 0.6, a
            // value of 1 would give 1.44, which is held at 1.
            float share = ((lfo[(size_t) i] - 0.5f) * 2.0f * depth + 1.0f) * wet;
            // Written out instead of using std::clamp, which would pass NaN through; here NaN
            // counts as fully wet.
            if (share >= 1.0f || std::isnan (share))
                share = 1.0f;
            else if (share <= 0.0f)
                share = 0.0f;
            out[(size_t) i] = share * w[(size_t) i] + (1.0f - share) * in[(size_t) i];
        }
    }
    plainPeakLimit (out, 0.95f, 0.9f);
    return out;
}

// Adds smoothed copies of the input at multiples of the delay, each quieter than the last, and
// then mixes and limits the whole length.
std::vector<float> plainDelay (const std::vector<float>& in, int rate, const ModuleParams& p)
{
    const int n = (int) in.size();
    const float time = value (p, "delay_time"), feedback = value (p, "feedback"), wet = value (p, "wet");
    const bool lfoOn = roundHalfAway (value (p, "feedback_lfo_enabled")) != 0;
    const float lfoRate = value (p, "feedback_lfo_rate"), depth = value (p, "feedback_lfo_depth");
    const int shape = std::clamp (roundHalfAway (value (p, "feedback_lfo_shape")), 0, 3);

    const int d = std::max (1, (int) ((float) rate * time));
    // For a feedback of 0.6 this is 4.605 / 0.509 = 9.04, cut to 9, plus 1, giving 10 echoes. The
    // formula needs feedback + 0.001 to stay below 1; the cases here go no higher than 0.85.
    const int k = feedback > 0.01f ? std::min ((int) (-4.6051702f / std::log (0.001f + feedback)) + 1, 20) : 1;
    // The last possible echo starts at k * d and fills exactly n samples. The length stays the
    // same when the loops below stop early, leaving silence at the end.
    const int length = n + k * d;
    std::vector<float> acc ((size_t) length, 0.0f);
    std::copy (in.begin(), in.end(), acc.begin());
    const float s = feedback * 0.35f + 0.3f;
    // y stays outside the echo loop on purpose: the smoothing carries on from the end of one echo
    // into the start of the next, and clearing it would change the first samples of each echo.
    float y = 0.0f, g = feedback;
    if (! lfoOn || depth < 0.01f)
    {
        for (int e = 1; e <= k; ++e)
        {
            for (int i = 0; i < n; ++i)
            {
                y = y * s + g * in[(size_t) i] * (1.0f - s);
                acc[(size_t) (e * d + i)] += y;
            }
            g = g * feedback;
            // The test comes after the echo has been added, so the first echo is present even at a
            // very small feedback.
            if (g < 0.01f)
                break;
        }
    }
    else
    {
        const auto lfo = generateLFO (length, rate, lfoRate, (LFOShape) shape, 0.0f, 0);
        for (int e = 1; e <= k; ++e)
        {
            // The LFO acts twice. Its mean over the echo, summed in double, sets the feedback
            // towards the next echo, capped at 0.88 so that the gain keeps falling.
            double total = 0.0;
            for (int i = 0; i < n; ++i)
                total += lfo[(size_t) (e * d + i)];
            const float mean = (float) (total / n);
            const float f = std::clamp (((mean - 0.5f) * 2.0f * depth + 1.0f) * feedback, 0.0f, 0.88f);
            for (int i = 0; i < n; ++i)
            {
                // Within an echo the LFO swings the gain sample by sample at half the depth,
                // limited to between 0 and 1.
                const float w = std::clamp (((lfo[(size_t) (e * d + i)] - 0.5f) * 2.0f * depth * 0.5f + 1.0f) * g, 0.0f, 1.0f);
                y = y * s + w * in[(size_t) i] * (1.0f - s);
                acc[(size_t) (e * d + i)] += y;
            }
            g = f * g;
            if (g < 0.01f)
                break;
        }
    }
    std::vector<float> out ((size_t) length);
    for (int i = 0; i < length; ++i)
        out[(size_t) i] = i < n ? wet * acc[(size_t) i] + (1.0f - wet) * in[(size_t) i] : wet * acc[(size_t) i];
    plainPeakLimit (out, 1.0f, 0.95f);
    return out;
}

std::vector<float> plainStereoWidth (const std::vector<float>& in, int rate, const ModuleParams& p)
{
    const int n = (int) in.size();
    const float haasMs = value (p, "haas_delay_ms"), amount = value (p, "haas_amount");
    const float movement = value (p, "movement"), movementRate = value (p, "movement_rate");
    // The cap keeps the delay shorter than the input; a single sample gives a delay of 0, and the
    // stages below then use one slot each.
    const int d = std::min ((int) ((float) rate * haasMs / 1000.0f), n - 1);
    PlainBuffer stages[4];
    // The lengths are whole-number fractions of the delay: at 72 samples they come to 30, 51, 60
    // and 72. The first three use their quotient only from 2 upwards, hence the limits 14 and 26,
    // which are twice the divisors.
    stages[0].make (3 * d >= 14 ? 3 * d / 7 : 1, 0.6f);
    stages[1].make (5 * d >= 14 ? 5 * d / 7 : 1, 0.6f);
    stages[2].make (11 * d >= 26 ? 11 * d / 13 : 1, 0.55f);
    stages[3].make (d >= 1 ? d : 1, 0.55f);
    std::vector<float> c = in, out ((size_t) n);
    // Each sample passes through all four all-passes in turn, and each stage keeps its own ring
    // and write slot across the whole input.
    for (float& x : c)
        for (auto& st : stages)
        {
            const float v = st.at (st.w);
            const float w = x + st.g * v;
            st.at (st.w) = w;
            x = v - st.g * w;
            st.w = (st.w + 1) % st.len;
        }
    // Halving the amount keeps the dry signal dominant: an amount of 0.6 blends 0.3 of the
    // diffused copy with 0.7 of the input.
    const float a = amount * 0.5f;
    for (int i = 0; i < n; ++i)
        out[(size_t) i] = c[(size_t) i] * a + in[(size_t) i] * (1.0f - a);
    if (movement > 0.05f)
    {
        const auto lfo = generateLFO (n, rate, movementRate, LFOShape::Sine, 0.0f, 0);
        // The movement only changes the level, by a small amount: at 0.5, an LFO value of 1 gives
        // a gain of 1.075.
        for (int i = 0; i < n; ++i)
            out[(size_t) i] = ((lfo[(size_t) i] - 0.5f) * movement * 0.3f + 1.0f) * out[(size_t) i];
    }
    plainPeakLimit (out, 0.98f, 0.95f);
    return out;
}

// Runs the signal through a new plate with a fixed 10 ms pre-delay and averages the channels to
// mono. The plate is local, so the layers of the shimmer share no state.
std::vector<float> plainThroughPlate (const std::vector<float>& in, int rate, float size, float damping)
{
    PlainPlate plate;
    plate.init (rate, size, damping, 10.0f);
    std::vector<float> out (in.size());
    for (size_t i = 0; i < in.size(); ++i)
    {
        const auto [l, r] = plate.process (in[i]);
        out[i] = (l + r) * 0.5f;
    }
    return out;
}

// Removes the upper range by filtering, keeping one sample in factor and stretching the result
// back to the old length. The pitch therefore stays the same.
std::vector<float> plainBandLimit (const std::vector<float>& in, int rate, int factor)
{
    const int n = (int) in.size();
    if (n < 4)
        return in;
    // At 8000 Hz, factor 2 gives a cutoff of 1800 Hz and factor 4 gives 900 Hz, a little under
    // half the reduced rate. The floor of 200 Hz is applied last and so wins at very low rates.
    float cutoff = std::min (0.49f * (float) rate, (float) rate / (float) (2 * factor) * 0.9f);
    if (cutoff < 200.0f)
        cutoff = 200.0f;
    auto coefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass ((double) rate, cutoff);
    // Both filters use the same coefficients but keep separate histories, so running them in
    // series doubles the slope.
    juce::dsp::IIR::Filter<float> first (coefficients), second (coefficients);
    std::vector<float> filtered = in;
    for (float& x : filtered)
        x = second.processSample (first.processSample (x));
    const int m = n / factor;
    // One remaining sample gives nothing to interpolate between, so the result is silence. With
    // factor 4 this happens for inputs of 4 to 7 samples.
    if (m == 1)
        return std::vector<float> ((size_t) n, 0.0f);
    std::vector<float> dec ((size_t) m);
    for (int k = 0; k < m; ++k)
        dec[(size_t) k] = filtered[(size_t) (k * factor)];
    // Maps the last output sample onto the last kept one. The divisor cannot be zero, as inputs
    // below 4 samples have already returned.
    const float ratio = (float) (m - 1) / (float) (n - 1);
    std::vector<float> out ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const double pos = (double) i * (double) ratio; // formed in double, the ratio kept in float
        const int l = (int) pos;
        const float t = (float) (pos - l);
        // At the edges the first or last kept sample is repeated, since the interpolation asks for
        // one sample before and two after the position.
        const auto at = [&] (int k) { return dec[(size_t) std::clamp (k, 0, m - 1)]; };
        out[(size_t) i] = plainCatmull (at (l - 1), at (l), at (l + 1), at (l + 2), t);
    }
    return out;
}

// Mixes three plate layers fed by the same pre-delayed input: full range, half band with a
// tremolo, and quarter band.
std::vector<float> plainShimmer (const std::vector<float>& in, int rate, const ModuleParams& p)
{
    const int n = (int) in.size();
    const float decay = value (p, "decay"), amount = value (p, "shimmer_amount"), damping = value (p, "damping");
    const float wet = value (p, "wet"), preMs = value (p, "pre_delay_ms");
    const float modRate = value (p, "modulation_rate"), modDepth = value (p, "modulation_depth");

    // A pre-delay longer than the input is cut to n, which leaves the layers with pure silence
    // instead of an index outside the buffer.
    const int pd = std::clamp ((int) (preMs * (float) rate / 1000.0f), 0, n);
    std::vector<float> pre ((size_t) n, 0.0f);
    for (int i = pd; i < n; ++i)
        pre[(size_t) i] = in[(size_t) (i - pd)];
    // Maps the decay to a room size: 0.7 gives 0.55, 0.81 gives 0.75 and 0.92 gives 0.95. The
    // odd-looking constants are floats with their rounding, and tidier values could change the
    // bits.
    const float s = std::clamp ((decay - 0.7f) * 0.39999998f / 0.22000003f + 0.55f, 0.4f, 0.95f);
    const auto a = plainThroughPlate (pre, rate, s, damping);
    auto c = plainThroughPlate (plainBandLimit (pre, rate, 2), rate, std::min (s + 0.03f, 0.95f), damping);
    if (modDepth > 0.001f)
        for (int i = 0; i < n; ++i)
            c[(size_t) i] = (sinf ((float) i / (float) rate * (modRate * 6.2831855f)) * modDepth + 1.0f) * c[(size_t) i];
    auto e = plainThroughPlate (
        plainBandLimit (pre, rate, 4), rate, std::clamp (0.85f * s, 0.4f, 0.9f), std::min (damping + 0.15f, 0.95f));
    // Delays a layer in place. It copies from the end backwards so that no sample is overwritten
    // before it has been moved. A shift of n or more leaves the layer untouched, not silent.
    const auto shift = [n] (std::vector<float>& x, int d) {
        if (d <= 0 || d >= n)
            return;
        for (int i = n - 1; i >= d; --i)
            x[(size_t) i] = x[(size_t) (i - d)];
        for (int i = 0; i < d; ++i)
            x[(size_t) i] = 0.0f;
    };
    // At 8000 Hz the layers move by 160 and 240 samples, so the very short inputs in the tests go
    // through unshifted.
    shift (c, (int) (0.02f * (float) rate));
    shift (e, (int) (0.03f * (float) rate));
    std::vector<float> w ((size_t) n), out ((size_t) n);
    // The three weights add up to 1 for any amount, as 0.5 - 0.7 + 0.2 is 0. An amount of 0.5
    // gives 0.25, 0.65 and 0.1.
    for (int i = 0; i < n; ++i)
        w[(size_t) i] = c[(size_t) i] * (0.5f * amount) + a[(size_t) i] * (1.0f - 0.7f * amount) + e[(size_t) i] * (0.2f * amount);
    plainPeakLimit (w, 0.95f, 0.9f);
    for (int i = 0; i < n; ++i)
        out[(size_t) i] = w[(size_t) i] * wet + in[(size_t) i] * (1.0f - wet);
    return out;
}

/** Parameters holding the given values under the module's names, in table order. */
ModuleParams named (const std::vector<const char*>& names, const std::vector<float>& values)
{
    Values list;
    for (size_t i = 0; i < names.size(); ++i)
        list.push_back ({ names[i], values.at (i) });
    return paramsWith (list);
}

// The position in these lists decides which number in a params call belongs to which name, so
// reordering a list changes the meaning of the cases below.
const std::vector<const char*> reverbNames = { "room_size",    "damping",       "wet",          "wet_lfo_enabled",
                                               "wet_lfo_rate", "wet_lfo_depth", "wet_lfo_shape" };
const std::vector<const char*> shimmerNames = { "decay",        "shimmer_amount",  "damping",         "wet",
                                                "pre_delay_ms", "modulation_rate", "modulation_depth" };
const std::vector<const char*> delayNames = { "delay_time",           "feedback",          "wet",
                                              "feedback_lfo_enabled", "feedback_lfo_rate", "feedback_lfo_depth",
                                              "feedback_lfo_shape" };
const std::vector<const char*> widthNames = { "haas_delay_ms", "haas_amount", "movement", "movement_rate" };

/** A module's output and the plain version's agree sample for sample. */
template <typename M, typename Plain>
void expectSameAsPlain (const std::vector<float>& input, int rate, const ModuleParams& params, Plain plain)
{
    const auto got = outputOf<M> (input, params, rate);
    const auto expected = plain (input, rate, params);
    // Comparing the sizes first keeps the loop inside both vectors. A failed ASSERT leaves only
    // this helper, so the test goes on with its remaining cases.
    ASSERT_EQ (got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ (got[i], expected[i]) << "sample " << i;
}
} // namespace

TEST (SpaceReference, PlateMatchesAPlainStepByStepPlate)
{
    struct Case
    {
        int rate;
        float size, damping, preDelayMs;
    };
    std::vector<float> input (6000);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = std::sin (0.021f * static_cast<float> (i)) * (i % 1100 < 250 ? 0.8f : 0.0f);
    // The last case lies outside both ranges and checks that the two versions clamp alike; the
    // third has no pre-delay and the smallest room. The gaps in the input let the bare tail be
    // compared too.
    for (const Case c : { Case { 8000, 0.5f, 0.4f, 14.0f },
                          Case { 11025, 0.99f, 0.05f, 29.8f },
                          Case { 3000, 0.0f, 0.9f, 0.0f },
                          Case { 8000, 1.7f, 1.3f, 5.0f } })
    {
        DattorroPlate plate;
        PlainPlate plain;
        plate.init (c.rate, c.size, c.damping, c.preDelayMs);
        plain.init (c.rate, c.size, c.damping, c.preDelayMs);
        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_EQ (plate.process (input[i]), plain.process (input[i])) << c.rate << " " << c.size << " sample " << i;
    }
}

TEST (SpaceReference, ReverbMatchesThePlainVersion)
{
    const int rate = 8000;
    const auto input = testTone (6000, rate, 0.6f);
    const auto params = [] (auto... v) { return named (reverbNames, { v... }); };
    // The first two cases leave the LFO off and the others run through the four shapes. A switch
    // of 0.7 rounds to on, and a shape of 2.6 rounds to 3.
    for (const auto& p : { params (0.2f, 0.05f, 0.2f, 0.0f, 0.1f, 0.3f, 0.0f),
                           params (0.99f, 0.95f, 0.92f, 0.0f, 0.1f, 0.3f, 1.0f),
                           params (0.6f, 0.5f, 0.9f, 1.0f, 0.3f, 0.6f, 0.0f),
                           params (0.5f, 0.3f, 0.5f, 1.0f, 0.25f, 0.4f, 1.0f),
                           params (0.8f, 0.6f, 0.7f, 0.7f, 0.05f, 0.5f, 2.0f),
                           params (0.4f, 0.2f, 0.6f, 1.0f, 0.2f, 0.2f, 2.6f) })
        expectSameAsPlain<ReverbModule> (input, rate, p, plainReverb);

    // A full-scale input drives both the wet and the output limit.
    for (const auto& p : { params (0.99f, 0.3f, 0.92f, 0.0f, 0.1f, 0.3f, 0.0f), params (0.3f, 0.3f, 0.5f, 1.0f, 0.3f, 0.6f, 0.0f) })
        expectSameAsPlain<ReverbModule> (squareWave (6000, 40), rate, p, plainReverb);
}

TEST (SpaceReference, ShimmerMatchesThePlainVersion)
{
    const int rate = 8000;
    const auto input = testTone (5000, rate, 0.6f);
    const auto params = [] (auto... v) { return named (shimmerNames, { v... }); };
    // The decays sit at both ends and in the middle of the room-size mapping, and the first case,
    // with a modulation depth of 0, skips the tremolo.
    for (const auto& p : { params (0.7f, 0.3f, 0.3f, 0.5f, 20.0f, 0.05f, 0.0f),
                           params (0.92f, 0.7f, 0.7f, 0.9f, 80.0f, 0.3f, 0.15f),
                           params (0.81f, 0.5f, 0.5f, 0.7f, 45.0f, 0.2f, 0.08f) })
        expectSameAsPlain<ShimmerReverbModule> (input, rate, p, plainShimmer);

    // A full-scale input drives the wet limit; short inputs take the copy (below 4 samples)
    // and silent (4 to 7 samples) band-limiting paths.
    const auto loud = params (0.92f, 0.7f, 0.3f, 0.9f, 20.0f, 0.3f, 0.15f);
    expectSameAsPlain<ShimmerReverbModule> (squareWave (5000, 40), rate, loud, plainShimmer);
    // With 8 and 9 samples, factor 4 leaves two samples, the fewest that are interpolated.
    for (int n : { 1, 3, 4, 7, 8, 9 })
        expectSameAsPlain<ShimmerReverbModule> (
            testTone (n, rate, 0.9f), rate, params (0.8f, 0.5f, 0.5f, 0.7f, 0.0f, 0.3f, 0.1f), plainShimmer);
}

TEST (SpaceReference, DelayMatchesThePlainVersion)
{
    const int rate = 8000;
    const auto input = testTone (1200, rate, 0.7f);
    const auto params = [] (auto... v) { return named (delayNames, { v... }); };
    // Delays of 400 samples overlap within the 1200-sample input, while 0.3 s gives 2400 samples
    // and leaves gaps between the echoes. The cases with the LFO on cover all four shapes.
    for (const auto& p : { params (0.05f, 0.1f, 0.2f, 0.0f, 0.1f, 0.3f, 0.0f),
                           params (0.13f, 0.85f, 0.9f, 0.0f, 0.1f, 0.3f, 0.0f),
                           params (0.3f, 0.6f, 0.5f, 1.0f, 0.5f, 0.5f, 0.0f),
                           params (0.07f, 0.75f, 0.6f, 1.0f, 0.02f, 0.3f, 1.0f),
                           params (0.2f, 0.45f, 0.4f, 0.6f, 0.3f, 0.1f, 2.0f),
                           params (0.11f, 0.8f, 0.8f, 1.0f, 0.4f, 0.45f, 3.0f) })
        expectSameAsPlain<DelayModule> (input, rate, p, plainDelay);
    expectSameAsPlain<DelayModule> (squareWave (1200, 30), rate, params (0.03f, 0.85f, 0.9f, 0.0f, 0.1f, 0.3f, 0.0f), plainDelay);
}

TEST (SpaceReference, StereoWidthMatchesThePlainVersion)
{
    const int rate = 8000;
    const auto input = testTone (4000, rate, 0.9f);
    const auto params = [] (auto... v) { return named (widthNames, { v... }); };
    // An amount of 0 leaves just the input, and a movement of 0.06 lies barely above the 0.05 at
    // which the level starts to move. A delay of 1 ms is 8 samples and gives stages of 3, 5, 6 and
    // 8 slots.
    for (const auto& p : { params (3.0f, 0.0f, 0.0f, 0.02f),
                           params (40.0f, 0.6f, 0.5f, 0.4f),
                           params (17.3f, 0.35f, 0.2f, 0.1f),
                           params (1.0f, 0.6f, 0.06f, 0.3f) })
        expectSameAsPlain<StereoWidthModule> (input, rate, p, plainStereoWidth);

    expectSameAsPlain<StereoWidthModule> (squareWave (4000, 25), rate, params (9.0f, 0.6f, 0.5f, 0.4f), plainStereoWidth);

    // Inputs shorter than the Haas delay cap it at n - 1.
    for (int n : { 1, 2, 5, 30 })
        expectSameAsPlain<StereoWidthModule> (testTone (n, rate, 0.9f), rate, params (20.0f, 0.6f, 0.3f, 0.2f), plainStereoWidth);
}
