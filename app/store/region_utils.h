#pragma once
// Trim regions of the input file and the small pure functions every piece of trim
// handling goes through. None of them fails: callers may pass any values, including
// non-finite ones, and the functions clamp for themselves.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantelo
{
struct SampleRegion
{
    double start = 0.0; // seconds from the beginning of the input file
    double end = 0.0;

    /** The region reaches within tol of both ends of the file. */
    bool isFullFile (double duration, double tolerance) const;
    /** The region lies inside the file (within tol) and is at least one second long. */
    bool fits (double duration, double tolerance) const;
    SampleRegion clampedToFileDuration (double duration) const;

    bool operator== (const SampleRegion&) const = default;
};

/** The single place where the current region is replaced: empty means the whole file;
    a request that would leave less than 0.999 s is ignored and current stays. */
std::optional<SampleRegion> applyRegionBackstop (const std::optional<SampleRegion>& current,
                                                 const std::optional<SampleRegion>& requested, double duration);

SampleRegion regionFromNormalized (double a, double b, double duration);
std::pair<double, double> normalizedRange (const SampleRegion& region, double duration);
double clampSeekIntoRegion (double position, double start, double end);
bool isRegionSilent (const std::vector<float>& peaks, double duration, const SampleRegion& region);
std::string formatRegionTime (double seconds);
std::string formattedRange (const SampleRegion& region);
} // namespace vantelo
