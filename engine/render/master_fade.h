#pragma once
// The mastering's last stage: sigmoid fades at both ends of the finished signal.

#include "render/stereo_signal.h"

namespace vantelo
{
/** Stage 9: sigmoid fades at both ends; the fade-out grows to cover a quiet tail. */
void applyMasterFade (const StereoSignal& s, float fadeInSeconds, float fadeOutSeconds);
} // namespace vantelo
