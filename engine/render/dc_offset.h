#pragma once
// The mastering's last guard against a DC offset. The low-cut leaves the signal centred,
// but what follows it is not linear and time-invariant: the loudness gain lifts the
// low-cut's rounding residue, the limiters cut the larger half-waves of a lopsided
// waveform harder than the smaller ones and the fades weight the ends. Together they can
// leave a mean a meter reads as DC.

#include "render/stereo_signal.h"

namespace vantelo
{
/** The largest channel mean a master may carry. */
inline constexpr double kMaxMasterDc = 2.0e-6;

/** The channel mean above which the master is centred: half the bound. A mean left just
    under the bound itself is over it once the saved file's dither, another meter's
    summation or a later ceiling has moved it by a hair. */
inline constexpr double kMasterDcGuard = 0.5 * kMaxMasterDc;

/** Each channel's mean (0 for a missing one), each summed in its own order on a thread of
    its own. */
struct ChannelMeans
{
    double left = 0.0, right = 0.0;
};
ChannelMeans channelMeans (const StereoSignal& s);

/** When a present channel's mean exceeds kMasterDcGuard, both channels go through a 10 Hz
    zero-phase high-pass (second order, forwards then backwards); true when they did.
    Otherwise not a sample changes. The high-pass can move a peak, so a caller that holds
    a ceiling measures again after a true. known: channelMeans (s) as the samples stand,
    when the caller read them already. */
bool removeMasterDc (const StereoSignal& s, const ChannelMeans* known = nullptr);
} // namespace vantelo
