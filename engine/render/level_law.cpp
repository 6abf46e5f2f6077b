#include "render/level_law.h"

#include "dsp/sample_peak.h"
#include "render/loudness_meter.h"
#include "vantelo/saturate.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantelo
{
namespace
{
/** How far a stereo take's own sound stands over its own floor, each side's floor read band
    by band against the louder side's sound, the rounding of its format's step left out of
    both band by band; right is null for a lone channel. */
float soundOverFloorOfTake (const float* left, const float* right, int64_t n, int sampleRate, double step)
{
    const int length = saturateToInt (static_cast<double> (n));
    LoudnessAndFloor sides[2];
    for (int c = 0; c < 2; ++c)
        if (const float* x = c == 0 ? left : right)
            sides[c] = measureChannelFloor (x, length, sampleRate, nullptr, true, 0.0, step);
    return soundOverFloorOfSides (sides[0], sides[1]);
}

/** What the law reads of a take's frames (heardFrameLength samples each). */
struct FrameReading
{
    double heardDb = -300.0;
    int64_t frames = 0, overNoise = 0;
};

/** Reads the frames of a take whose format's step is `step` (0: float, whose noise is
    none): each frame's power around each channel's own mean in it, the channels' powers
    averaged. */
FrameReading readFrames (const float* left, const float* right, int64_t n, int sampleRate, double step)
{
    FrameReading read;
    if (left == nullptr || n <= 0)
        return read;
    const float* sides[2] = { left, right };
    const int channels = right != nullptr ? 2 : 1;
    const int64_t frame = std::clamp<int64_t> (heardFrameLength (sampleRate), 1, n);
    const double clearly = step * step / 12.0 * std::pow (10.0, kClearlyOverNoiseDb / 10.0);
    std::vector<double> powers;
    powers.reserve (static_cast<size_t> (n / frame));
    for (int64_t start = 0; start + frame <= n; start += frame)
    {
        double power = 0.0;
        bool pastOneStep = false;
        for (int c = 0; c < channels; ++c)
        {
            const float* x = sides[c] + start;
            double sum = 0.0;
            float least = x[0], most = x[0];
            for (int64_t i = 0; i < frame; ++i)
            {
                sum += x[i];
                least = std::min (least, x[i]);
                most = std::max (most, x[i]);
            }
            const double mean = sum / static_cast<double> (frame);
            for (int64_t i = 0; i < frame; ++i)
                power += (x[i] - mean) * (x[i] - mean);
            pastOneStep = pastOneStep || static_cast<double> (most) - least > 2.0 * step;
        }
        power /= static_cast<double> (frame * channels);
        ++read.frames;
        read.overNoise += power > 0.0 && power >= clearly && pastOneStep ? 1 : 0;
        // A frame of no power (digital silence, or a constant) is no part of what is heard.
        if (power > 0.0)
            powers.push_back (power);
    }
    if (powers.empty())
        return read;
    // Frames far under the loudest are heard as silence, as frames of digital silence are.
    const double least = *std::max_element (powers.begin(), powers.end()) * std::pow (10.0, -kSilenceUnderLoudestDb / 10.0);
    powers.erase (std::remove_if (powers.begin(), powers.end(), [least] (double p) { return p < least; }), powers.end());
    const size_t kept = powers.size() - powers.size() / kLoudestPartLeftOut;
    std::nth_element (powers.begin(), powers.begin() + static_cast<std::ptrdiff_t> (kept - 1), powers.end());
    double sum = 0.0;
    for (size_t i = 0; i < kept; ++i)
        sum += powers[i];
    read.heardDb = sum > 0.0 ? 10.0 * std::log10 (sum / static_cast<double> (kept)) : -300.0;
    return read;
}
} // namespace

double heardLevelDb (const float* left, const float* right, int64_t n, int sampleRate)
{
    return readFrames (left, right, n, sampleRate, 0.0).heardDb;
}

float underTargetBeyondReach (float beyondReachDb, float soundOverFloorDb)
{
    const float floorPart = std::clamp (
        (kLeastSoundOverFloorDb - soundOverFloorDb) / (kLeastSoundOverFloorDb - kAllFloorDb), 0.0f, 1.0f);
    return std::max (0.0f, beyondReachDb) * floorPart;
}

namespace
{
/** The hold of a take beyond the working level's reach, in two parts. Its own floor (what
    it was recorded over: a hiss, a bed) keeps it under the target as underTargetBeyondReach
    says, read with its format's rounding taken out of the floor it was read over. The
    format's rounding keeps it a decibel under for each decibel it stands less than
    kLeastSoundOverFloorDb over that rounding, so that a quieter copy of a clean sound
    comes out at most a decibel quieter for each decibel it is quieter, however far beyond
    reach it lies: raised in full, that rounding would be a hiss of its own. Neither part
    keeps it more than beyondReachDb under. */
float holdOfTake (TakeLevel& take)
{
    if (! (take.step > 0.0))
        return underTargetBeyondReach (take.beyondReachDb, take.soundOverFloorDb);
    const double rounding = take.step * take.step / 12.0;
    const double overRounding = take.heardDb - 10.0 * std::log10 (rounding);
    take.overRoundingDb = static_cast<float> (overRounding);
    const float own = underTargetBeyondReach (take.beyondReachDb, take.soundOverFloorDb);
    const auto ofFormat = static_cast<float> (
        std::clamp (kLeastSoundOverFloorDb - overRounding, 0.0, static_cast<double> (take.beyondReachDb)));
    take.heldByItsFormat = ofFormat > own;
    return std::max (own, ofFormat);
}
} // namespace

TakeLevel readTakeLevel (const float* left, const float* right, int64_t n, int sampleRate, double storageStep, bool forTheMastering)
{
    TakeLevel take;
    if (left == nullptr || n <= 0)
        return take;
    take.step = formatStep (left, n);
    if (right != nullptr)
        take.step = std::min (take.step, formatStep (right, n));
    take.step = std::max (take.step, storageStep);
    for (const float* x : { left, right })
        if (x != nullptr)
            take.peak = peakOf (x, n, take.peak);
    const FrameReading frames = readFrames (left, right, n, sampleRate, take.step);
    take.heardDb = frames.heardDb;
    take.frames = frames.frames;
    take.framesOverNoise = frames.overNoise;
    // Digital silence, an offset alone, or a take whose frames all but a moment lie within
    // a few dB of its format's own rounding or dither noise is a recording of nothing, at
    // any level.
    // (A take of fewer frames needs them all.)
    take.nothing = ! (take.peak > 0.0f) || take.heardDb <= -300.0
        || take.framesOverNoise < std::min (kLeastHeardFrames, take.frames);
    if (take.nothing)
        return take;
    take.beyondReachDb = static_cast<float> (std::max (0.0, kReachLevelDb - take.heardDb));
    // Read as the samples stand, with no rule of the format's: a take read on its format's
    // own terms reads differently a dB either side of where that format's rules turn,
    // while its samples read the same at every level but for the rounding in them, which
    // is taken out band by band, where it lies.
    if (take.beyondReachDb > 0.0f || forTheMastering)
        take.soundOverFloorDb = soundOverFloorOfTake (left, right, n, sampleRate, take.step);
    if (take.beyondReachDb > 0.0f)
        take.underTargetDb = holdOfTake (take);
    return take;
}

float workingLevelGain (const TakeLevel& take)
{
    if (take.nothing || ! (take.peak > 0.0f))
        return 1.0f;
    // The peak a take's own sound reaches at the most: a click's or a burst's lies over it.
    const double heardPeak = std::pow (10.0, (take.heardDb + kMostPeakOverHeardDb) / 20.0);
    const double peak = std::min (static_cast<double> (take.peak), heardPeak);
    return static_cast<float> (std::max (1.0, static_cast<double> (kWorkingPeak) / peak));
}
} // namespace vantelo
