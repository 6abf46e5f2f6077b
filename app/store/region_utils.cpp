/*
 * Turns trim requests, given in seconds or as fractions of the file, into ordered regions and
 * decides which may replace the current one. A request is clamped to the file before its length is
 * judged. The silence check maps a region to peak bins through the same clamped fractions that
 * normalizedRange gives. No state is kept between calls.
 */
#include "store/region_utils.h"

#include "vantelo/sound_lengths.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vantelo
{
namespace
{
constexpr double kWholeFileMargin = 0.05;
// A region the engine takes once its ends are rounded to whole frames.
constexpr double kMinAcceptedLength = kShortestSoundSeconds - kShortestSoundSlackSeconds;
constexpr double kSeekGuard = 0.001;
constexpr float kSilenceThreshold = 0.001f;

double clampUnit (double v)
{
    return std::clamp (v, 0.0, 1.0);
}

/** Bin index from a fraction in [0, 1]; truncates toward zero. */
int64_t binOf (double fraction, size_t n)
{
    // A fraction of 1 gives n, one past the last bin, so callers bound the result.
    return static_cast<int64_t> (fraction * static_cast<double> (n));
}
} // namespace

bool SampleRegion::isFullFile (double duration, double tolerance) const
{
    return start <= tolerance && end >= duration - tolerance;
}

bool SampleRegion::fits (double duration, double tolerance) const
{
    return start >= -tolerance && end <= duration + tolerance && end - start >= 1.0 - tolerance;
}

SampleRegion SampleRegion::clampedToFileDuration (double duration) const
{
    const double s = start < 0.0 ? 0.0 : std::min (start, duration);
    // Comparing with the clamped start keeps the end from falling below it: -5 to -3 becomes 0 to
    // 0.
    const double e = s > end ? s : std::min (end, duration);
    return { s, e };
}

std::optional<SampleRegion> applyRegionBackstop (const std::optional<SampleRegion>& current,
                                                 const std::optional<SampleRegion>& requested, double duration)
{
    if (! (duration > 0.0) || ! requested)
        return std::nullopt;
    const auto r = requested->clampedToFileDuration (duration);
    // Tested before the minimum length, so selecting all of a very short file still means the
    // whole file. In a 10 s file, 0.03 to 9.96 counts as whole.
    if (r.start <= kWholeFileMargin && r.end >= duration - kWholeFileMargin)
        return std::nullopt;
    if (r.end - r.start >= kMinAcceptedLength)
        return r;
    return current;
}

SampleRegion regionFromNormalized (double a, double b, double duration)
{
    const double x = clampUnit (a) * duration;
    const double y = clampUnit (b) * duration;
    return { std::min (x, y), std::max (x, y) };
}

std::pair<double, double> normalizedRange (const SampleRegion& region, double duration)
{
    if (! (duration > 0.0))
        return { 0.0, 1.0 };
    return { clampUnit (region.start / duration), clampUnit (region.end / duration) };
}

double clampSeekIntoRegion (double position, double start, double end)
{
    const double hi = end - kSeekGuard;
    // std::clamp needs an upper bound not below the lower one, which a region under 1 ms would
    // break.
    if (hi <= start)
        return start;
    return std::clamp (position, start, hi);
}

bool isRegionSilent (const std::vector<float>& peaks, double duration, const SampleRegion& region)
{
    if (peaks.empty() || ! (duration > 0.0))
        return false;
    // A region that is not a number cannot be judged: never refuse it as silent.
    if (! std::isfinite (region.start) || ! std::isfinite (region.end) || ! std::isfinite (duration))
        return false;

    const size_t n = peaks.size();
    const int64_t last_bin = static_cast<int64_t> (n) - 1;
    const int64_t first = std::clamp<int64_t> (binOf (clampUnit (region.start / duration), n), 0, last_bin);
    const int64_t e = binOf (clampUnit (region.end / duration), n);
    // The bin holding the end is scanned too: with 8 peaks over 8 s, 2 to 4 s reads bins 2, 3 and
    // 4.
    const int64_t last = e < first ? first : std::min (e, last_bin);
    // The negated comparison makes a NaN peak count as sound.
    for (int64_t i = first; i <= last; ++i)
        if (! (peaks[(size_t) i] < kSilenceThreshold))
            return false;
    return true;
}

std::string formatRegionTime (double seconds)
{
    // Non-finite and absurdly large values would make the rounding undefined.
    if (! std::isfinite (seconds) || seconds < 0.0)
        seconds = 0.0;
    seconds = std::min (seconds, 9.0e15);
    // Rounded before the split, so 59.6 gives 1:00 and not 0:60. Minutes run on past an hour: 3725
    // gives 62:05.
    const long long s = std::llround (seconds);
    const long long sec = s % 60;
    return std::to_string (s / 60) + (sec < 10 ? ":0" : ":") + std::to_string (sec);
}

std::string formattedRange (const SampleRegion& region)
{
    return formatRegionTime (region.start) + " \xE2\x80\x93 " + formatRegionTime (region.end);
}
} // namespace vantelo
