#include "render/master_fade.h"

#include "dsp/end_fade.h"
#include "dsp/sound_presence.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace vantelo
{

namespace
{
// The loud body's line: 3 dB (a gain of 0.71) under the level of the audible second at the
// 60th percentile, a rank counted in 25ths so that it stays an exact integer.
constexpr float kBodyLineGain = 0.71f;
constexpr size_t kBodyRankIn25 = 15;
// A fade-out grown over a quiet tail takes 30 % of the result, and a minute, at the most.
constexpr double kGrownFadeShare = 0.3;
constexpr double kGrownFadeSeconds = 60.0;
// The fade's S-curve is the logistic function over [-6, 6], stretched so that it runs from
// exactly 0 to 1: its value at -6, and its rise from -6 to 6.
constexpr float kSigmoidHalfWidth = 6.0f;
constexpr float kSigmoidAtStart = 0.002472623f;
constexpr float kSigmoidRise = 0.9950548f;
} // namespace

/** RMS of each of the first N blocks of B samples over both channels (a missing channel
    counts as silence): per block one double sum of the single-precision squares, the left
    channel's samples first. Four blocks are summed side by side, each in its own order,
    so that four additions are under way at once instead of one, and the two halves of the
    blocks on two threads. */
std::vector<float> blockLevels (const StereoSignal& s, int B, int N)
{
    std::vector<float> levels (static_cast<size_t> (N));
    const auto start = [B] (const float* x, int j) { return x + static_cast<size_t> (j) * static_cast<size_t> (B); };
    stereo::splitInTwo (N, int64_t { N } * B >= kSplitMinSamples, [&] (int from, int to) {
        int j = from;
        for (; j + 4 <= to; j += 4)
        {
            double sum[4] = {};
            stereo::forEachChannel (s, [&] (float* x) {
                const float *b0 = start (x, j), *b1 = start (x, j + 1), *b2 = start (x, j + 2), *b3 = start (x, j + 3);
                for (int i = 0; i < B; ++i)
                {
                    sum[0] += b0[i] * b0[i];
                    sum[1] += b1[i] * b1[i];
                    sum[2] += b2[i] * b2[i];
                    sum[3] += b3[i] * b3[i];
                }
            });
            for (int k = 0; k < 4; ++k)
                levels[static_cast<size_t> (j + k)] = static_cast<float> (std::sqrt (sum[k] / (2.0 * B)));
        }
        for (; j < to; ++j)
        {
            double sum = 0.0;
            stereo::forEachChannel (s, [&] (float* x) {
                const float* block = start (x, j);
                for (int i = 0; i < B; ++i)
                    sum += block[i] * block[i];
            });
            levels[static_cast<size_t> (j)] = static_cast<float> (std::sqrt (sum / (2.0 * B)));
        }
    });
    return levels;
}

int loudBodyEnd (const std::vector<float>& levels)
{
    std::vector<float> audible;
    for (float l : levels)
        if (l > 1e-5f)
            audible.push_back (l);
    if (audible.empty())
        return -1;
    std::sort (audible.begin(), audible.end());
    const size_t a = audible.size();
    const float H = kBodyLineGain * audible[std::min (a - 1, (kBodyRankIn25 * a) / 25)];
    const int N = static_cast<int> (levels.size());
    for (int j = N - 1; j >= 1; --j)
        if (levels[static_cast<size_t> (j)] >= H && levels[static_cast<size_t> (j - 1)] >= H)
            return j + 1;
    return N;
}

int grownFadeOut (const std::vector<float>& levels, int n, int B, int fadeOut)
{
    const int bodyEnd = loudBodyEnd (levels);
    if (bodyEnd < 0)
        return fadeOut;
    const int64_t tail = n - std::min<int64_t> (n, static_cast<int64_t> (bodyEnd) * B);
    if (tail < fadeOut)
        return fadeOut;
    const int64_t longest = std::min<int64_t> (static_cast<int64_t> (n * kGrownFadeShare),
                                               static_cast<int64_t> (B * kGrownFadeSeconds));
    return static_cast<int> (std::min<int64_t> (tail, std::max<int64_t> (fadeOut, longest)));
}

namespace
{
/** The longest run of 0.1-s windows under -60 dBFS in x[from, to), in windows of w. */
int longestSilentRun (const float* x, int from, int to, int w)
{
    constexpr double silent = 1.0e-6; // -60 dBFS as a mean square
    int run = 0, longest = 0;
    for (int s = from; s + w <= to; s += w)
    {
        run = probeEnergy (x, s, w, 1) < silent ? run + 1 : 0;
        longest = std::max (longest, run);
    }
    return longest;
}

/** The sigmoid fade gain at step j of F: 0 at j = 0, approaching 1 at j = F. */
float sigmoidFade (int j, int F) noexcept
{
    const float z = static_cast<float> (j) / static_cast<float> (F) * (2.0f * kSigmoidHalfWidth) - kSigmoidHalfWidth;
    const float g = (1.0f / (1.0f + std::exp (-z)) - kSigmoidAtStart) / kSigmoidRise;
    return std::clamp (g, 0.0f, 1.0f); // rounding must not lift a sample over the ceiling
}
} // namespace

void applyMasterFade (const StereoSignal& s, float fadeInSeconds, float fadeOutSeconds)
{
    const int n = s.numSamples;
    if (n <= 3 || ! stereo::present (s))
        return;
    const int sr = s.sampleRate;
    const int B = std::max (sr, 1);
    const int N = n / B;
    const int fi = endFadeLength (n, fadeInSeconds, static_cast<float> (sr));
    int fo = endFadeLength (n, fadeOutSeconds, static_cast<float> (sr));

    // Levels of whole seconds; a quiet tail after the last two loud seconds gets a longer
    // fade-out.
    if (N > 8)
        fo = grownFadeOut (blockLevels (s, B, N), n, B, fo);

    // Each gain is worked out once for both channels.
    for (int j = 0; j < fi; ++j)
    {
        const float g = sigmoidFade (j, fi);
        stereo::forEachChannel (s, [&] (float* x) { x[j] *= g; });
    }
    for (int j = 0; j < fo; ++j)
    {
        const float g = sigmoidFade (j, fo);
        stereo::forEachChannel (s, [&] (float* x) { x[n - 1 - j] *= g; });
    }
    std::fprintf (stderr,
                  "[Vantelo:Stereo] Master fade: in=%.2fs out=%.2fs (sigmoid, post-ceiling)\n",
                  static_cast<double> (fi) / sr,
                  static_cast<double> (fo) / sr);
}

SilentTail silentTailAheadOfFade (const float* x, int n, int sampleRate, float fadeOutSeconds)
{
    const int B = std::max (sampleRate, 1);
    const int N = n / B;
    if (x == nullptr || N <= 8)
        return {};
    const int fade = endFadeLength (n, fadeOutSeconds, static_cast<float> (B));
    // The missing channel counts as silence: one pass, then the levels as the channel's own.
    // Read only: the signal type carries writable channels for the stages that write.
    std::vector<float> levels = blockLevels ({ const_cast<float*> (x), nullptr, n, B }, B, N);
    for (float& l : levels)
        l *= std::sqrt (2.0f);
    const int bodyEnd = loudBodyEnd (levels);
    const int grown = grownFadeOut (levels, n, B, fade);
    if (bodyEnd < 0 || grown <= fade)
        return {};
    // A tail still audible ahead of the fade is the sound's own and keeps its level.
    const int w = std::max (1, B / 10);
    const int64_t silent = static_cast<int64_t> (longestSilentRun (x, std::min (n, bodyEnd * B), n - fade, w)) * w;
    if (silent < static_cast<int64_t> (5) * B)
        return {};
    return { grown, static_cast<int> (silent) };
}

int fadeOutOverSilentTail (float* x, int n, int sampleRate, float fadeOutSeconds)
{
    const SilentTail tail = silentTailAheadOfFade (x, n, sampleRate, fadeOutSeconds);
    const int grown = tail.grownFadeOut;
    if (grown == 0)
        return 0;
    // The fade already there stays under the new one: its last samples only sink further.
    for (int j = 0; j < grown; ++j)
        x[n - 1 - j] *= sigmoidFade (j, grown);
    std::fprintf (stderr,
                  "[Vantelo:Chain] Mono fade-out grown over a silent tail: %.2fs (%.1fs under -60 dBFS)\n",
                  static_cast<double> (grown) / std::max (sampleRate, 1),
                  static_cast<double> (tail.silentSamples) / std::max (sampleRate, 1));
    return grown;
}
} // namespace vantelo
