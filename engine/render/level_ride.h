#pragma once
// A slow level ride for results that bury a long passage: a decaying input stretched into
// minutes of its own faint tail, or a long quiet intro before the body. It acts only when
// the quietest stretch between the fades (a third of the body, at most 30 s) sits more
// than kBuriedStretchDb under the loudest one of the same length, and then only raises:
// each second towards kRideTargetDb under the loudest stretch (by a level over a few
// seconds around it, so that a single loud hit inside a quiet stretch does not hold it
// down), at most kMaxRideBoostDb, the gains smoothed over seconds so that no step is
// heard. It acts as well when the first and the last kEndSeconds inside the fades lie
// kEndsApartDb or more apart (a short take's onset or decay stretched over minutes; by
// power, and by loudness where the level it leaves is final), and
// then raises towards kEndsTargetDb under the louder end where that is higher; where
// kMaxRideBoostDb still leaves them kEndsApartDb apart, it lowers the louder end towards
// kEndsTargetDb over the quieter one. Every other result is left exactly as it was.

#include "render/stereo_signal.h"

namespace vantelo
{
inline constexpr float kBuriedStretchDb = 15.0f;
inline constexpr float kRideTargetDb = 12.0f;
inline constexpr float kMaxRideBoostDb = 18.0f;
inline constexpr double kEndsApartDb = 12.0;
inline constexpr double kEndsTargetDb = 8.0;

/** Where the ride looks and what its boost may reach. */
struct RideLimits
{
    /** The fade-out grows over a quiet tail after the body (the stereo master fade), a
        minute of it at the most: what it covers is the fade's, not a buried stretch, and a
        buried rest of the tail ahead of it is ridden with the body. */
    bool tailIsFaded = false;
    /** Keep every boosted sample at or under the ceiling (no limiter follows). */
    bool holdCeiling = false;
    /** Nothing but a uniform gain follows (no loudness stage, no limiter): the ends are
        judged by their loudness as well, and what lowering a loud end takes from the whole
        is given back. */
    bool levelIsFinal = false;
};

/** Rides the channels present in place; returns the largest boost in dB, 0 when the
    result holds no buried stretch (and then not a sample is changed). */
float rideBuriedStretches (const StereoSignal& s, RideLimits limits);

/** Reads the ends again where nothing but the master fade follows (its fade-out grown over
    a quiet tail, as the ride frames it), by power and by loudness; where they still lie
    kEndsApartDb apart, lowers the louder end towards kEndsTargetDb over the quieter one
    and gives the whole its loudness back. That can lift a peak: the caller holds the
    ceiling again. Returns the largest cut in dB, 0 when not a sample was changed. */
float lowerEndsFarApart (const StereoSignal& s);
} // namespace vantelo
