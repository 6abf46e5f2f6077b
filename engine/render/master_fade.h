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
} // namespace vantelo
