#include "modules/space/dattorro_plate.h"

#include "dsp/float_sine.h"
#include "vantelo/saturate.h"
#include "modules/space/space_common.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace vantelo
{
namespace
{
constexpr double twoPi = 6.283185307179586;
// Phases wrap every thousand cycles: often enough to keep double precision, rarely
// enough to cost nothing.
constexpr double phaseWrap = 6283.185307179586;
// The longest pre-delay line a plate builds, in seconds; callers ask for tens of ms.
constexpr int64_t maxPreDelaySeconds = 10;

int atLeastOne (int64_t v) noexcept
{
    return v <= 0 ? 1 : clampToInt (v);
}

/** A base length at the running rate: the product with the rate is formed in integers. */
int scaled (int baseLength, int sampleRate) noexcept
{
    const auto product = static_cast<float> (static_cast<int64_t> (sampleRate) * baseLength);
    return atLeastOne (saturateToInt64 (product / static_cast<float> (DattorroPlate::baseRate)));
}

/** A tank length: first scaled by the room (m), then by the rate. */
int tankScaled (int baseLength, float m, int sampleRate) noexcept
{
    const int64_t roomLength = saturateToInt64 (static_cast<float> (baseLength) * m);
    const auto product = static_cast<float> (roomLength * sampleRate);
    return atLeastOne (saturateToInt64 (product / static_cast<float> (DattorroPlate::baseRate)));
}

/** A modulated input diffuser over a block, in place: each delayed value is read between
    slots by Catmull-Rom, before that sample's write. Where no read reaches a slot the
    block writes, all reads come first; otherwise, where four consecutive samples neither
    wrap the write position nor read a slot that one of them writes, they are interpolated
    as four lanes at once. */
void modulatedDiffuser (Allpass& ap, float* x, const float* sine, int count, float depth) noexcept
{
    const int len = ap.length;
    float* b = ap.buffer.data();
    int index = ap.writeIndex;
    const float g = ap.coefficient;
    const auto base = static_cast<float> (ap.baseDelay);
    const auto longest = static_cast<float> (len - 1);

    // A delay longer than the block (both stages from about 18 kHz up) leaves every read
    // of the block before its writes: all are taken first, and the all-pass arithmetic
    // runs four lanes at a time. The four points are i - 1 .. i + 2 samples old.
    float v[64];
    if (count <= 64 && blockRingReads (b, len, index, base, depth, sine, count, 2, 1, len - 2, v))
    {
        float w[64];
        int j = 0;
        for (; j + 4 <= count; j += 4)
        {
            Float4 in, read;
            std::memcpy (&in, x + j, sizeof (in));
            std::memcpy (&read, v + j, sizeof (read));
            const Float4 written = in + g * read;
            const Float4 out = read - g * written;
            std::memcpy (w + j, &written, sizeof (written));
            std::memcpy (x + j, &out, sizeof (out));
        }
        for (; j < count; ++j)
        {
            w[j] = x[j] + g * v[j];
            x[j] = v[j] - g * w[j];
        }
        writeRing (b, len, index, w, count);
        ap.writeIndex = wrapSlot (index + count, len);
        return;
    }

    // Before the write, the value k samples old sits k slots behind the write slot; the
    // four points are i - 1, i, i + 1 and i + 2 samples old.
    const auto newestSlot = [len] (int writeSlot, int i) { return wrapSlot (writeSlot - i + 1 + 2 * len, len); };
    const auto older = [len] (int slot) { return slot == 0 ? len - 1 : slot - 1; };

    const auto step = [&] (int j) {
        const float d = std::min (std::max (base + depth * sine[j], 1.0f), longest);
        const int i = static_cast<int> (d);
        const float t = d - static_cast<float> (i);
        const int p0 = newestSlot (index, i), p1 = older (p0), p2 = older (p1), p3 = older (p2);
        const float read = catmullRom (b[p0], b[p1], b[p2], b[p3], t);
        const float w = x[j] + g * read;
        b[index] = w;
        index = index + 1 == len ? 0 : index + 1;
        x[j] = read - g * w;
    };

    int j = 0;
    for (; j + 4 <= count; j += 4)
    {
        Float4 d;
        for (int q = 0; q < 4; ++q)
            d[q] = std::min (std::max (base + depth * sine[j + q], 1.0f), longest);
        int i[4];
        for (int q = 0; q < 4; ++q)
            i[q] = static_cast<int> (d[q]);
        // A read 3 or fewer samples back would see a lane's own write of this group.
        if (index + 4 > len || std::min ({ i[0], i[1], i[2], i[3] }) < 5)
        {
            for (int q = 0; q < 4; ++q)
                step (j + q);
            continue;
        }
        Float4 t, p0, p1, p2, p3;
        for (int q = 0; q < 4; ++q)
        {
            t[q] = d[q] - static_cast<float> (i[q]);
            const int s0 = newestSlot (index + q, i[q]), s1 = older (s0), s2 = older (s1), s3 = older (s2);
            p0[q] = b[s0];
            p1[q] = b[s1];
            p2[q] = b[s2];
            p3[q] = b[s3];
        }
        const Float4 read = catmullRom (p0, p1, p2, p3, t);
        Float4 in;
        std::memcpy (&in, x + j, sizeof (in));
        const Float4 w = in + g * read;
        std::memcpy (b + index, &w, sizeof (w));
        const Float4 out = read - g * w;
        std::memcpy (x + j, &out, sizeof (out));
        index = index + 4 == len ? 0 : index + 4;
    }
    for (; j < count; ++j)
        step (j);
    ap.writeIndex = index;
}

/** The pre-delay over a block: each sample is written, then the slot after it read. Where
    the line is longer than the block, the reads reach only values written before it. */
void delayBlock (DelayLine& line, const float* in, float* out, int count) noexcept
{
    if (line.length > count)
    {
        const int next = line.writeIndex + 1 == line.length ? 0 : line.writeIndex + 1;
        readRing (line.buffer.data(), line.length, next, out, count);
        writeRing (line.buffer.data(), line.length, line.writeIndex, in, count);
        line.writeIndex = wrapSlot (line.writeIndex + count, line.length);
        return;
    }
    for (int j = 0; j < count; ++j)
    {
        line.buffer[(size_t) line.writeIndex] = in[j];
        line.advance();
        out[j] = line.buffer[(size_t) line.writeIndex];
    }
}

/** One output channel from four tap runs: 0.45 (a + b - c + d), four samples at a time. */
void mixTaps (const float* a, const float* b, const float* c, const float* d, float* out, int count) noexcept
{
    int j = 0;
    for (; j + 4 <= count; j += 4)
    {
        Float4 va, vb, vc, vd;
        std::memcpy (&va, a + j, sizeof (va));
        std::memcpy (&vb, b + j, sizeof (vb));
        std::memcpy (&vc, c + j, sizeof (vc));
        std::memcpy (&vd, d + j, sizeof (vd));
        const Float4 v = 0.45f * (va + vb - vc + vd);
        std::memcpy (out + j, &v, sizeof (v));
    }
    for (; j < count; ++j)
        out[j] = 0.45f * (a[j] + b[j] - c[j] + d[j]);
}

/** One tank half for the length of a block: all-pass, long delay read at its modulated
    midpoint, damping, DC blocker. Works on copies of the plate's state so that the block's
    output stores cannot force them through memory; store() writes them back. */
class TankHalf
{
public:
    TankHalf (Allpass& diffuser, DelayLine& line_, DattorroPlate::OnePole& lowpass, DattorroPlate::DcBlocker& blocker) noexcept
        : allpass (diffuser),
          delay (line_),
          damping (lowpass),
          dc (blocker),
          ap (diffuser.buffer.data()),
          apIndex (diffuser.writeIndex),
          apLength (diffuser.length),
          apCoefficient (diffuser.coefficient),
          line (line_.buffer.data()),
          lineIndex (line_.writeIndex),
          lineLength (line_.length),
          halfLength (static_cast<float> (line_.length) / 2.0f),
          longest (static_cast<float> (line_.length - 1)),
          dampState (lowpass.state),
          dampCoefficient (lowpass.coefficient),
          dcInput (blocker.previousInput),
          dcOutput (blocker.previousOutput),
          dcCoefficient (blocker.coefficient)
    {}

    [[gnu::always_inline]] float step (float in, float swing) noexcept
    {
        const float v = ap[apIndex];
        const float w = in + apCoefficient * v;
        ap[apIndex] = w;
        apIndex = apIndex + 1 == apLength ? 0 : apIndex + 1;

        line[lineIndex] = v - apCoefficient * w;
        lineIndex = lineIndex + 1 == lineLength ? 0 : lineIndex + 1;

        // Reading at half the length leaves the older half of the line to the output taps.
        const float r = std::min (halfLength + swing, longest);
        int i = 1;
        float t = 0.0f;
        if (r > 1.0f)
        {
            i = static_cast<int> (r);
            t = r - static_cast<float> (i);
        }
        // After the write, the value k samples old sits k + 1 slots behind the write index.
        const int newer = wrapSlot (lineIndex - i + 1 + 2 * lineLength, lineLength); // i - 2 old
        const int p1 = newer == 0 ? lineLength - 1 : newer - 1;
        const int p2 = p1 == 0 ? lineLength - 1 : p1 - 1;
        const int p3 = p2 == 0 ? lineLength - 1 : p2 - 1;
        const float u = catmullRom (line[newer], line[p1], line[p2], line[p3], t);

        dampState = dampCoefficient * dampState + (1.0f - dampCoefficient) * u;
        const float out = (dampState - dcInput) + dcCoefficient * dcOutput;
        dcInput = dampState;
        dcOutput = out;
        return out;
    }

    /** The value T - 1 samples old, after this sample's write. */
    [[gnu::always_inline]] float tap (int T) const noexcept
    {
        return line[wrapSlot (lineIndex - T + 2 * lineLength, lineLength)];
    }

    void store() noexcept
    {
        allpass.writeIndex = apIndex;
        delay.writeIndex = lineIndex;
        damping.state = dampState;
        dc.previousInput = dcInput;
        dc.previousOutput = dcOutput;
    }

private:
    Allpass& allpass;
    DelayLine& delay;
    DattorroPlate::OnePole& damping;
    DattorroPlate::DcBlocker& dc;
    float* ap;
    int apIndex, apLength;
    float apCoefficient;
    float* line;
    int lineIndex, lineLength;
    float halfLength, longest;
    float dampState, dampCoefficient, dcInput, dcOutput, dcCoefficient;
};
} // namespace

void DattorroPlate::init (int newSampleRate, float size, float damping, float preDelayMs)
{
    // A non-positive rate is no audio rate; the plate then runs as at its published rate.
    sampleRate = newSampleRate > 0 ? newSampleRate : baseRate;
    // Beyond these bounds the tank gain reaches 1 and the feedback diverges.
    size = boundedParam (size, 0.0f, 1.0f);
    damping = boundedParam (damping, 0.0f, 0.999f);

    struct Stage
    {
        int base;
        float coefficient;
        bool modulated;
    };
    static constexpr Stage stages[6] = { { 142, 0.75f, true },   { 107, 0.75f, true }, { 379, 0.625f, false },
                                         { 277, 0.625f, false }, { 211, 0.6f, false }, { 163, 0.6f, false } };
    for (size_t s = 0; s < 6; ++s)
    {
        const int delay = scaled (stages[s].base, sampleRate);
        // A modulated stage swings a few samples around its base delay: room to read past it.
        inputDiffusers[s].reset (stages[s].modulated ? delay + 16 : delay, stages[s].coefficient);
        inputDiffusers[s].baseDelay = stages[s].modulated ? delay : 0;
    }

    inputModRate = 0.1f + 0.2f * (1.0f - size);
    inputModDepth = 1.0f + 2.0f * size;

    const float m = 0.6f + 0.4f * size;
    tankAllpassA.reset (tankScaled (672, m, sampleRate), 0.7f);
    tankDelayA.reset (tankScaled (4453, m, sampleRate));
    tankAllpassB.reset (tankScaled (908, m, sampleRate), 0.7f);
    tankDelayB.reset (tankScaled (4217, m, sampleRate));

    dampingA = { 0.0f, damping };
    dampingB = { 0.0f, damping };

    const float dcCoefficient = 1.0f - 188.49556f / static_cast<float> (sampleRate);
    dcBlockA = { 0.0f, 0.0f, dcCoefficient };
    dcBlockB = { 0.0f, 0.0f, dcCoefficient };

    tankDecay = 0.5f + 0.45f * size;
    tankModRate = 0.5f + 1.5f * (1.0f - size);
    tankModDepth = 4.0f + 12.0f * size;
    feedbackA = feedbackB = 0.0f;

    int64_t preDelayLength = saturateToInt64 (preDelayMs * static_cast<float> (sampleRate) / 1000.0f);
    preDelayLength = std::min (preDelayLength, maxPreDelaySeconds * sampleRate);
    preDelay.reset (atLeastOne (preDelayLength));

    static constexpr int tapBases[6] = { 266, 2974, 1913, 353, 3627, 1066 };
    for (size_t i = 0; i < 6; ++i)
        outputTaps[i] = tankScaled (tapBases[i], m, sampleRate);

    const double rate = static_cast<double> (sampleRate);
    lfoPhase = {};
    lfoIncrement = { static_cast<double> (inputModRate) * twoPi / rate,
                     static_cast<double> (inputModRate) * twoPi * 1.13 / rate,
                     static_cast<double> (tankModRate) * twoPi / rate,
                     static_cast<double> (tankModRate) * twoPi * 1.07 / rate };
}

std::pair<float, float> DattorroPlate::process (float input) noexcept
{
    float left = 0.0f, right = 0.0f;
    process (&input, &left, &right, 1);
    return { left, right };
}

void DattorroPlate::process (const float* input, float* left, float* right, int numSamples) noexcept
{
    // The pre-delay and the diffusers feed nothing back, so each runs over a whole block
    // before the next: the same arithmetic per sample as one sample at a time through the
    // whole plate, in an order the processor can overlap. The tank does the same where its
    // delays are longer than a block (tankBlock), and otherwise runs sample by sample.
    constexpr int blockSize = 64;
    float e[blockSize], sine[4][blockSize], tankA[blockSize], tankB[blockSize];
    double argument[4][blockSize];

    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int count = std::min (blockSize, numSamples - start);

        // The four modulation sines depend on nothing but their phases, walked two to a
        // vector so that their addition chains overlap. Where a phase does not wrap it
        // loses 0.0, which leaves it exactly as it was.
        __m128d phase01 = _mm_loadu_pd (lfoPhase.data()), phase23 = _mm_loadu_pd (lfoPhase.data() + 2);
        const __m128d step01 = _mm_loadu_pd (lfoIncrement.data()), step23 = _mm_loadu_pd (lfoIncrement.data() + 2);
        const __m128d offset01 = _mm_setr_pd (0.0, 1.2), offset23 = _mm_setr_pd (0.0, 1.5707963);
        const __m128d wrap = _mm_set1_pd (phaseWrap);
        for (int j = 0; j < count; ++j)
        {
            const __m128d x01 = _mm_add_pd (phase01, offset01), x23 = _mm_add_pd (phase23, offset23);
            _mm_storel_pd (&argument[0][j], x01);
            _mm_storeh_pd (&argument[1][j], x01);
            _mm_storel_pd (&argument[2][j], x23);
            _mm_storeh_pd (&argument[3][j], x23);
            phase01 = _mm_add_pd (phase01, step01);
            phase23 = _mm_add_pd (phase23, step23);
            phase01 = _mm_sub_pd (phase01, _mm_and_pd (_mm_cmpgt_pd (phase01, wrap), wrap));
            phase23 = _mm_sub_pd (phase23, _mm_and_pd (_mm_cmpgt_pd (phase23, wrap), wrap));
        }
        _mm_storeu_pd (lfoPhase.data(), phase01);
        _mm_storeu_pd (lfoPhase.data() + 2, phase23);
        fourSinesOfStretches (argument, sine, count);

        // Found first, the tank's outputs let their recursions overlap the diffusers' work.
        const bool tankAhead = tankOutputs (sine[2], sine[3], tankA, tankB, count);

        delayBlock (preDelay, input + start, e, count);

        modulatedDiffuser (inputDiffusers[0], e, sine[0], count, inputModDepth);
        modulatedDiffuser (inputDiffusers[1], e, sine[1], count, inputModDepth);
        for (size_t s = 2; s < inputDiffusers.size(); ++s)
            inputDiffusers[s].process (e, count);

        if (tankAhead)
            tankInputs (e, tankA, tankB, left + start, right + start, count);
        else
            tankSamples (e, sine[2], sine[3], left + start, right + start, count);
    }
}

void DattorroPlate::tankSamples (const float* e, const float* sineA, const float* sineB, float* left, float* right, int count) noexcept
{
    TankHalf a (tankAllpassA, tankDelayA, dampingA, dcBlockA);
    TankHalf b (tankAllpassB, tankDelayB, dampingB, dcBlockB);
    const float decay = tankDecay, depth = tankModDepth;
    float fbA = feedbackA, fbB = feedbackB;
    const int tap0 = outputTaps[0], tap1 = outputTaps[1], tap2 = outputTaps[2], tap3 = outputTaps[3], tap4 = outputTaps[4],
              tap5 = outputTaps[5];
    for (int j = 0; j < count; ++j)
    {
        const float s3 = depth * sineA[j];
        const float s4 = depth * sineB[j];

        // Each stored feedback carries one factor of the decay and the input sum a
        // second, so the cross-feed runs at the decay squared.
        fbA = decay * a.step (e[j] + decay * fbB, s3);
        fbB = decay * b.step (e[j] + decay * fbA, s4);

        left[j] = 0.45f * (a.tap (tap1) + a.tap (tap0) - b.tap (tap2) + b.tap (tap3));
        right[j] = 0.45f * (b.tap (tap5) + b.tap (tap4) - a.tap (tap2) + a.tap (tap3));
    }
    a.store();
    b.store();
    feedbackA = fbA;
    feedbackB = fbB;
}

bool DattorroPlate::tankOutputs (const float* sineA, const float* sineB, float* yA, float* yB, int count) noexcept
{
    // A half's output does not depend on its input of the same sample: the all-pass and
    // the long delay stand between them. Where the midpoint reads of the block reach only
    // values written before it, and the output taps only values the block leaves in
    // place, the tank splits into block-wide steps: all reads first, then the four
    // recursive filters sample by sample (here), then feedback, all-passes, writes and
    // taps (tankInputs).
    constexpr int maxCount = 64;
    const int lengthA = tankDelayA.length, lengthB = tankDelayB.length;
    const auto tapsFit = [count] (int length, std::initializer_list<int> taps) {
        for (int t : taps)
            if (length - t < count - 1)
                return false;
        return true;
    };
    if (count < 1 || count > maxCount || ! tapsFit (lengthA, { outputTaps[0], outputTaps[1], outputTaps[2], outputTaps[3] })
        || ! tapsFit (lengthB, { outputTaps[2], outputTaps[3], outputTaps[4], outputTaps[5] }))
        return false;

    float* lineA = tankDelayA.buffer.data();
    float* lineB = tankDelayB.buffer.data();
    const int firstA = tankDelayA.writeIndex, firstB = tankDelayB.writeIndex;
    // The reads follow the sample's own write: the four values are i - 2 .. i + 1
    // samples old, and i + 1 must stay below the length.
    float uA[maxCount], uB[maxCount];
    if (! blockRingReads (
            lineA, lengthA, firstA, static_cast<float> (lengthA) / 2.0f, tankModDepth, sineA, count, 1, 1, lengthA - 2, uA)
        || ! blockRingReads (
            lineB, lengthB, firstB, static_cast<float> (lengthB) / 2.0f, tankModDepth, sineB, count, 1, 1, lengthB - 2, uB))
        return false;

    // Damping and DC blocking: the only recursions, the two halves side by side.
    const float cA = dampingA.coefficient, cB = dampingB.coefficient;
    const float restA = 1.0f - cA, restB = 1.0f - cB;
    const float kA = dcBlockA.coefficient, kB = dcBlockB.coefficient;
    float dampA = dampingA.state, dampB = dampingB.state;
    float inA = dcBlockA.previousInput, inB = dcBlockB.previousInput;
    float outA = dcBlockA.previousOutput, outB = dcBlockB.previousOutput;
    for (int j = 0; j < count; ++j)
    {
        dampA = cA * dampA + restA * uA[j];
        dampB = cB * dampB + restB * uB[j];
        outA = (dampA - inA) + kA * outA;
        outB = (dampB - inB) + kB * outB;
        inA = dampA;
        inB = dampB;
        yA[j] = outA;
        yB[j] = outB;
    }
    dampingA.state = dampA;
    dampingB.state = dampB;
    dcBlockA = { inA, outA, kA };
    dcBlockB = { inB, outB, kB };
    return true;
}

void DattorroPlate::tankInputs (const float* e, const float* yA, const float* yB, float* left, float* right, int count) noexcept
{
    constexpr int maxCount = 64;
    const int lengthA = tankDelayA.length, lengthB = tankDelayB.length;
    float* lineA = tankDelayA.buffer.data();
    float* lineB = tankDelayB.buffer.data();
    const int firstA = tankDelayA.writeIndex, firstB = tankDelayB.writeIndex;

    // Each stored feedback carries one factor of the decay and the input sum a second,
    // so the cross-feed runs at the decay squared.
    const float decay = tankDecay;
    float xA[maxCount], xB[maxCount];
    float previousB = feedbackB;
    for (int j = 0; j < count; ++j)
    {
        const float fbA = decay * yA[j];
        xA[j] = e[j] + decay * previousB;
        xB[j] = e[j] + decay * fbA;
        previousB = decay * yB[j];
    }
    feedbackA = decay * yA[count - 1];
    feedbackB = previousB;

    tankAllpassA.process (xA, count);
    tankAllpassB.process (xB, count);
    writeRing (lineA, lengthA, firstA, xA, count);
    writeRing (lineB, lengthB, firstB, xB, count);
    tankDelayA.writeIndex = wrapSlot (firstA + count, lengthA);
    tankDelayB.writeIndex = wrapSlot (firstB + count, lengthB);

    // Tap T of sample j holds the value T - 1 samples old after that sample's write: a
    // run of the line, read in place unless it wraps.
    float wrapped[8][maxCount];
    const auto tap = [count] (const float* line, int length, int first, int t, float* spare) {
        const int slot = wrapSlot (first + 1 - t + length, length);
        if (slot + count <= length)
            return line + slot;
        readRing (line, length, slot, spare, count);
        return static_cast<const float*> (spare);
    };
    mixTaps (tap (lineA, lengthA, firstA, outputTaps[1], wrapped[0]),
             tap (lineA, lengthA, firstA, outputTaps[0], wrapped[1]),
             tap (lineB, lengthB, firstB, outputTaps[2], wrapped[2]),
             tap (lineB, lengthB, firstB, outputTaps[3], wrapped[3]),
             left,
             count);
    mixTaps (tap (lineB, lengthB, firstB, outputTaps[5], wrapped[4]),
             tap (lineB, lengthB, firstB, outputTaps[4], wrapped[5]),
             tap (lineA, lengthA, firstA, outputTaps[2], wrapped[6]),
             tap (lineA, lengthA, firstA, outputTaps[3], wrapped[7]),
             right,
             count);
}
} // namespace vantelo
