#pragma once
// The mastering's two look-ahead limiters over both channels linked: the soft one after
// the loudness gain, and the brickwall one that can end the mastering instead of the
// true-peak ceiling.

#include "core/cancel_request.h"
#include "render/stereo_signal.h"

#include <functional>

namespace vantelo
{
/** Linked soft limiter with 5 ms look-ahead, 1 ms attack and 300 ms release towards the
    ceiling; returns the sample peak of its result. Once cancel is set it stops between
    spans, leaving the rest unlimited. limited (end), if given, is called as each span is
    done: samples 0 .. end - 1 are final (for readers behind it). */
float softPeakLimit (const StereoSignal& s, CancelFlag cancel = nullptr, const std::function<void (int end)>& limited = {});

/** 5 ms look-ahead limiter on the linked true peak with a -2..-1 dBFS knee and 400 ms
    release, then a residual clamp, so that no sample exceeds the ceiling. */
void stereoFinalLimiter (const StereoSignal& s);
} // namespace vantelo
