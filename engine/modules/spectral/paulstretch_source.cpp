#include "modules/spectral/paulstretch_source.h"

#include "dsp/sound_presence.h"
#include "vantelo/random_draws.h"
#include "vantelo/saturate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vantelo::paulstretch
{
namespace
{
// Loudness and energy probes look at every 64th sample: cheap and enough to tell
// silence from sound.
constexpr int kProbeStride = 64;

/** Start of a len-sample stretch centred on the loudest block of max (sampleRate, len)
        samples (energies on the probe grid; the first of equal blocks wins). */
int loudestBlockStart (const float* x, int n, int sampleRate, int len) noexcept
{
    const int block = std::max (sampleRate, len);
    const int64_t numBlocks = (static_cast<int64_t> (n) + block - 1) / block;
    double bestEnergy = -1.0;
    int64_t bestStart = 0;
    for (int64_t b = 0; b < numBlocks; ++b)
    {
        const int64_t start = b * block;
        const int64_t end = std::min<int64_t> (start + block, n);
        double energy = 0.0;
        for (int64_t i = start; i < end; i += kProbeStride)
            energy += static_cast<double> (x[i]) * x[i];
        if (energy > bestEnergy)
        {
            bestEnergy = energy;
            bestStart = start;
        }
    }
    return static_cast<int> (std::clamp<int64_t> (bestStart + block / 2 - len / 2, 0, n - len));
}

/** Start of the len-sample stretch whose energy, weighted by a Hann window over it, is
        the largest: the stretch that holds the sound where the stretch's windows read it at
        full weight. Starts on a grid of len / 32 samples, energies on every (len / 4096)-th
        sample; the first of equal stretches wins. */
int weightedLoudestStart (const float* x, int n, int len, bool centred)
{
    const int step = std::max (1, len / 32), stride = std::max (1, len / 4096);
    double mean = 0.0;
    if (centred)
    {
        for (int i = 0; i < n; ++i)
            mean += x[i];
        mean /= static_cast<double> (n);
    }
    std::vector<double> weight;
    for (int j = 0; j < len; j += stride)
        weight.push_back (0.5 - 0.5 * std::cos (6.283185307179586 * j / len));
    double best = -1.0;
    int bestStart = 0;
    for (int64_t s = 0; s <= n - len; s += step)
    {
        double energy = 0.0;
        for (size_t k = 0; k < weight.size(); ++k)
        {
            const double v = x[s + static_cast<int64_t> (k) * stride] - mean;
            energy += weight[k] * v * v;
        }
        if (energy > best)
        {
            best = energy;
            bestStart = static_cast<int> (s);
        }
    }
    return bestStart;
}

/** Start of a len-sample stretch that holds sound: centred on the loudest block when
        that stretch passes heardAt, otherwise the stretch that holds the most sound under
        its middle. The blocks are a second or longer: a short sound at the edge of its block
        with silence after it (a bell, a click, a word and a pause) would leave the centred
        stretch in that silence, and its stretch would come out as digital silence. */
template <typename HeardAt>
int soundedStart (const float* x, int n, int sampleRate, int len, bool centred, HeardAt heardAt)
{
    const int s = loudestBlockStart (x, n, sampleRate, len);
    return heardAt (s) ? s : weightedLoudestStart (x, n, len, centred);
}

/** at, or where one side of the take is lost, the nearest start from which all len samples
        are heard on both sides; it is tested for sound there. */
int placedInside (const ClearOfLostSides* clear, int64_t at, int len) noexcept
{
    return static_cast<int> (clear != nullptr ? clear->place (at, len) : at);
}

/** Nearest power of two to w; a tie goes to the larger, and below 2 the answer is 1. */
int64_t nearestPowerOfTwo (int w) noexcept
{
    if (w < 2)
        return 1;
    int64_t below = 1;
    while (below * 2 <= w)
        below *= 2;
    const int64_t above = below * 2;
    return (w - below < above - w) ? below : above;
}
} // namespace

/** Random segment length bounds as fractions of the input duration (0.3 s < dur < 60 s). */
void segmentFractions (float dur, float& a, float& b) noexcept
{
    if (dur <= 1.0f)
    {
        a = 0.4f;
        b = 0.7f;
    }
    else if (dur <= 3.0f)
    {
        a = 0.4f;
        b = 0.75f;
    }
    else if (dur <= 5.0f)
    {
        a = 0.5f;
        b = 0.85f;
    }
    else if (dur <= 15.0f)
    {
        a = 0.3f;
        b = 0.6f;
    }
    else if (dur <= 30.0f)
    {
        a = 0.25f;
        b = 0.5f;
    }
    else
    {
        a = 0.2f;
        b = 0.4f;
    }
}

/** Long inputs: k sub-segments from random, preferably non-silent places, in their
        original order, level-matched and joined with linear crossfades. Returns the joined
        length, or 0 when the sub-segments would be too short to crossfade (the caller then
        keeps the input whole). Draw order matters: count, then each start with its redraws. */
int joinSegments (const float* x, const float* heardIn, int n, int sampleRate, float dur, int segLen, Rng& rng,
                  LargePageVector<float>& joined, LargePageVector<float>& heardJoined, const ClearOfLostSides* clear)
{
    int k = 2;
    if (dur > 30.0f)
        k = 2 + static_cast<int> (rng() % 3u);
    else if (dur > 10.0f)
        k = 2 + static_cast<int> (rng() % 2u);

    const int sub = clear != nullptr ? static_cast<int> (std::min<int64_t> (segLen / k, clear->longest())) : segLen / k;
    const int xf = std::max (64, std::min (sampleRate / 20, saturateToInt (sub * 0.05)));
    // A sub-segment shorter than its crossfade would reach before the start of the
    // joined buffer.
    if (sub < xf)
        return 0;

    // A start is redrawn up to three times while it is quiet; one still quiet after
    // that moves to the loudest block, which takes no draw.
    const float* h = heardIn != nullptr ? heardIn : x;
    const bool centred = carriesOffset (h, n);
    const double sound = soundEnergy (h, n, sampleRate, sub, kProbeStride, centred);
    const auto inside = [&] (int64_t at) { return placedInside (clear, at, sub); };
    int loudest = -1;
    std::vector<int> starts (static_cast<size_t> (k));
    for (auto& s : starts)
    {
        s = inside (uniformInt (rng, 0, n - sub));
        bool heard = probeEnergy (h, s, sub, kProbeStride, centred) >= sound;
        for (int retry = 0; retry < 3 && ! heard; ++retry)
        {
            s = inside (uniformInt (rng, 0, n - sub));
            heard = probeEnergy (h, s, sub, kProbeStride, centred) >= sound;
        }
        if (! heard)
        {
            if (loudest < 0)
                loudest = inside (soundedStart (h, n, sampleRate, sub, centred, [&] (int at) {
                    return probeEnergy (h, at, sub, kProbeStride, centred) >= sound;
                }));
            s = loudest;
        }
    }
    std::sort (starts.begin(), starts.end());

    // Each signal's segments are matched to its own median level.
    const auto join = [&] (const float* from, LargePageVector<float>& to) {
        std::vector<float> rms (static_cast<size_t> (k));
        for (int i = 0; i < k; ++i)
        {
            double sum = 0.0;
            for (int j = 0; j < sub; ++j)
                sum += static_cast<double> (from[starts[(size_t) i] + j]) * from[starts[(size_t) i] + j];
            rms[(size_t) i] = static_cast<float> (std::sqrt (sum / sub));
        }
        std::vector<float> sorted = rms;
        std::sort (sorted.begin(), sorted.end());
        const float reference = sorted[(size_t) (k / 2)];

        to.assign (static_cast<size_t> (k * sub - (k - 1) * xf), 0.0f);
        int written = 0;
        for (int i = 0; i < k; ++i)
        {
            const float r = rms[(size_t) i];
            const float gain = r > 0.05f * reference ? std::clamp (reference / r, 0.5f, 2.0f) : 1.0f;
            const float* src = from + starts[(size_t) i];
            float* dst = to.data() + (i == 0 ? 0 : written - xf);
            const int fadeLen = i == 0 ? 0 : xf;
            for (int j = 0; j < fadeLen; ++j)
            {
                const float fade = static_cast<float> (j) / static_cast<float> (xf);
                dst[j] = dst[j] * (1.0f - fade) + src[j] * gain * fade;
            }
            for (int j = fadeLen; j < sub; ++j)
                dst[j] = src[j] * gain;
            written = static_cast<int> (dst - to.data()) + sub;
        }
        return written;
    };
    if (heardIn != nullptr)
        join (heardIn, heardJoined);
    return join (x, joined);
}

/** Short inputs: one segment at a random place, or where the sound is (soundedStart)
        when the random place is quiet. Every sample is looked at: a short input is cheap. The
        middle half must hold sound too: the stretch's windows read a segment's ends only
        faintly, so a word at the very edge of an otherwise quiet segment would come out
        as a near-silent result. */
int singleSegment (const float* x, const float* heardIn, int n, int sampleRate, int segLen, Rng& rng,
                   LargePageVector<float>& segment, LargePageVector<float>& heardSegment, const ClearOfLostSides* clear)
{
    const float* h = heardIn != nullptr ? heardIn : x;
    if (clear != nullptr)
        segLen = static_cast<int> (std::min<int64_t> (segLen, clear->longest()));
    const auto inside = [&] (int64_t at) { return placedInside (clear, at, segLen); };
    int s = inside (uniformInt (rng, 0, n - segLen));
    const bool centred = carriesOffset (h, n);
    const double sound = soundEnergy (h, n, sampleRate, segLen, 1, centred);
    const auto heardAt = [&] (int at) {
        return probeEnergy (h, at, segLen, 1, centred) >= sound
            && probeEnergy (h, at + segLen / 4, std::max (1, segLen / 2), 1, centred) >= sound;
    };
    if (! heardAt (s))
        s = inside (soundedStart (h, n, sampleRate, segLen, centred, heardAt));
    segment.assign (x + s, x + s + segLen);
    if (heardIn != nullptr)
        heardSegment.assign (heardIn + s, heardIn + s + segLen);
    return segLen;
}

/** Window length for the given target, stretch and (source) input length. */
int chooseWindowSize (int sampleRate, float windowSizeSec, float stretch, int n) noexcept
{
    const int w = saturateToInt (static_cast<float> (sampleRate) * windowSizeSec);
    int64_t lo = 8192, hi = 16384;
    if (stretch > 80.0f)
        lo = 32768, hi = 65536;
    else if (stretch > 50.0f)
        lo = 16384, hi = 32768;
    int N = static_cast<int> (std::clamp (nearestPowerOfTwo (w), lo, hi));

    // Short sources get shorter windows, so that enough distinct frames are read.
    const int wholeStretch = std::max (1, saturateToInt (stretch));
    while (N > 2048)
    {
        const int h = std::max (1, (N / 4) / wholeStretch);
        if (N < n && (n - N) / h > 38)
            break;
        N /= 2;
    }
    return N;
}

/** The window to stretch with: the chosen one, or when none of its places in the input
        holds sound in its middle half, the longest shorter one (down to 2048) that has such
        a place. At large stretches the chosen window spans seconds; a voice's words, cut
        short at a segment's edges by a pause, then sit only where any window reads them at
        a faint edge weight, and the whole stretch comes out as near-silence. */
int windowHearingSound (const float* x, int n, int sampleRate, int chosen)
{
    if (chosen >= n || HeardWindows (x, n, sampleRate, chosen).any())
        return chosen;
    for (int N = chosen / 2; N >= 2048; N /= 2)
        if (HeardWindows (x, n, sampleRate, N).any())
            return N;
    return chosen;
}

/** Whether the input holds sound that no place of an N-sample window reads in its
        middle half: a sound at the input's ends. */
bool soundOnlyAtWindowEdges (const float* x, int n, int sampleRate, int N)
{
    if (HeardWindows (x, n, sampleRate, N).any())
        return false;
    const int stride = std::max (1, N / 512);
    return loudestBlockEnergy (x, n, sampleRate, N, stride, carriesOffset (x, n)) > kSilentEnergy;
}
} // namespace vantelo::paulstretch
