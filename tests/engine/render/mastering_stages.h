#pragma once
// The mastering stages called one by one, in the order the fused path runs them: the
// reference that path must match sample for sample and line for line. Shared by the
// mastering tests and the mastering benchmark.

#include "render/dc_offset.h"
#include "render/level_ride.h"
#include "render/mastering.h"
#include "render/spectral_balance.h"

namespace mastering_test
{
inline void masterStageByStage (const vantelo::StereoSignal& s, const vantelo::SpectralProfile& profile, int brightness)
{
    using namespace vantelo;
    stereoTameResonances (s);
    applyToneEqStage (s, profile, brightness);
    applyMasterLowCut (s);
    const float aimed = stereoLufsNormalize (s);
    stereoCorrelationCheck (s);
    stereoBalanceTrim (s);
    stereoBassMono (s);
    stereoFinalCeiling (s);
    if (lowerEndsFarApart (s) > 0.0f)
        stereoFinalCeiling (s);
    applyMasterFade (s, 3.5f, 3.5f);
    stereoDeliverLoudness (s, aimed);
    if (removeMasterDc (s))
        stereoFinalCeiling (s);
}
} // namespace mastering_test
