#pragma once
// What the stretch reads: the part of the input it stretches (one segment of a short input,
// sub-segments of a long one joined, each placed where the sound is) and the window that
// reads it.

#include "core/large_pages.h"
#include "core/module_base.h"
#include "dsp/sound_presence.h"

namespace vantelo::paulstretch
{
/** Random segment length bounds as fractions of the input duration (0.3 s < dur < 60 s). */
void segmentFractions (float dur, float& a, float& b) noexcept;

/** Long inputs: sub-segments from random, preferably non-silent places, in their original
    order, level-matched and crossfaded into joined (and the hearing's samples alike into
    heardJoined). Given clear, each sub-segment lies inside one of its stretches and is no
    longer than the longest. Returns the joined length, or 0 when the input is to be kept
    whole. */
int joinSegments (const float* x, const float* heardIn, int n, int sampleRate, float dur, int segLen, Rng& rng,
                  LargePageVector<float>& joined, LargePageVector<float>& heardJoined, const ClearOfLostSides* clear = nullptr);

/** Short inputs: one segLen-sample segment at a random place, or where the sound is when
    that place is quiet, copied into segment (and heardSegment). Given clear, the segment
    lies inside one of its stretches and is no longer than the longest. Returns its length. */
int singleSegment (const float* x, const float* heardIn, int n, int sampleRate, int segLen, Rng& rng,
                   LargePageVector<float>& segment, LargePageVector<float>& heardSegment, const ClearOfLostSides* clear = nullptr);

/** Window length for the given target, stretch and (source) input length. */
int chooseWindowSize (int sampleRate, float windowSizeSec, float stretch, int n) noexcept;

/** The window to stretch with: the chosen one, or the longest shorter one (down to 2048)
    with a place that holds sound in its middle half when the chosen one has none. */
int windowHearingSound (const float* x, int n, int sampleRate, int chosen);

/** Whether the input holds sound that no place of an N-sample window reads in its middle
    half: a sound at the input's ends. */
bool soundOnlyAtWindowEdges (const float* x, int n, int sampleRate, int N);
} // namespace vantelo::paulstretch
