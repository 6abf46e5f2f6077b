// The slow level ride over results that bury a long stretch: it raises the buried stretch
// without a step, leaves any other result exactly as it was, and leaves a faded quiet tail
// to the master fade, no more than it covers.

#include "engine/render/mastering_test_support.h"
#include "dsp/end_fade.h"
#include "render/level_ride.h"
#include "render/loudness_meter.h"
#include "render/master_fade.h"
#include "render/true_peak.h"

#include <limits>
#include <utility>

using namespace vantelo;
using namespace mastering_test;

namespace
{
constexpr int kRate = 2000;

double db (double ratio)
{
    return 20.0 * std::log10 (std::max (ratio, 1e-12));
}

/** Noise whose level follows levelsDb, one value per second, in both channels. */
Stereo secondsAt (const std::vector<double>& levelsDb)
{
    const int n = static_cast<int> (levelsDb.size()) * kRate;
    Stereo s { noise (n, 1.0, 3u), noise (n, 1.0, 4u), kRate };
    for (int i = 0; i < n; ++i)
    {
        const float g = static_cast<float> (std::pow (10.0, levelsDb[static_cast<size_t> (i / kRate)] / 20.0) * std::sqrt (3.0));
        s.left[static_cast<size_t> (i)] *= g;
        s.right[static_cast<size_t> (i)] *= g;
    }
    return s;
}

/** Quietest stretch of `stretch` seconds under the loudest one, over whole seconds
    [first, last). */
double buriedDb (const std::vector<float>& x, int first, int last, int stretch = 30)
{
    double hi = 0.0, lo = 1e300;
    for (int j = first; j + stretch <= last; ++j)
    {
        const double r = rms (x, static_cast<size_t> (j) * kRate, static_cast<size_t> (j + stretch) * kRate);
        hi = std::max (hi, r);
        lo = std::min (lo, r);
    }
    return db (hi / lo);
}

/** Largest level step between neighbouring 100-ms windows, dB. */
double largestStep (const std::vector<float>& x)
{
    const size_t w = kRate / 10;
    double step = 0.0;
    for (size_t s = w; s + w <= x.size(); s += w)
        step = std::max (step, std::abs (db (rms (x, s, s + w) / rms (x, s - w, s))));
    return step;
}
} // namespace

TEST (LevelRide, RaisesABuriedStretchSmoothlyAndOnlyThat)
{
    // 40 s of body, 50 s at -26 dB under it (a decayed tail stretched out), 30 s of body.
    std::vector<double> levels (120, -12.0);
    std::fill (levels.begin() + 40, levels.begin() + 90, -38.0);
    Stereo s = secondsAt (levels);
    const auto before = s.left;
    ASSERT_GT (buriedDb (s.left, 4, 116), 20.0);
    const double stepBefore = largestStep (s.left);

    const float boost = rideBuriedStretches (s.signal(), { .tailIsFaded = true });
    EXPECT_GT (boost, 10.0f);
    EXPECT_LE (boost, 18.01f); // at most 18 dB up: a floor of noise stays a floor
    EXPECT_LE (buriedDb (s.left, 4, 116), 15.0);
    // The body keeps its level, and the ride adds no step of its own.
    EXPECT_NEAR (rms (s.left, 5 * kRate, 35 * kRate), rms (before, 5 * kRate, 35 * kRate), 1e-6);
    EXPECT_LE (largestStep (s.left), stepBefore);
    EXPECT_EQ (s.left.size(), before.size());
    EXPECT_TRUE (allFinite (s.right));
}

namespace
{
/** The whole second where the master fade would start its fade-out on s as it is now:
    grown over a quiet tail after the body, a minute at the most. */
int closingFadeStart (Stereo& s)
{
    const int n = static_cast<int> (s.left.size());
    const int grown = grownFadeOut (blockLevels (s.signal(), kRate, n / kRate), n, kRate, endFadeLength (n, kRate));
    return (n - grown) / kRate;
}
} // namespace

TEST (LevelRide, RidesAQuietTailTheClosingFadeDoesNotReach)
{
    // Long results whose last minutes sag 17-20 dB under the body, after a quieter
    // opening that keeps the two ends within 12 dB. The fade-out grows over the quiet tail
    // after the body, but a minute of it at the most: the rest of the tail is heard at its
    // own level, and is ridden like any buried stretch.
    struct Case
    {
        const char* name;
        int seconds, bodyEnd;
        double tailFrom, tailTo; // the tail's level at its start and at its end, dB
    };
    for (const Case& c : { Case { "10 min, the last 5 min 17 dB under", 600, 300, -30.0, -30.0 },
                           Case { "30 min, the last 12.5 min 18 dB under", 1800, 1050, -31.0, -31.0 },
                           Case { "10 min, the last 5 min decaying 22 dB", 600, 300, -13.0, -35.0 } })
    {
        std::vector<double> levels (static_cast<size_t> (c.seconds), -13.0);
        std::fill (levels.begin(), levels.begin() + 30, -23.0);
        const int tail = c.seconds - c.bodyEnd;
        for (int j = 0; j < tail; ++j)
            levels[static_cast<size_t> (c.bodyEnd + j)] = c.tailFrom + (c.tailTo - c.tailFrom) * j / (tail - 1);
        Stereo s = secondsAt (levels);
        const auto before = s.left;
        ASSERT_GT (buriedDb (s.left, 4, closingFadeStart (s)), 16.0) << c.name;
        const double stepBefore = largestStep (s.left);

        EXPECT_GT (rideBuriedStretches (s.signal(), { .tailIsFaded = true }), 0.0f) << c.name;
        // Between the fades, the closing one as the master fade reads it after the ride.
        EXPECT_LE (buriedDb (s.left, 4, closingFadeStart (s)), 15.0) << c.name;
        const size_t loud = static_cast<size_t> (c.bodyEnd / 2) * kRate;
        EXPECT_NEAR (rms (s.left, 40 * kRate, loud), rms (before, 40 * kRate, loud), 1e-6) << c.name;
        EXPECT_LE (largestStep (s.left), stepBefore) << c.name;
    }
}

TEST (LevelRide, MeasuresShortResultsByAThirdOfTheirBody)
{
    // A voice's pause stretched over the first half of a short result: a 30-s stretch
    // spans more than half of a one-minute body, so only a shorter one sees the passage.
    for (const int seconds : { 30, 60, 80 })
    {
        std::vector<double> levels (static_cast<size_t> (seconds), -13.0);
        std::fill (levels.begin() + 2, levels.begin() + seconds * 45 / 100, -42.0);
        Stereo s = secondsAt (levels);
        const auto before = s.left;
        const int first = 4, last = seconds - 4, stretch = std::min (30, (last - first) / 3);
        ASSERT_GT (buriedDb (s.left, first, last, stretch), 25.0) << seconds;
        const double stepBefore = largestStep (s.left);

        EXPECT_GT (rideBuriedStretches (s.signal(), { .tailIsFaded = true }), 10.0f) << seconds;
        EXPECT_LE (buriedDb (s.left, first, last, stretch), 15.0) << seconds;
        const size_t loud = static_cast<size_t> (seconds - 6) * kRate;
        EXPECT_NEAR (rms (s.left, loud, loud + kRate), rms (before, loud, loud + kRate), 1e-6) << seconds;
        EXPECT_LE (largestStep (s.left), stepBefore) << seconds;
    }
}

TEST (LevelRide, BringsEndsFarApartWithinTwelveDecibels)
{
    // A short take stretched into minutes: its onset or its decay spread over one end, or
    // its level sloping from end to end. No stretch of a third of the body sits 15 dB under
    // the loudest, yet the first and last 15 s inside the fades lie 14 dB or more apart.
    // A quiet end is the master fade's on the stereo road, so those are mono results.
    std::vector<double> quietStart (180, -20.0), quietEnd (180, -20.0), slope (180);
    std::fill (quietStart.begin(), quietStart.begin() + 20, -36.0);
    std::fill (quietEnd.end() - 20, quietEnd.end(), -38.0);
    for (size_t j = 0; j < slope.size(); ++j)
        slope[j] = -20.0 - 18.0 * static_cast<double> (j) / 179.0;
    const auto endsApart = [] (const std::vector<float>& x) {
        const size_t fade = static_cast<size_t> (3.5 * kRate), n = x.size(), end = 15 * kRate;
        return std::abs (db (rms (x, fade, fade + end) / rms (x, n - fade - end, n - fade)));
    };
    struct Case
    {
        const char* name;
        const std::vector<double>& levels;
        bool stereo;
    };
    for (const Case& c : { Case { "quiet start", quietStart, true },
                           Case { "quiet start, mono", quietStart, false },
                           Case { "quiet end, mono", quietEnd, false },
                           Case { "slope, mono", slope, false } })
    {
        Stereo s = secondsAt (c.levels);
        ASSERT_LE (buriedDb (s.left, 4, 176), 15.0) << c.name;
        ASSERT_GE (endsApart (s.left), 14.0) << c.name;
        const double stepBefore = largestStep (s.left);
        const StereoSignal mono { s.left.data(), nullptr, static_cast<int> (s.left.size()), kRate };
        EXPECT_GT (c.stereo ? rideBuriedStretches (s.signal(), { .tailIsFaded = true })
                            : rideBuriedStretches (mono, { .holdCeiling = true }),
                   0.0f)
            << c.name;
        EXPECT_LT (endsApart (s.left), 12.0) << c.name;
        EXPECT_LE (largestStep (s.left), stepBefore + 0.5) << c.name;
    }
}

TEST (LevelRide, LeavesEveryOtherResultAsItWas)
{
    struct Case
    {
        const char* name;
        std::vector<double> levels;
    };
    std::vector<double> mild (120, -12.0), shortDip (120, -12.0), tooShort (20, -12.0), fadedTail (120, -12.0),
        silence (120, -200.0), gentleSlope (120), longQuietTail (600, -12.0);
    std::fill (mild.begin() + 40, mild.begin() + 90, -24.0); // 12 dB under: a quieter passage, not a buried one
    std::fill (shortDip.begin() + 50, shortDip.begin() + 60, -50.0); // 10 s dip: no 30-s stretch sits 15 dB under
    std::fill (tooShort.begin() + 5, tooShort.begin() + 12, -50.0); // a 13-s body: too short to ride
    std::fill (fadedTail.begin() + 70, fadedTail.end(), -45.0); // a quiet tail the master fade covers
    // 5 min 10 dB under after the body: the fade covers a minute, the rest is quieter, not buried.
    std::fill (longQuietTail.begin() + 300, longQuietTail.end(), -22.0);
    for (size_t j = 0; j < gentleSlope.size(); ++j) // ends 9 dB apart
        gentleSlope[j] = -12.0 - 11.0 * static_cast<double> (j) / 119.0;
    for (const Case& c : { Case { "mild", mild },
                           Case { "short dip", shortDip },
                           Case { "too short", tooShort },
                           Case { "faded tail", fadedTail },
                           Case { "long quiet tail", longQuietTail },
                           Case { "silence", silence },
                           Case { "gentle slope", gentleSlope } })
    {
        Stereo s = secondsAt (c.levels);
        const auto left = s.left, right = s.right;
        const std::string log = stderrOf (
            [&] { EXPECT_EQ (rideBuriedStretches (s.signal(), { .tailIsFaded = true }), 0.0f) << c.name; });
        EXPECT_EQ (s.left, left) << c.name;
        EXPECT_EQ (s.right, right) << c.name;
        EXPECT_EQ (log, "") << c.name;
    }
}

TEST (LevelRide, RidesAStretchBuriedMoreThanFifteenDecibelsAndNoShallowerOne)
{
    // 40 s of body, 50 s under it, 30 s of body: a stretch 15.6 dB under the body is
    // buried and ridden up to within 15 dB of it; one 14.4 dB under is a quieter passage,
    // left exactly as it was.
    struct Case
    {
        double underDb;
        bool ridden;
    };
    for (const Case c : { Case { 14.4, false }, Case { 15.6, true } })
    {
        std::vector<double> levels (120, -12.0);
        std::fill (levels.begin() + 40, levels.begin() + 90, -12.0 - c.underDb);
        Stereo s = secondsAt (levels);
        const auto before = s.left;
        ASSERT_NEAR (buriedDb (s.left, 4, 116), c.underDb, 0.2) << c.underDb;
        const float boost = rideBuriedStretches (s.signal(), { .tailIsFaded = true });
        if (! c.ridden)
        {
            EXPECT_EQ (boost, 0.0f) << c.underDb;
            EXPECT_EQ (s.left, before) << c.underDb;
        }
        else
        {
            EXPECT_GT (boost, 0.0f) << c.underDb;
            EXPECT_LE (buriedDb (s.left, 4, 116), 15.0) << c.underDb;
        }
    }
}

TEST (LevelRide, NeverBringsAnEndTowardsDigitalSilence)
{
    // A chain's opening before its sound, or a tail past it, can be 20 s of zeros inside
    // the fades: ends 200 dB apart by our reading. Lowering the louder end towards it took
    // a result 150 dB and more down, past anything the loudness stage gives back, and the
    // result stayed silent. Nothing else here is buried, so nothing may change.
    constexpr double zero = -std::numeric_limits<double>::infinity();
    std::vector<double> silentOpening (120, -12.0), silentClose (120, -12.0);
    std::fill (silentOpening.begin(), silentOpening.begin() + 20, zero);
    std::fill (silentClose.end() - 20, silentClose.end(), zero);
    enum class Road
    {
        mono, // the ride where the level is final
        stereoRide, // the ride ahead of the mastering
        afterCeiling, // the ends read again after the stereo ceiling
    };
    for (const auto& [name, levels] : { std::pair { "silent opening", silentOpening }, std::pair { "silent close", silentClose } })
        for (const Road road : { Road::mono, Road::stereoRide, Road::afterCeiling })
        {
            Stereo s = secondsAt (levels);
            const auto left = s.left, right = s.right;
            const StereoSignal mono { s.left.data(), nullptr, static_cast<int> (s.left.size()), kRate };
            const std::string what = std::string (name) + ", road " + std::to_string (static_cast<int> (road));
            float changed = -1.0f;
            const std::string log = stderrOf ([&] {
                switch (road)
                {
                    case Road::mono: changed = rideBuriedStretches (mono, { .holdCeiling = true, .levelIsFinal = true }); break;
                    case Road::stereoRide: changed = rideBuriedStretches (s.signal(), { .tailIsFaded = true }); break;
                    case Road::afterCeiling: changed = lowerEndsFarApart (s.signal()); break;
                }
            });
            EXPECT_EQ (changed, 0.0f) << what << "\n" << log;
            EXPECT_EQ (s.left, left) << what;
            EXPECT_EQ (s.right, right) << what;
        }
}

TEST (LevelRide, HoldsTheCeilingWhereNoLimiterFollows)
{
    // A mono result: loud body peaks at the ceiling, a buried stretch with a few hits
    // near the ceiling in it; the hits must not be raised over it.
    std::vector<double> levels (120, -10.0);
    std::fill (levels.begin() + 40, levels.begin() + 90, -36.0);
    Stereo s = secondsAt (levels);
    for (float& v : s.left)
        v = std::clamp (v, -kMinusOneDbfs, kMinusOneDbfs);
    for (int k = 0; k < 5; ++k)
        s.left[static_cast<size_t> ((45 + 9 * k) * kRate)] = 0.8f;
    const float boost = rideBuriedStretches ({ s.left.data(), nullptr, static_cast<int> (s.left.size()), kRate },
                                             { .holdCeiling = true });
    EXPECT_GT (boost, 10.0f);
    EXPECT_LE (peakOf (s.left), kMinusOneDbfs);
    EXPECT_LE (buriedDb (s.left, 4, 116), 16.0);
}

namespace
{
/** Levels of the first and the last 15 s before `endsTo` seconds (the closing fade's start),
    by power and by loudness (the channels read together, as a stereo meter reads them):
    the larger gap of the two, dB. */
double endsApartTo (const Stereo& s, double endsTo, bool stereo)
{
    const auto at = [&] (double seconds) { return static_cast<size_t> (seconds * s.sampleRate); };
    const size_t a = at (3.5), b = at (endsTo), w = at (15.0);
    const auto loudness = [&] (size_t from) {
        const float* channels[2] = { s.left.data() + from, s.right.data() + from };
        return static_cast<double> (measureLinkedLoudness (channels, stereo ? 2 : 1, static_cast<int> (w), s.sampleRate));
    };
    return std::max (std::abs (db (rms (s.left, a, a + w) / rms (s.left, b - w, b))), std::abs (loudness (a) - loudness (b - w)));
}

/** Noise at `rate` whose level follows levelsDb, one value per second; the seconds from
    darkFrom on low-passed at about 150 Hz first (a dull, rumbling end). */
Stereo secondsAtRate (const std::vector<double>& levelsDb, int rate, size_t darkFrom = SIZE_MAX)
{
    const int n = static_cast<int> (levelsDb.size()) * rate;
    Stereo s { noise (n, 1.0, 3u), noise (n, 1.0, 4u), rate };
    for (auto* x : { &s.left, &s.right })
    {
        const double k = 1.0 - std::exp (-2.0 * M_PI * 150.0 / rate);
        double y1 = 0.0, y2 = 0.0;
        for (size_t j = 0; j < levelsDb.size(); ++j)
        {
            const size_t from = j * static_cast<size_t> (rate), to = from + static_cast<size_t> (rate);
            for (size_t i = from; j >= darkFrom && i < to; ++i)
            {
                y1 += k * ((*x)[i] - y1);
                y2 += k * (y1 - y2);
                (*x)[i] = static_cast<float> (y2);
            }
            const double g = std::pow (10.0, levelsDb[j] / 20.0) / std::max (rms (*x, from, to), 1e-12);
            for (size_t i = from; i < to; ++i)
                (*x)[i] = static_cast<float> ((*x)[i] * g);
        }
    }
    return s;
}
} // namespace

TEST (LevelRide, BringsEndsTogetherWhereTheBoostOrTheMeasureFellShort)
{
    // A tail decayed 40 dB, out of reach of the largest boost: the louder end comes down
    // instead, and a mono result (no loudness stage after it) keeps its whole level.
    std::vector<double> deepTail (180, -20.0);
    for (size_t j = 100; j < deepTail.size(); ++j)
        deepTail[j] = -20.0 - 40.0 * static_cast<double> (j - 100) / 79.0;
    // A quiet stretch after the body longer than the closing fade reaches (30 % of the
    // result): its start is heard at full level, as the last end.
    std::vector<double> longTail (180, -12.0);
    std::fill (longTail.begin() + 80, longTail.end(), -30.0);
    // Ends 11 dB apart by power, but the last one a dull rumble that a loudness meter
    // reads further down still (a mono result: nothing but a raise follows the ride).
    std::vector<double> dullEnd (100, -20.0);
    std::fill (dullEnd.begin() + 50, dullEnd.end(), -31.0);
    // A start of deep rumble (30 Hz) over faint noise, as loud as the rest by power: the
    // ride sees nothing to do, then the mastering's low-cut takes the rumble and leaves
    // that end 13 dB under the other. A stereo result, read again after the ceiling.
    Stereo rumbleStart = secondsAtRate (std::vector<double> (120, -20.0), 8000);
    for (auto* x : { &rumbleStart.left, &rumbleStart.right })
        for (size_t i = 0; i < 30 * 8000; ++i)
            (*x)[i] = static_cast<float> ((*x)[i] * std::pow (10.0, -16.0 / 20.0)
                                          + std::pow (10.0, -19.0 / 20.0) * std::sqrt (2.0)
                                              * std::sin (2.0 * M_PI * 30.0 * i / 8000.0));
    enum class Road
    {
        mono, // the ride where the level is final
        stereoRide, // the ride ahead of the mastering
        mastered, // the whole stereo mastering
    };
    struct Case
    {
        const char* name;
        Stereo s;
        Road road;
        double endsTo; // where the closing fade starts, s
        double nearTarget; // how close to the ride's target the ends come, read by power, dB
    };
    std::vector<Case> cases;
    cases.push_back ({ "deep tail, mono", secondsAt (deepTail), Road::mono, 176.5, 0.5 });
    cases.push_back ({ "tail past the fade's reach", secondsAt (longTail), Road::stereoRide, 126.0, 0.5 });
    // The ride brings this one's ends to the target by their loudness: by power they stay further apart.
    cases.push_back ({ "dull end, mono", secondsAtRate (dullEnd, 8000, 50), Road::mono, 96.5, 3.0 });
    cases.push_back ({ "rumble the low-cut takes, mastered", rumbleStart, Road::mastered, 116.5, 0.5 });
    for (Case& c : cases)
    {
        const bool stereo = c.road != Road::mono;
        if (c.road == Road::mastered) // far apart only once mastered
            ASSERT_LT (endsApartTo (c.s, c.endsTo, stereo), 10.0) << c.name;
        else
            ASSERT_GE (endsApartTo (c.s, c.endsTo, stereo), 12.0) << c.name;
        const double stepBefore = largestStep (c.s.left), levelBefore = rms (c.s.left);
        const size_t length = c.s.left.size();
        const StereoSignal mono { c.s.left.data(), nullptr, static_cast<int> (length), c.s.sampleRate };
        switch (c.road)
        {
            case Road::mono:
                EXPECT_GT (rideBuriedStretches (mono, { .holdCeiling = true, .levelIsFinal = true }), 0.0f) << c.name;
                break;
            case Road::stereoRide: EXPECT_GT (rideBuriedStretches (c.s.signal(), { .tailIsFaded = true }), 0.0f) << c.name; break;
            case Road::mastered:
            {
                const std::string log = stderrOf ([&] { masterStereo (c.s.signal(), SpectralProfile {}, 0, {}); });
                EXPECT_NE (log.find ("the louder end lowered"), std::string::npos) << c.name << log;
                EXPECT_LE (linkedOversampledTruePeak (c.s.signal()), kMinusOneDbfs) << c.name;
                // The loudness stage's level is kept: the end comes down, not the whole.
                EXPECT_NEAR (measureChannelLoudness (c.s.left.data(), static_cast<int> (length), c.s.sampleRate), -16.0f, 0.5f)
                    << c.name;
                EXPECT_TRUE (allFinite (c.s.left) && allFinite (c.s.right)) << c.name;
                break;
            }
        }
        // Brought to 8 dB apart (the ends of a take heard as one sound), not merely under
        // the 12 dB that set the ride off.
        EXPECT_NEAR (endsApartTo (c.s, c.endsTo, stereo), 8.0, c.nearTarget) << c.name;
        EXPECT_EQ (c.s.left.size(), length) << c.name;
        if (c.road != Road::mastered) // the mastering's low-cut steps on its own
        {
            EXPECT_LE (largestStep (c.s.left), stepBefore + 0.5) << c.name;
        }
        if (c.road == Road::mono)
        {
            EXPECT_GE (rms (c.s.left), levelBefore) << c.name;
            EXPECT_LE (peakOf (c.s.left), kMinusOneDbfs) << c.name;
        }
    }
}
