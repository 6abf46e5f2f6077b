#include "render/level_ride.h"

#include "render/master_fade.h"
#include "render/true_peak.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace vantelo
{
using namespace stereo;

namespace
{
// A stretch is a third of the body, at most 30 s: a fixed 30-s stretch spans more than
// half of a one-minute body, so no two stretches could differ by a buried passage.
constexpr int kLongestStretchSeconds = 30;
constexpr int kLocalSeconds = 5; // the level a second is judged by: the seconds around it
constexpr int kSmoothSeconds = 3; // the boost moves over this many seconds at the least
// The first and the last seconds inside the fades, where a listener meets the level and
// leaves it.
constexpr float kEndSeconds = 15.0f;

/** The gain at sample i: straight between the centres of neighbouring seconds. */
float gainAt (const std::vector<float>& gains, int B, int i) noexcept
{
    const int N = static_cast<int> (gains.size());
    const float pos = (static_cast<float> (i) - 0.5f * static_cast<float> (B)) / static_cast<float> (B);
    const int k = std::clamp (static_cast<int> (std::floor (pos)), 0, N - 1);
    const int k1 = std::min (k + 1, N - 1);
    const float t = std::clamp (pos - static_cast<float> (k), 0.0f, 1.0f);
    return (1.0f - t) * gains[static_cast<size_t> (k)] + t * gains[static_cast<size_t> (k1)];
}

/** Mean power of the channels present over samples [from, to), each sample times its
    gain when gains are given. */
double spanPower (const StereoSignal& s, int from, int to, const std::vector<float>& gains = {})
{
    double sum = 0.0;
    int channels = 0;
    const int B = s.sampleRate;
    forEachChannel (s, [&] (float* x) {
        for (int i = from; i < to; ++i)
        {
            const double y = gains.empty() ? x[i] : static_cast<double> (x[i] * gainAt (gains, B, i));
            sum += y * y;
        }
        ++channels;
    });
    return to > from && channels > 0 ? sum / (static_cast<double> (to - from) * channels) : 0.0;
}

/** Lowers each second's gain so that the peaks it reaches stay at or under the ceiling
    (never under 1): a gain is interpolated between the centres of two neighbouring
    seconds, so each second's gain answers for the peaks of the seconds next to it too. */
void holdUnderCeiling (const StereoSignal& s, int B, std::vector<float>& gains)
{
    const int n = s.numSamples, N = static_cast<int> (gains.size());
    std::vector<float> peaks (static_cast<size_t> (N + 1), 0.0f);
    for (int j = 0; j <= N; ++j)
    {
        const int from = j * B, count = std::min (B, n - from);
        if (count > 0)
            forEachChannel (
                s, [&] (float* x) { peaks[static_cast<size_t> (j)] = peakOf (x + from, count, peaks[static_cast<size_t> (j)]); });
    }
    for (int j = 0; j < N; ++j)
    {
        float peak = 0.0f;
        for (int k = std::max (0, j - 1); k <= std::min (N, j + 1); ++k)
            peak = std::max (peak, peaks[static_cast<size_t> (k)]);
        if (peak > 0.0f)
            gains[static_cast<size_t> (j)] = std::max (1.0f, std::min (gains[static_cast<size_t> (j)], kCeiling / peak));
    }
}

double powerDb (double power) noexcept
{
    return 10.0 * std::log10 (std::max (power, 1e-20));
}

/** Mean power of the window of len seconds starting at j. */
double windowPower (const std::vector<double>& prefix, int j, int len)
{
    return (prefix[static_cast<size_t> (j + len)] - prefix[static_cast<size_t> (j)]) / len;
}

/** Moving average over `width` seconds, centred, the ends held. */
std::vector<float> smoothed (const std::vector<float>& x, int width)
{
    const int N = static_cast<int> (x.size()), half = width / 2;
    std::vector<float> y (x.size());
    for (int j = 0; j < N; ++j)
    {
        double sum = 0.0;
        for (int d = -half; d <= half; ++d)
            sum += x[static_cast<size_t> (std::clamp (j + d, 0, N - 1))];
        y[static_cast<size_t> (j)] = static_cast<float> (sum / (2 * half + 1));
    }
    return y;
}
} // namespace

float rideBuriedStretches (const StereoSignal& s, RideLimits limits)
{
    const int n = s.numSamples, sr = s.sampleRate;
    if (! present (s) || sr <= 0)
        return 0.0f;
    const int B = sr, N = n / B;
    // The fades: 3.5 s (a quarter of the length at most) at the start, and at the end as
    // much, or the quiet tail after the body when the fade-out grows over it.
    const int fade = std::min (n / 4, static_cast<int> (3.5f * static_cast<float> (sr)));
    const int first = (fade + B - 1) / B;
    int last = (n - fade) / B, bodyTo = n - fade;
    if (last - first < 3 * kLocalSeconds)
        return 0.0f;
    const std::vector<float> levels = blockLevels (s, B, N);
    if (limits.tailIsFaded)
    {
        const int bodyEnd = loudBodyEnd (levels);
        if (bodyEnd >= 0 && static_cast<int64_t> (n) - static_cast<int64_t> (bodyEnd) * B >= fade)
        {
            last = std::min (last, bodyEnd);
            bodyTo = std::min (bodyTo, bodyEnd * B);
        }
    }
    const int stretch = std::min (kLongestStretchSeconds, (last - first) / 3);
    if (stretch < kLocalSeconds)
        return 0.0f;

    std::vector<double> prefix (static_cast<size_t> (N) + 1, 0.0);
    for (int j = 0; j < N; ++j)
        prefix[static_cast<size_t> (j) + 1] = prefix[static_cast<size_t> (j)]
            + static_cast<double> (levels[static_cast<size_t> (j)]) * levels[static_cast<size_t> (j)];
    double loudest = 0.0, quietest = 1e300;
    for (int j = first; j + stretch <= last; ++j)
    {
        const double p = windowPower (prefix, j, stretch);
        loudest = std::max (loudest, p);
        quietest = std::min (quietest, p);
    }
    const double spreadDb = powerDb (loudest) - powerDb (quietest);
    // A short take stretched into minutes spreads its onset or its decay over the result:
    // one end can sit far under the other with no stretch of a third of the body buried.
    // The ends are measured from the fades themselves, to the sample.
    const int endLength = std::min (static_cast<int> (kEndSeconds * static_cast<float> (sr)), (bodyTo - fade) / 2);
    const double firstEnd = powerDb (spanPower (s, fade, fade + endLength));
    const double lastEnd = powerDb (spanPower (s, bodyTo - endLength, bodyTo));
    const bool buried = spreadDb > kBuriedStretchDb;
    if (! (loudest > 0.0) || ! (buried || std::abs (firstEnd - lastEnd) >= kEndsApartDb))
        return 0.0f;

    // Each second's gain towards the target, by the level of the seconds around it; the
    // seconds outside the fades take the gain of the nearest one inside.
    const auto gainsToward = [&] (double target) {
        std::vector<float> boostDb (static_cast<size_t> (N), 0.0f);
        for (int j = first; j < last; ++j)
        {
            const int from = std::clamp (j - kLocalSeconds / 2, first, last - kLocalSeconds);
            const double local = powerDb (windowPower (prefix, from, kLocalSeconds));
            boostDb[static_cast<size_t> (j)] = static_cast<float> (
                std::clamp (target - local, 0.0, static_cast<double> (kMaxRideBoostDb)));
        }
        for (int j = 0; j < first; ++j)
            boostDb[static_cast<size_t> (j)] = boostDb[static_cast<size_t> (first)];
        for (int j = last; j < N; ++j)
            boostDb[static_cast<size_t> (j)] = boostDb[static_cast<size_t> (last - 1)];
        // Twice over the smoothing width: the boost ramps over about twice that, never steps.
        boostDb = smoothed (smoothed (boostDb, kSmoothSeconds), kSmoothSeconds);
        std::vector<float> gains (static_cast<size_t> (N));
        for (int j = 0; j < N; ++j)
            gains[static_cast<size_t> (j)] = std::pow (10.0f, boostDb[static_cast<size_t> (j)] / 20.0f);
        if (limits.holdCeiling)
            holdUnderCeiling (s, B, gains);
        return gains;
    };
    // The ride of a buried stretch first; only ends that it leaves far apart bring the
    // quieter one towards kEndsTargetDb under the louder one.
    const double buriedTarget = powerDb (loudest) - kRideTargetDb;
    std::vector<float> gains = buried ? gainsToward (buriedTarget) : std::vector<float> (static_cast<size_t> (N), 1.0f);
    const double endsDb = std::abs (powerDb (spanPower (s, fade, fade + endLength, gains))
                                    - powerDb (spanPower (s, bodyTo - endLength, bodyTo, gains)));
    if (endsDb >= kEndsApartDb)
        gains = gainsToward (std::max (buriedTarget, std::max (firstEnd, lastEnd) - kEndsTargetDb));

    forEachChannel (s, [&] (float* x) {
        for (int i = 0; i < n; ++i)
            x[i] *= gainAt (gains, B, i);
    });
    if (limits.holdCeiling && n > 3)
    {
        const float peak = linkedTruePeak (s);
        if (peak > kCeiling)
            scale (s, gainToCeiling (peak));
    }
    const float most = 20.0f * std::log10 (*std::max_element (gains.begin(), gains.end()));
    std::fprintf (stderr,
                  "[Vantelo:Chain] Level ride: quietest %d s %.1f dB under the loudest, ends %.1f dB apart, raised by up to "
                  "%.1f dB\n",
                  stretch,
                  spreadDb,
                  endsDb,
                  dbl (most));
    return most;
}
} // namespace vantelo
