/*
 * Covers the guards that keep bad numbers out of the signal path: parameter clamping, a read-only
 * view that shows broken input as silence, peak scaling and in-place cleaning. Ordinary values
 * must pass through exactly, so the checks use equality and not a tolerance. NaN needs its own
 * handling throughout, because it compares unequal even to itself.
 */
#include "dsp/dsp_guards.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace vantelo;

TEST (DspGuards, BoundedParamKeepsValuesInRange)
{
    EXPECT_EQ (boundedParam (1000.0f, 20.0f, 3800.0f), 1000.0f);
    EXPECT_EQ (boundedParam (5000.0f, 20.0f, 3800.0f), 3800.0f);
    EXPECT_EQ (boundedParam (-5.0f, 20.0f, 3800.0f), 20.0f);
    // NaN has no place in the range and falls to the lower bound, whereas infinity clamps to the
    // upper one like any large value.
    EXPECT_EQ (boundedParam (NAN, 20.0f, 3800.0f), 20.0f);
    EXPECT_EQ (boundedParam (INFINITY, 20.0f, 3800.0f), 3800.0f);
}

TEST (DspGuards, FiniteInputReadsNonFiniteAndMissingSamplesAsSilence)
{
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> clean { 0.5f, -0.25f, 1.0f };
    const FiniteInput cleanView (clean.data(), 3);
    // A clean view points straight at the caller's samples, so these must outlive it.
    EXPECT_EQ (cleanView.data(), clean.data()); // no copy for a clean channel

    const std::vector<float> broken { 0.5f, NAN, -inf, 0.75f };
    const FiniteInput brokenView (broken.data(), 4);
    EXPECT_EQ (std::vector<float> (brokenView.data(), brokenView.data() + 4), (std::vector<float> { 0.5f, 0.0f, 0.0f, 0.75f }));

    // A missing channel still gives a readable pointer to as many zeros as were asked for.
    const FiniteInput missing (nullptr, 3);
    ASSERT_NE (missing.data(), nullptr);
    EXPECT_EQ (std::vector<float> (missing.data(), missing.data() + 3), std::vector<float> (3, 0.0f));
}

TEST (DspGuards, PeakGuardKeepsOrSilencesNonFiniteSamples)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        NonFinite mode;
        std::vector<float> samples, expected;
    };
    const Case cases[] = {
        // A NaN never counts towards the peak; kept, it stays NaN after the scaling.
        { NonFinite::keep, { 2.0f, NAN, -1.0f }, { 0.95f, NAN, -0.475f } },
        { NonFinite::silence, { 2.0f, NAN, -1.0f }, { 0.95f, 0.0f, -0.475f } },
        { NonFinite::silence, { 0.5f, inf }, { 0.5f, 0.0f } }, // below the threshold once silenced
        { NonFinite::keep, { 0.5f, -1.0f }, { 0.5f, -1.0f } }, // exactly at the threshold: kept
    };
    for (const auto& c : cases)
    {
        auto x = c.samples;
        // Threshold 1 and target 0.95: a peak of 2 gives the factor 0.475, which turns -1 into
        // -0.475. A peak of 1 does not exceed the threshold, so nothing is scaled.
        peakGuard (x.data(), (int64_t) x.size(), 1.0f, 0.95f, c.mode);
        ASSERT_EQ (x.size(), c.expected.size());
        for (size_t i = 0; i < x.size(); ++i)
        {
            if (std::isnan (c.expected[i]))
                EXPECT_TRUE (std::isnan (x[i])) << i;
            else
                EXPECT_EQ (x[i], c.expected[i]) << i;
        }
    }
}

TEST (DspGuards, ZeroNonFiniteSilencesOnlyNonFiniteSamplesAtAnyPosition)
{
    // One bad value at each position of a buffer longer than the sixteen looked at
    // together (so the tail is reached too), among finite values of every kind.
    const float inf = std::numeric_limits<float>::infinity();
    // These must survive untouched, including the sign of -0.0 and the largest float, which would
    // overflow if samples were added together.
    const float finite[] = { 0.5f, -0.0f, std::numeric_limits<float>::max(), -std::numeric_limits<float>::denorm_min(), -3.0f };
    for (float bad : { NAN, inf, -inf })
        for (int at = 0; at < 37; ++at)
        {
            // 37 samples make two groups of sixteen and a tail of five, at positions 32 to 36.
            std::vector<float> x (37);
            for (size_t i = 0; i < x.size(); ++i)
                x[i] = finite[i % 5];
            std::vector<float> expected = x;
            x[(size_t) at] = bad;
            expected[(size_t) at] = 0.0f;
            zeroNonFinite (x.data(), 37);
            // Vector equality treats -0.0 and 0.0 as equal, so the signs are compared separately;
            // a silenced -inf must become positive zero.
            for (size_t i = 0; i < x.size(); ++i)
                ASSERT_EQ (std::signbit (x[i]), std::signbit (expected[i])) << at;
            ASSERT_EQ (x, expected) << at;
        }
}
