/*
 * Checks the rules for a sample region, a start and end in seconds within a file of known
 * duration. The cases cover tolerance and clamping, the choice between a current and a requested
 * region, conversion to fractions, seeking, silence and time text. Many sit just either side of a
 * limit, so a changed rounding or comparison shows up here.
 */
#include "store/region_utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using vantelo::SampleRegion;

TEST (SampleRegion, WholeFileAndFitWithTolerance)
{
    EXPECT_TRUE ((SampleRegion { 0.04, 9.96 }).isFullFile (10.0, 0.05));
    // The end matches exactly, but the start is 0.06 in, past the 0.05 tolerance: both ends must
    // be near the file's.
    EXPECT_FALSE ((SampleRegion { 0.06, 10.0 }).isFullFile (10.0, 0.05));
    // The tolerance also eases the minimum length: 0.96 s passes and 0.94 s does not, which puts
    // the limit at 1.0 - 0.05.
    EXPECT_TRUE ((SampleRegion { 2.0, 2.96 }).fits (10.0, 0.05));
    EXPECT_FALSE ((SampleRegion { 2.0, 2.94 }).fits (10.0, 0.05));
    EXPECT_FALSE ((SampleRegion { 2.0, 10.1 }).fits (10.0, 0.05));
}

TEST (SampleRegion, ClampedToFileDuration)
{
    struct Case
    {
        SampleRegion in, out;
    };
    // A reversed region collapses onto its start instead of being swapped: 6..2 becomes 6..6.
    for (const auto& c : { Case { { -3, 4 }, { 0, 4 } }, Case { { 12, 15 }, { 10, 10 } }, Case { { 6, 2 }, { 6, 6 } } })
        EXPECT_EQ (c.in.clampedToFileDuration (10.0), c.out) << c.in.start << ".." << c.in.end;
}

TEST (RegionBackstop, ReplacesKeepsOrClearsTheRegion)
{
    using Opt = std::optional<SampleRegion>;
    struct Case
    {
        Opt current, requested;
        double duration;
        Opt expected;
    };
    // An empty result stands for the whole file, so -1..20, which covers all 10 s, also gives
    // none. Only a too short request falls back to the current region.
    const Case cases[] = {
        { SampleRegion { 2, 5 }, SampleRegion { 3, 4 }, 0.0, std::nullopt }, // no duration
        { SampleRegion { 2, 5 }, std::nullopt, 10.0, std::nullopt }, // nothing requested
        { SampleRegion { 2, 5 }, SampleRegion { 3, 3.5 }, 10.0, SampleRegion { 2, 5 } }, // too short: keep
        { std::nullopt, SampleRegion { 3, 3.5 }, 10.0, std::nullopt },
        { SampleRegion { 2, 5 }, SampleRegion { 0.03, 9.97 }, 10.0, std::nullopt }, // whole file
        { std::nullopt, SampleRegion { 0.03, 9.0 }, 10.0, SampleRegion { 0.03, 9.0 } },
        { std::nullopt, SampleRegion { -1, 20 }, 10.0, std::nullopt },
        { std::nullopt, SampleRegion { 3.0, 4.0 }, 10.0, SampleRegion { 3.0, 4.0 } }, // 1.0 s accepted
        { std::nullopt, SampleRegion { 3.0, 3.99 }, 10.0, std::nullopt }, // 0.99 s refused
    };
    for (const auto& c : cases)
        EXPECT_EQ (vantelo::applyRegionBackstop (c.current, c.requested, c.duration), c.expected);
}

TEST (RegionFractions, FromAndToNormalized)
{
    // Unlike clamping, reversed fractions are put in order: 0.8 and 0.2 of 10 s give 2..8.
    EXPECT_EQ (vantelo::regionFromNormalized (0.8, 0.2, 10), (SampleRegion { 2, 8 }));
    EXPECT_EQ (vantelo::regionFromNormalized (-0.5, 1.5, 10), (SampleRegion { 0, 10 }));
    // Without a positive duration there is nothing to divide by, so the full range comes back.
    EXPECT_EQ (vantelo::normalizedRange ({ 2, 8 }, 0.0), std::make_pair (0.0, 1.0));
    EXPECT_EQ (vantelo::normalizedRange ({ 2, 8 }, -1.0), std::make_pair (0.0, 1.0));
    EXPECT_EQ (vantelo::normalizedRange ({ -2, 20 }, 10.0), std::make_pair (0.0, 1.0));
    EXPECT_EQ (vantelo::normalizedRange ({ 2, 5 }, 10.0), std::make_pair (0.2, 0.5));
}

TEST (RegionSeek, StaysInsideBeforeTheEnd)
{
    EXPECT_DOUBLE_EQ (vantelo::clampSeekIntoRegion (0.9, 0.2, 0.5), 0.499);
    EXPECT_DOUBLE_EQ (vantelo::clampSeekIntoRegion (0.1, 0.2, 0.5), 0.2);
    // Stopping 0.001 before the end would give 0.1995, ahead of the start, so the start wins.
    EXPECT_DOUBLE_EQ (vantelo::clampSeekIntoRegion (0.3, 0.2, 0.2005), 0.2);
}

TEST (RegionSilence, ExaminesTheRegionsBins)
{
    std::vector<float> peaks (100, 0.0f);
    peaks[50] = 0.5f;
    // With 100 peaks over 10 s a bin spans 0.1 s; this region is narrower than one, yet bin 20
    // must still be examined.
    EXPECT_TRUE (vantelo::isRegionSilent (peaks, 10.0, { 2.0, 2.05 }));
    EXPECT_TRUE (vantelo::isRegionSilent (peaks, 10.0, { 9.99, 10.0 }));
    EXPECT_FALSE (vantelo::isRegionSilent (peaks, 10.0, { 4.0, 6.0 }));
    peaks[20] = 0.001f; // exactly at the threshold is not silent
    EXPECT_FALSE (vantelo::isRegionSilent (peaks, 10.0, { 2.0, 2.05 }));
    EXPECT_FALSE (vantelo::isRegionSilent ({}, 10.0, { 2.0, 3.0 }));
    EXPECT_FALSE (vantelo::isRegionSilent (std::vector<float> (10, 0.0f), 0.0, { 0.0, 1.0 }));
    // A region that is not a number is never refused as silent.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE (vantelo::isRegionSilent (std::vector<float> (10, 0.0f), 10.0, { nan, nan }));
}

TEST (RegionTime, FormatsMinutesAndSeconds)
{
    struct Case
    {
        double seconds;
        const char* text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Rounding comes before the split into minutes, so 59.5 carries to 1:00. Minutes run on past
    // an hour: 7507 = 125 * 60 + 7.
    for (const auto& c : { Case { 0, "0:00" },
                           Case { 5.4, "0:05" },
                           Case { 59.5, "1:00" },
                           Case { 59.49, "0:59" },
                           Case { 754, "12:34" },
                           Case { 7507, "125:07" },
                           Case { -3, "0:00" },
                           Case { std::numeric_limits<double>::quiet_NaN(), "0:00" },
                           Case { inf, "0:00" } })
        EXPECT_EQ (vantelo::formatRegionTime (c.seconds), c.text) << c.seconds;
    // Finite, but far beyond any integer type, so a check for infinity alone would not catch it.
    EXPECT_FALSE (vantelo::formatRegionTime (1e300).empty());
    EXPECT_EQ (vantelo::formattedRange ({ 12, 65 }), "0:12 \xE2\x80\x93 1:05");
}
