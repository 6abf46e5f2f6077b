#include "dsp/sound_presence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace vantelo;

namespace
{
constexpr int kRate = 8000, kLength = 1024;

/** 6 s: a floor 80 dB down, with a tone from 1 to 2 s and from 4 to 4.5 s. */
std::vector<float> tonesInAFloor (float gain = 1.0f)
{
    std::vector<float> x (6 * kRate);
    uint32_t state = 5u;
    for (size_t i = 0; i < x.size(); ++i)
    {
        state = state * 1664525u + 1013904223u;
        const double t = static_cast<double> (i) / kRate;
        const bool tone = (t >= 1.0 && t < 2.0) || (t >= 4.0 && t < 4.5);
        x[i] = gain
            * static_cast<float> ((tone ? 0.5 * std::sin (2.0 * M_PI * 330.0 * t) : 0.0)
                                  + 1e-4 * (static_cast<double> (state >> 8) / 16777216.0 - 0.5));
    }
    return x;
}

int64_t at (double seconds)
{
    return static_cast<int64_t> (seconds * kRate);
}
} // namespace

TEST (HeardWindows, WindowsOverSoundStayAndOthersMoveToTheNearestSound)
{
    const std::vector<float> x = tonesInAFloor();
    const HeardWindows windows (x.data(), static_cast<int64_t> (x.size()), kRate, kLength);
    // Over a tone: unchanged, down to the last sample start.
    for (const int64_t start : { at (1.0), at (1.5), at (4.1), at (2.0) - kLength / 2 })
        EXPECT_EQ (windows.nearest (start), start) << start;

    struct Case
    {
        double start, low, high; // the moved start lies in [low, high] seconds
    };
    // A window's middle half reaches sound once its start is within a quarter window of
    // the tone; the grid step is an eighth.
    const double quarter = kLength / 4.0 / kRate, step = kLength / 8.0 / kRate;
    const Case cases[] = {
        { 0.2, 1.0 - 3 * quarter - step, 1.0 - quarter }, // before the first tone
        { 2.4, 2.0 - 3 * quarter, 2.0 - quarter + step }, // just after it
        { 3.6, 4.0 - 3 * quarter - step, 4.0 - quarter }, // nearer the second
        { 5.7, 4.5 - 3 * quarter, 4.5 - quarter + step }, // after the last
    };
    for (const auto& c : cases)
    {
        const int64_t moved = windows.nearest (at (c.start));
        EXPECT_GE (moved, at (c.low)) << c.start;
        EXPECT_LE (moved, at (c.high)) << c.start;
        EXPECT_EQ (windows.nearest (moved), moved) << c.start;
    }
}

TEST (HeardWindows, TheTestIsRelativeToTheInputsLoudestBlock)
{
    // 40 dB quieter, the same starts move the same way.
    const std::vector<float> loud = tonesInAFloor(), quiet = tonesInAFloor (0.01f);
    const HeardWindows a (loud.data(), static_cast<int64_t> (loud.size()), kRate, kLength);
    const HeardWindows b (quiet.data(), static_cast<int64_t> (quiet.size()), kRate, kLength);
    for (double t = 0.0; t < 5.8; t += 0.37)
        EXPECT_EQ (a.nearest (at (t)), b.nearest (at (t))) << t;
}

TEST (HeardWindows, AConstantOffsetIsNotSound)
{
    // A recording held off centre (a clipped voice with a DC offset) keeps its pauses at
    // the offset: they stay pauses, and the same starts move the same way as without it.
    const std::vector<float> centred = tonesInAFloor();
    const HeardWindows a (centred.data(), static_cast<int64_t> (centred.size()), kRate, kLength);
    for (const float offset : { -0.08f, 0.3f, 5e-4f })
    {
        std::vector<float> x = centred;
        for (float& v : x)
            v += offset;
        const HeardWindows b (x.data(), static_cast<int64_t> (x.size()), kRate, kLength);
        for (double t = 0.0; t < 5.8; t += 0.37)
            EXPECT_EQ (a.nearest (at (t)), b.nearest (at (t))) << offset << " at " << t;
    }
}

TEST (HeardWindows, NothingMovesWithoutSoundOrRoom)
{
    const std::vector<float> silent (4 * kRate, 0.0f);
    const HeardWindows none (silent.data(), static_cast<int64_t> (silent.size()), kRate, kLength);
    EXPECT_EQ (none.nearest (at (1.0)), at (1.0));

    // An input no longer than one window leaves a single start.
    const std::vector<float> x = tonesInAFloor();
    const HeardWindows one (x.data(), kLength, kRate, kLength);
    EXPECT_EQ (one.nearest (0), 0);
}

TEST (HeardWindows, AWindowInAPauseMovesIntoTheSoundNotOntoItsFaintEdge)
{
    // A tone that swells in from 60 dB down over 1.5 s after 2 s of silence, and holds.
    // The first heard window only grazes the swell; a window moved out of the silence
    // must read the tone within 15 dB of its full level.
    std::vector<float> x (6 * kRate, 0.0f);
    for (size_t i = 2 * kRate; i < x.size(); ++i)
    {
        const double t = static_cast<double> (i) / kRate;
        const double db = t < 3.5 ? -60.0 * (3.5 - t) / 1.5 : 0.0;
        x[i] = static_cast<float> (0.5 * std::pow (10.0, db / 20.0) * std::sin (2.0 * M_PI * 330.0 * t));
    }
    const HeardWindows windows (x.data(), static_cast<int64_t> (x.size()), kRate, kLength);
    const double full = 0.125; // mean square of the held tone
    for (const double t : { 0.1, 1.0, 1.8 })
    {
        const int64_t moved = windows.nearest (at (t));
        double sum = 0.0;
        for (int64_t i = moved + kLength / 4; i < moved + 3 * kLength / 4; ++i)
            sum += static_cast<double> (x[static_cast<size_t> (i)]) * x[static_cast<size_t> (i)];
        EXPECT_GT (10.0 * std::log10 (sum / (kLength / 2) / full), -15.0) << t;
    }
}

TEST (HearingOfPair, IsTheSquareRootOfTheLouderSquareWithTheSumsSignToTheBit)
{
    // Special values first, then enough random bit patterns that the pair is made in two
    // halves on two threads; every sample against the formula the hearing stands for.
    std::vector<float> a { 0.0f, -0.0f, 1e-45f, -1e-45f, 1.1754942e-38f, 0.5f, -0.5f, 3e38f, -1.0f, 0.25f };
    std::vector<float> b { -0.0f, 0.0f, -1e-45f, 2e-45f, -1.1754942e-38f, -0.5f, 0.5f, -3e38f, 0.0f, -0.75f };
    uint32_t state = 7u;
    while (a.size() < (size_t { 1 } << 17) + 3)
    {
        const auto draw = [&state] {
            state = state * 1664525u + 1013904223u;
            float v;
            const uint32_t bits = state & 0xbf7fffffu; // finite: the exponent's top bit clear
            std::memcpy (&v, &bits, sizeof v);
            return v;
        };
        a.push_back (draw());
        b.push_back (draw());
    }
    const auto n = static_cast<int64_t> (a.size());
    for (const float gain : { 1.0f, 3.981f })
    {
        const MmapVector h = hearingOfPair (a.data(), b.data(), n, gain), swapped = hearingOfPair (b.data(), a.data(), n, gain);
        ASSERT_NE (h.data, nullptr);
        int64_t differing = 0, first = -1;
        for (int64_t i = 0; i < n; ++i)
        {
            const float x = a[i] * gain, y = b[i] * gain;
            const float want = std::copysign (
                static_cast<float> (std::sqrt (std::max (static_cast<double> (x) * x, static_cast<double> (y) * y))), x + y);
            if (std::memcmp (&h[i], &want, sizeof want) != 0 || std::memcmp (&swapped[i], &want, sizeof want) != 0)
            {
                first = first < 0 ? i : first;
                ++differing;
            }
        }
        EXPECT_EQ (differing, 0) << "gain " << gain << ", first at sample " << first;
    }
}

TEST (HearingOfPair, WhatIsChosenOnItSoundsOnBothSidesAndATakeHeardTogetherKeepsItsHearing)
{
    // 7.5 s of word-like bursts (0.2 s of tone, 0.1 s apart) at 8 kHz; what the right side
    // holds of them differs from case to case.
    struct Case
    {
        const char* what;
        double rightStops, rightDelay;
        bool rightSounds, bothHeard, unchanged;
    };
    const Case cases[] = {
        { "right stops at 3.5 s", 3.5, 0.0, true, true, false },
        { "right stops at 6 s", 6.0, 0.0, true, true, false },
        { "the same on both sides", 7.5, 0.0, true, true, true },
        { "right 15 ms late (a Haas pair)", 7.5, 0.015, true, true, true },
        { "right silent throughout", 0.0, 0.0, false, true, true },
        { "right only after the left stops", -3.5, 0.0, true, false, false },
    };
    const int n = static_cast<int> (7.5 * kRate);
    const auto word = [] (double t) {
        return std::fmod (t, 0.3) < 0.2 ? 0.4 * std::sin (2.0 * M_PI * 220.0 * t) * std::sin (M_PI * std::fmod (t, 0.3) / 0.2)
                                        : 0.0;
    };
    for (const Case& c : cases)
    {
        std::vector<float> left (static_cast<size_t> (n)), right (static_cast<size_t> (n));
        for (int i = 0; i < n; ++i)
        {
            const double t = static_cast<double> (i) / kRate;
            // A negative stop: the left holds the first 3.5 s and the right the rest.
            const bool leftHere = c.rightStops >= 0.0 || t < -c.rightStops;
            const bool rightHere = c.rightSounds && (c.rightStops >= 0.0 ? t < c.rightStops : t >= -c.rightStops);
            left[static_cast<size_t> (i)] = leftHere ? static_cast<float> (word (t)) : 0.0f;
            right[static_cast<size_t> (i)] = rightHere ? static_cast<float> (word (t - c.rightDelay)) : 0.0f;
        }
        MmapVector heard = hearingOfPair (left.data(), right.data(), n);
        const MmapVector before = hearingOfPair (left.data(), right.data(), n);
        ASSERT_NE (heard.data, nullptr);
        EXPECT_EQ (keepWhereBothAreHeard (heard.data, left.data(), right.data(), n, kRate), c.bothHeard) << c.what;
        EXPECT_EQ (std::memcmp (heard.data, before.data, sizeof (float) * static_cast<size_t> (n)) == 0, c.unchanged) << c.what;
        if (! c.bothHeard || c.unchanged)
            continue;
        // Wherever a window of a stretch starts, the one it reads (its middle half, which
        // a Hann window reads at full weight) holds the right side as loud as the left,
        // within a decibel: none of it lies where the right side is lost. Up to 2-s
        // windows, as the slowest stretches read. (A take kept as it was reads as it
        // always did: a short window may still catch a Haas pair's one side at the edge
        // of a word.)
        for (const int len : { 1024, 4096, 8192, 16384 })
        {
            const HeardWindows windows (heard.data, n, kRate, len);
            for (int64_t start = 0; start + len <= n; start += len / 16)
            {
                const int64_t moved = windows.nearest (start);
                const double l = probeEnergy (left.data(), moved + len / 4, len / 2, 1);
                const double r = probeEnergy (right.data(), moved + len / 4, len / 2, 1);
                EXPECT_GE (r, std::pow (10.0, -0.1) * l)
                    << c.what << ", window of " << len << " from " << start << " read at " << moved;
            }
        }
    }
}
