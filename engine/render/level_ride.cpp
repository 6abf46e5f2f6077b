#include "render/level_ride.h"

#include "core/stereo_concurrency.h"
#include "dsp/end_fade.h"
#include "dsp/sound_presence.h"
#include "render/master_fade.h"
#include "render/loudness_meter.h"
#include "render/true_peak.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace vantelo
{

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
constexpr int kLoweringPasses = 3; // how often the bound on a louder end comes down again
constexpr double kMeterSlackDb = 0.1;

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
    stereo::forEachChannel (s, [&] (float* x) {
        for (int i = from; i < to; ++i)
        {
            const double y = gains.empty() ? x[i] : static_cast<double> (x[i] * gainAt (gains, B, i));
            sum += y * y;
        }
        ++channels;
    });
    return to > from && channels > 0 ? sum / (static_cast<double> (to - from) * channels) : 0.0;
}

/** K-weighted loudness of samples [from, to) of the channels present, each sample times
    its gain when gains are given, read as a meter of a stereo signal reads it. */
double spanLoudness (const StereoSignal& s, int from, int to, const std::vector<float>& gains)
{
    const size_t length = static_cast<size_t> (std::max (0, to - from));
    std::vector<float> y[2];
    const float* channels[2] = {};
    int count = 0;
    stereo::forEachChannel (s, [&] (float* x) {
        // Without gains the span is read where it lies: a copy would only cost its pages.
        if (gains.empty())
        {
            channels[count++] = x + from;
            return;
        }
        std::vector<float>& c = y[count];
        c.resize (length);
        for (int i = from; i < to; ++i)
            c[static_cast<size_t> (i - from)] = x[i] * gainAt (gains, s.sampleRate, i);
        channels[count++] = c.data();
    });
    return measureLinkedLoudness (channels, count, to - from, s.sampleRate);
}

/** The first and the last seconds inside the fades: their powers in dB, how far apart
    they lie by the larger of their power and their loudness, by how much more their
    loudness sets them apart than their power, and whether one of them is digital silence
    (a chain's opening before its sound, a tail past it): no level to bring the other end
    towards, only a place the sound does not reach. */
struct RideEnds
{
    double first, last, apart, heardOver;
    bool oneIsSilent;
};

/** Lowers each second's raise so that the peaks it reaches stay at or under the ceiling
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
            stereo::forEachChannel (
                s, [&] (float* x) { peaks[static_cast<size_t> (j)] = peakOf (x + from, count, peaks[static_cast<size_t> (j)]); });
    }
    for (int j = 0; j < N; ++j)
    {
        float peak = 0.0f;
        for (int k = std::max (0, j - 1); k <= std::min (N, j + 1); ++k)
            peak = std::max (peak, peaks[static_cast<size_t> (k)]);
        // A gain under 1 (a cut) only lowers peaks, and a raise never goes under 1.
        if (peak > 0.0f)
            gains[static_cast<size_t> (j)] = std::min (gains[static_cast<size_t> (j)], std::max (1.0f, kCeiling / peak));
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

/** What the ride reads off a result once: where its fades and its ends lie, and the
    running sum of its whole seconds' powers. */
struct RideFrame
{
    const StereoSignal& s;
    int B, N, fade, first, endsTo, endLength;
    /** Read the ends' loudness too, over kEndSeconds each as a meter reads them even where
        they overlap: only where nothing but a uniform gain follows the ride. A loudness
        stage and its limiter reshape the levels after it. */
    bool heardToo;
    std::vector<double> prefix;

    /** Each second in [first, to) its gain towards the target, by the level of the
        seconds around it, and lowered where the level would pass `highest`; the seconds
        outside take the gain of the nearest one inside. */
    std::vector<float> gainsToward (int to, double target, double highest) const
    {
        std::vector<float> boostDb (static_cast<size_t> (N), 0.0f);
        for (int j = first; j < to; ++j)
        {
            const int from = std::clamp (j - kLocalSeconds / 2, first, to - kLocalSeconds);
            const double local = powerDb (windowPower (prefix, from, kLocalSeconds));
            boostDb[static_cast<size_t> (j)] = static_cast<float> (
                std::min (std::clamp (target - local, 0.0, static_cast<double> (kMaxRideBoostDb)), highest - local));
        }
        for (int j = 0; j < first; ++j)
            boostDb[static_cast<size_t> (j)] = boostDb[static_cast<size_t> (first)];
        for (int j = to; j < N; ++j)
            boostDb[static_cast<size_t> (j)] = boostDb[static_cast<size_t> (to - 1)];
        // Twice over the smoothing width: the boost ramps over about twice that, never steps.
        boostDb = smoothed (smoothed (boostDb, kSmoothSeconds), kSmoothSeconds);
        std::vector<float> gains (static_cast<size_t> (N));
        for (int j = 0; j < N; ++j)
            gains[static_cast<size_t> (j)] = std::pow (10.0f, boostDb[static_cast<size_t> (j)] / 20.0f);
        return gains;
    }

    /** The ends under gains (none: as they are), by their power and by their loudness:
        K-weighting hears a bright end louder than a dark one of the same power, and can
        put ends past the line that their powers stay under. */
    RideEnds endsWith (const std::vector<float>& gains) const
    {
        const double firstPower = spanPower (s, fade, fade + endLength, gains);
        const double lastPower = spanPower (s, endsTo - endLength, endsTo, gains);
        const double firstEnd = powerDb (firstPower), lastEnd = powerDb (lastPower);
        const double powers = std::abs (firstEnd - lastEnd);
        const int heardLength = std::min (static_cast<int> (kEndSeconds * static_cast<float> (B)), endsTo - fade);
        double firstHeard = 0.0, lastHeard = 0.0;
        if (heardToo) // the two ends on cores of their own
            bothAtOnce (
                heardLength >= kSplitMinSamples,
                [&] { firstHeard = spanLoudness (s, fade, fade + heardLength, gains); },
                [&] { lastHeard = spanLoudness (s, endsTo - heardLength, endsTo, gains); });
        const double heard = heardToo ? std::abs (firstHeard - lastHeard) : powers;
        return RideEnds { firstEnd,
                          lastEnd,
                          std::max (powers, heard),
                          std::max (0.0, heard - powers),
                          std::min (firstPower, lastPower) <= kSilentEnergy };
    }
};

/** Gains over [first, to) that bring the louder of the ends `raised` leaves towards
    kEndsTargetDb over the quieter one as heard, raising towards the target as before;
    with keepLevel, as much power in the whole as `gains` gave it. `lowered` says by how
    much at the most, dB. */
std::vector<float> lowerLouderEnd (const RideFrame& f, const std::vector<float>& gains, const RideEnds& raised, int to,
                                   double target, bool keepLevel, double& lowered)
{
    const double level = keepLevel ? spanPower (f.s, 0, f.s.numSamples, gains) : 0.0;
    // A 15-s end is a mean of loud and quiet seconds, each lowered by its own level: the
    // bound on the louder end's power comes down by what the ends still lie over the
    // target, a few times at the most, and never under the quieter end itself.
    const double quieter = std::min (raised.first, raised.last);
    double highest = std::max (quieter, quieter + kEndsTargetDb - raised.heardOver);
    std::vector<float> cut = f.gainsToward (to, target, highest);
    for (int pass = 0; pass < kLoweringPasses; ++pass)
    {
        const double over = f.endsWith (cut).apart - kEndsTargetDb;
        if (over < 1.0 || highest <= quieter)
            break;
        highest = std::max (quieter, highest - over);
        cut = f.gainsToward (to, target, highest);
    }
    lowered = -20.0 * std::log10 (*std::min_element (cut.begin(), cut.end()));
    if (keepLevel)
    {
        const auto makeUp = static_cast<float> (std::sqrt (level / std::max (spanPower (f.s, 0, f.s.numSamples, cut), 1e-30)));
        for (float& g : cut)
            g *= makeUp;
    }
    return cut;
}

/** The frame a ride reads a result through, with where its body and its ends stop;
    empty where the body is too short to ride. */
struct RideSetup
{
    RideFrame frame;
    int last, endsLast, stretch;
};

/** How far apart the ends may lie by our reading before they are brought together: where
    the level is final, other meters read it, and their K-weighting, gating and blocks set
    the ends up to kMeterSlackDb further apart than ours does (a tenth of a dB on results
    whose ends lie 10-12 dB apart). */
double endsLine (RideLimits limits) noexcept
{
    return limits.levelIsFinal ? kEndsApartDb - kMeterSlackDb : kEndsApartDb;
}

/** Whether the quiet tail between the loud body's end (second `last`) and the closing
    fade (second `endsLast`) holds a stretch buried under the loudest one ahead of the
    fade: the fade covers a minute of such a tail at the most, and the rest is heard at its
    own level, minutes of it on a long result. */
bool tailIsBuried (const std::vector<double>& prefix, int first, int last, int endsLast)
{
    const int stretch = std::min (kLongestStretchSeconds, (endsLast - first) / 3);
    if (endsLast <= last || stretch < kLocalSeconds)
        return false;
    double loudest = 0.0, quietest = std::numeric_limits<double>::infinity();
    for (int j = first; j + stretch <= endsLast; ++j)
    {
        const double p = windowPower (prefix, j, stretch);
        loudest = std::max (loudest, p);
        if (j + stretch > last) // reaches into the tail
            quietest = std::min (quietest, p);
    }
    return loudest > 0.0 && powerDb (loudest) - powerDb (quietest) > kBuriedStretchDb;
}

/** With rideQuietTail, a buried quiet tail ahead of the closing fade belongs to the body
    the ride reads and rides, unless the ends lie far enough apart for the ride towards
    the louder end to take it up to the fade anyway; without it, the body ends at the last
    loud second. */
std::optional<RideSetup> rideSetup (const StereoSignal& s, RideLimits limits, bool rideQuietTail)
{
    const int n = s.numSamples, sr = s.sampleRate;
    if (! stereo::present (s) || sr <= 0)
        return std::nullopt;
    const int B = sr, N = n / B;
    // The fades: 3.5 s (a quarter of the length at most) at the start, and at the end as
    // much, or the quiet tail after the body when the fade-out grows over it.
    const int fade = endFadeLength (n, static_cast<float> (sr));
    const int first = (fade + B - 1) / B;
    int last = (n - fade) / B, bodyTo = n - fade;
    if (last - first < 3 * kLocalSeconds)
        return std::nullopt;
    const std::vector<float> levels = blockLevels (s, B, N);
    std::vector<double> prefix (static_cast<size_t> (N) + 1, 0.0);
    for (int j = 0; j < N; ++j)
        prefix[static_cast<size_t> (j) + 1] = prefix[static_cast<size_t> (j)]
            + static_cast<double> (levels[static_cast<size_t> (j)]) * levels[static_cast<size_t> (j)];
    // The ends are judged up to where the closing fade starts: a fade grown over a long
    // quiet tail covers 30 % of the result at the most, and leaves the start of that tail
    // to be heard at full level.
    int endsTo = bodyTo, endsLast = last;
    if (limits.tailIsFaded)
    {
        const int bodyEnd = loudBodyEnd (levels);
        if (bodyEnd >= 0 && static_cast<int64_t> (n) - static_cast<int64_t> (bodyEnd) * B >= fade)
        {
            last = std::min (last, bodyEnd);
            bodyTo = std::min (bodyTo, bodyEnd * B);
        }
        endsTo = n - grownFadeOut (levels, n, B, fade);
        endsLast = endsTo > bodyTo ? endsTo / B : last;
    }
    const int endLength = std::min (static_cast<int> (kEndSeconds * static_cast<float> (sr)), (endsTo - fade) / 2);
    RideSetup setup {
        RideFrame { s, B, N, fade, first, endsTo, endLength, limits.levelIsFinal, std::move (prefix) }, last, endsLast, 0
    };
    if (rideQuietTail && tailIsBuried (setup.frame.prefix, first, last, endsLast))
    {
        const RideEnds ends = setup.frame.endsWith ({});
        if (ends.oneIsSilent || ! (ends.apart >= endsLine (limits)))
            setup.last = endsLast;
    }
    setup.stretch = std::min (kLongestStretchSeconds, (setup.last - first) / 3);
    if (setup.stretch < kLocalSeconds)
        return std::nullopt;
    return setup;
}

/** Loudness of the whole of the channels present, read together. */
float wholeLoudness (const StereoSignal& s)
{
    const float* channels[2] = {};
    int count = 0;
    stereo::forEachChannel (s, [&] (float* x) { channels[count++] = x; });
    return measureLinkedLoudness (channels, count, s.numSamples, s.sampleRate);
}

/** Each sample of the channels present times its gain. */
void applyGains (const StereoSignal& s, const std::vector<float>& gains)
{
    stereo::forEachChannel (s, [&] (float* x) {
        for (int i = 0; i < s.numSamples; ++i)
            x[i] *= gainAt (gains, s.sampleRate, i);
    });
}
} // namespace

float rideBuriedStretches (const StereoSignal& s, RideLimits limits)
{
    std::optional<RideSetup> setup = rideSetup (s, limits, true);
    if (! setup)
        return 0.0f;
    const RideFrame& frame = setup->frame;
    const std::vector<double>& prefix = frame.prefix;
    const int n = s.numSamples, B = frame.B, N = frame.N, first = frame.first, last = setup->last, endsLast = setup->endsLast,
              stretch = setup->stretch;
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
    const RideEnds unridden = frame.endsWith ({});
    const bool buried = spreadDb > kBuriedStretchDb;
    // Ends are brought together only where both sound: towards an end of digital silence
    // the louder one would come down by a hundred dB and more, past what any loudness
    // stage gives back.
    const double line = unridden.oneIsSilent ? std::numeric_limits<double>::infinity() : endsLine (limits);
    if (! (loudest > 0.0) || ! (buried || unridden.apart >= line))
        return 0.0f;

    const auto held = [&] (std::vector<float> gains) {
        if (limits.holdCeiling)
            holdUnderCeiling (s, B, gains);
        return gains;
    };
    constexpr double unbounded = std::numeric_limits<double>::infinity();
    // The ride of a buried stretch first; only ends that it leaves far apart bring the
    // quieter one towards kEndsTargetDb under the louder one.
    const double buriedTarget = powerDb (loudest) - kRideTargetDb;
    std::vector<float> gains = buried ? held (frame.gainsToward (last, buriedTarget, unbounded))
                                      : std::vector<float> (static_cast<size_t> (N), 1.0f);
    const double endsDb = (buried ? frame.endsWith (gains) : unridden).apart;
    double lowered = 0.0;
    if (endsDb >= line)
    {
        const double endsTarget = std::max (buriedTarget, std::max (unridden.first, unridden.last) - kEndsTargetDb);
        gains = held (frame.gainsToward (endsLast, endsTarget, unbounded));
        // A quiet end more than kMaxRideBoostDb under the target stays far apart (a tail
        // decayed 30 dB): a raise past that would lift its noise as well, so the louder
        // end comes down to kEndsTargetDb over it instead. The loudness stage gives the
        // whole back on the stereo road; where none follows, the ride itself does.
        if (const RideEnds raised = frame.endsWith (gains); raised.apart >= line)
            gains = held (lowerLouderEnd (frame, gains, raised, endsLast, endsTarget, limits.levelIsFinal, lowered));
    }

    applyGains (s, gains);
    if (limits.holdCeiling && n > 3)
    {
        const float peak = linkedTruePeak (s);
        if (peak > kCeiling)
            stereo::scale (s, stereo::gainToCeiling (peak));
    }
    const float most = 20.0f * std::log10 (*std::max_element (gains.begin(), gains.end()));
    char lowerNote[64] = "";
    if (lowered > 0.0)
        std::snprintf (lowerNote, sizeof lowerNote, ", the louder end lowered by up to %.1f dB", lowered);
    std::fprintf (stderr,
                  "[Vantelo:Chain] Level ride: quietest %d s %.1f dB under the loudest, ends %.1f dB apart, raised by up to "
                  "%.1f dB%s\n",
                  stretch,
                  spreadDb,
                  endsDb,
                  stereo::dbl (most),
                  lowerNote);
    return most;
}

float lowerEndsFarApart (const StereoSignal& s)
{
    // Where nothing but the master fade follows: its fade-out grown over a quiet tail and
    // the level final; the caller holds the ceiling again.
    constexpr RideLimits finalLevel { .tailIsFaded = true, .holdCeiling = false, .levelIsFinal = true };
    const std::optional<RideSetup> setup = rideSetup (s, finalLevel, false);
    if (! setup)
        return 0.0f;
    const RideEnds ends = setup->frame.endsWith ({});
    if (ends.oneIsSilent || ! (ends.apart >= endsLine (finalLevel)))
        return 0.0f;
    // No raise towards a target: the louder end only comes down.
    double lowered = 0.0;
    const std::vector<float> cut = lowerLouderEnd (
        setup->frame, {}, ends, setup->endsLast, -std::numeric_limits<double>::infinity(), false, lowered);
    if (! (lowered > 0.0))
        return 0.0f;
    // The whole gets back the loudness the loudness stage gave it: the seconds over the
    // louder end's bound can fill the body, and lowering them alone would take as much
    // from the whole as they lay over it.
    const float loudness = wholeLoudness (s);
    applyGains (s, cut);
    stereo::scale (s, std::pow (10.0f, (loudness - wholeLoudness (s)) / 20.0f));
    std::fprintf (stderr,
                  "[Vantelo:Stereo] Ends %.1f dB apart after the ceiling: the louder end lowered by up to %.1f dB\n",
                  ends.apart,
                  lowered);
    return static_cast<float> (lowered);
}
} // namespace vantelo
