#pragma once
// The mastering's last stage: sigmoid fades at both ends of the finished signal.

#include "render/stereo_signal.h"

#include <vector>

namespace vantelo
{
/** RMS of each of the first N blocks of B samples over both channels (a missing channel
    counts as silence). */
std::vector<float> blockLevels (const StereoSignal& s, int B, int N);

/** Where the body of a signal ends, from the levels of its whole seconds: after the last
    two consecutive seconds at 71 % of the 60th percentile of the audible ones (the number
    of levels when no two are); -1 when no second is audible. What follows is the quiet
    tail the fade-out grows over. */
int loudBodyEnd (const std::vector<float>& levels);

/** The length of the fade-out over n samples, from the levels of their whole seconds of
    B samples: fadeOut, or over a quiet tail after the body as long as it is, up to 30 %
    of the signal and a minute. */
int grownFadeOut (const std::vector<float>& levels, int n, int B, int fadeOut);

/** Stage 9: sigmoid fades at both ends; the fade-out grows to cover a quiet tail. */
void applyMasterFade (const StereoSignal& s, float fadeInSeconds, float fadeOutSeconds);

/** Where a finished one-channel result of n samples, which ends in a sigmoid fade of
    fadeOutSeconds, holds 5 s or more under -60 dBFS in the quiet tail after its body and
    ahead of that fade: the dying echoes of a delay or a reverb, which play as a near-silent
    stretch at the level the result finished at. */
struct SilentTail
{
    int grownFadeOut = 0; // the master fade's length over that tail, in samples; 0: no such tail
    int silentSamples = 0; // the longest run under -60 dBFS in it
};
SilentTail silentTailAheadOfFade (const float* x, int n, int sampleRate, float fadeOutSeconds);

/** The closing fade of a finished one-channel result of n samples, which already ends in
    a sigmoid fade of fadeOutSeconds, grown as the master fade's over a quiet tail, but only
    where that tail holds 5 s or more under -60 dBFS ahead of the fade: the dying echoes of
    a delay or a reverb, which would otherwise play as a near-silent stretch at the level
    the result finished at. Returns the fade-out's length in samples (0 when unchanged). */
int fadeOutOverSilentTail (float* x, int n, int sampleRate, float fadeOutSeconds);
} // namespace vantelo
