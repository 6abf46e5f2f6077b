#pragma once
// The engine's one test of sound against near-silence: a stretch of samples counts as
// sound when its mean square comes within 30 dB of the input's loudest block. The
// stretches and the freeze use it to keep their windows off the pauses, fade-ins and
// decayed tails of a recording, which stretched into a whole soundscape would leave
// long near-silent holes in it.

#include "core/module_base.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace vantelo
{
/** Below this mean square a stretch of samples is taken for silence (1e-6 in amplitude). */
inline constexpr double kSilentEnergy = 1.0e-12;

/** Under -80 dBFS a sample is no sound: the level of the chain's silence warning. */
inline constexpr float kSilentPeak = 1.0e-4f;

/** Whether every sample of x, scaled by gain, stays within kSilentPeak of their mean: a
    constant offset alone plays as silence. True for no samples. */
bool silentThroughout (const float* x, int64_t n, float gain = 1.0f) noexcept;

/** Whether the input carries a constant offset large enough to pass for sound: the mean
    of all n samples beyond -60 dBFS. An offset plays as silence, and a pause held at it is
    a pause: the tests below then measure each stretch around its own mean (centred). */
bool carriesOffset (const float* x, int64_t n) noexcept;

/** Mean of x[i]^2 over i = start, start + stride, ... below start + len; centred, of
    (x[i] - their mean)^2. */
double probeEnergy (const float* x, int64_t start, int64_t len, int stride, bool centred = false) noexcept;

/** The mean square of the loudest block of max (sampleRate, len) samples, measured on the
    probe grid of a len-sample stretch (centred or not). */
double loudestBlockEnergy (const float* x, int n, int sampleRate, int len, int stride, bool centred = false) noexcept;

/** The mean square a len-sample stretch must reach to count as sound: 30 dB under the
    loudest block of max (sampleRate, len) samples, measured on the same probe grid as
    the stretch (centred or not); never under kSilentEnergy, so a silent input has no
    sound at all. */
double soundEnergy (const float* x, int n, int sampleRate, int len, int stride, bool centred = false) noexcept;

/** What the tests for sound look at for two channels of one take: each sample the louder
    channel's magnitude with the sign of their sum. A sound on either side is heard (one in
    opposite phase on the two sides too); it is the same for either order of a and b, to
    the bit, so two channels tested on it read the same places; and a take the same on both
    sides, or silent on one, gives its sounding channel back exactly, so it reads where
    that channel alone would. Each sample is first scaled by gain, as a channel raised to
    its working level is. */
MmapVector hearingOfPair (const float* a, const float* b, int64_t n, float gain = 1.0f);

/** The stretches of a stereo take that a segment read whole (the stretch's) may come from
    when one side is lost somewhere: those kept by keepWhereBothAreHeard that hold sound
    heard on both sides. Chosen on its mean, a segment that reached into a lost place would
    pass on the sound of both and then read mostly the side that is left. Empty when no
    side is lost, or when both are heard together only next to the loss. */
class ClearOfLostSides
{
public:
    ClearOfLostSides() = default;
    explicit ClearOfLostSides (std::vector<std::pair<int64_t, int64_t>> clearStretches); // [begin, end), in order

    /** The length of the longest clear stretch (0 when there is none). */
    int64_t longest() const noexcept { return longestLength; }

    /** start itself when its len samples lie inside one clear stretch, or when none is len
        long; otherwise the nearest start whose len samples do (the earlier of two equally
        near ones). */
    int64_t place (int64_t start, int64_t len) const noexcept;

private:
    std::vector<std::pair<int64_t, int64_t>> stretches;
    int64_t longestLength = 0;
};

/** Silences heard (a pair's hearing of a and b, n samples) wherever one channel has gone
    silent while the other is heard, so that what is chosen on it sounds on both sides. A
    channel counts as gone where its sound test fails for a quarter of a second around a
    place (30 dB under its own loudest second, each channel scaled by gain), and the sound
    of both is faded in over the second and a half next to such a place (over the first
    half of a shorter stretch of it), so that a segment or a window that reaches into the
    place does not pass the sound test on the little of it that is heard on both; a channel silent throughout is left out, so a take silent on one side
    keeps its hearing as it was. Returns false when both channels sound but no place is heard on both: then no
    choice made on the pair's hearing sounds on both sides, and heard is left silent. clear, when given,
    receives the stretches a segment may come from (empty when no place was silenced). */
bool keepWhereBothAreHeard (float* heard, const float* a, const float* b, int64_t n, int sampleRate, float gain = 1.0f,
                            ClearOfLostSides* clear = nullptr);

/** Windows of len samples that may start anywhere in 0 .. n - len: a window is heard
    when its middle half (the part a Hann window reads at full weight) passes the sound
    test, and full when its middle half comes within 15 dB of the loudest block. */
class HeardWindows
{
public:
    HeardWindows (const float* x, int64_t n, int sampleRate, int len);

    /** start itself when its window is heard, when no window of the input is, or when the
        input leaves no room to move; otherwise the nearest start on a grid of len / 8
        samples (the later of two equally near ones) whose window is full, or heard when
        none is. The nearest heard window of a pause is the very edge of the sound around
        it, a fade or a decay barely above the test: held for seconds, it plays as a
        near-silent passage. */
    int64_t nearest (int64_t start) const;

    /** Whether some window of the input is heard (none is when the input is no longer
        than one window). */
    bool any() const noexcept { return anyHeard; }

private:
    bool heard (int64_t start) const noexcept;
    int64_t nearestWith (int64_t start, char flag) const;

    const float* x;
    int64_t n, latest, step;
    int len, stride;
    bool centred = false;
    double sound = 0.0, full = 0.0;
    std::vector<char> grid; // of start g * step, the last one at latest: kHeard, kHeard | kFull, or 0
    bool anyHeard = false, anyFull = false;
};
} // namespace vantelo
