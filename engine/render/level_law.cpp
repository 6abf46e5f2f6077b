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
/** Each channel's mean: a constant offset, which a listener does not hear. */
double meanOf (const float* x, int64_t n)
{
    double sum = 0.0;
    for (int64_t i = 0; i < n; ++i)
        sum += x[i];
    return n > 0 ? sum / static_cast<double> (n) : 0.0;
}

/** How far a stereo take's sound stands over its floor, each side's floor read band by
    band against the louder side's sound; right is null for a lone channel. */
float soundOverFloorOfTake (const float* left, const float* right, int64_t n, int sampleRate)
{
    const int length = saturateToInt (static_cast<double> (n));
    LoudnessAndFloor sides[2];
    for (int c = 0; c < 2; ++c)
        if (const float* x = c == 0 ? left : right)
            sides[c] = measureChannelFloor (x, length, sampleRate, nullptr, true);
    return soundOverFloorOfSides (sides[0], sides[1]);
}
} // namespace

double heardLevelDb (const float* left, const float* right, int64_t n, int sampleRate, bool* silentFrame)
{
    if (silentFrame != nullptr)
        *silentFrame = false;
    const float* sides[2] = { left, right };
    const int channels = right != nullptr ? 2 : 1;
    if (left == nullptr || n <= 0)
        return -300.0;
    const double means[2] = { meanOf (left, n), right != nullptr ? meanOf (right, n) : 0.0 };
    const int64_t frame = std::clamp<int64_t> (sampleRate / 20, 1, n);
    std::vector<double> powers;
    powers.reserve (static_cast<size_t> (n / frame));
    for (int64_t start = 0; start + frame <= n; start += frame)
    {
        double power = 0.0;
        bool silent = true;
        for (int c = 0; c < channels; ++c)
            for (int64_t i = start; i < start + frame; ++i)
            {
                const double v = sides[c][i];
                silent = silent && v == 0.0;
                power += (v - means[c]) * (v - means[c]);
            }
        // A frame of digital silence is no part of what is heard, however the offset was
        // taken away around it.
        if (! silent)
            powers.push_back (power / static_cast<double> (frame * channels));
        else if (silentFrame != nullptr)
            *silentFrame = true;
    }
    if (powers.empty())
        return -300.0;
    // Frames far under the loudest are heard as silence, as frames of digital silence are.
    const double least = *std::max_element (powers.begin(), powers.end()) * std::pow (10.0, -kSilenceUnderLoudestDb / 10.0);
    powers.erase (std::remove_if (powers.begin(), powers.end(), [least] (double p) { return p < least; }), powers.end());
    const size_t kept = powers.size() - powers.size() / kLoudestPartLeftOut;
    std::nth_element (powers.begin(), powers.begin() + static_cast<std::ptrdiff_t> (kept - 1), powers.end());
    double sum = 0.0;
    for (size_t i = 0; i < kept; ++i)
        sum += powers[i];
    return sum > 0.0 ? 10.0 * std::log10 (sum / static_cast<double> (kept)) : -300.0;
}

float underTargetBeyondReach (float beyondReachDb, float soundOverFloorDb)
{
    const float floorPart = std::clamp (
        (kLeastSoundOverFloorDb - soundOverFloorDb) / (kLeastSoundOverFloorDb - kAllFloorDb), 0.0f, 1.0f);
    return std::max (0.0f, beyondReachDb) * floorPart;
}

TakeLevel readTakeLevel (const float* left, const float* right, int64_t n, int sampleRate)
{
    TakeLevel take;
    if (left == nullptr || n <= 0)
        return take;
    take.step = formatStep (left, n);
    if (right != nullptr)
        take.step = std::min (take.step, formatStep (right, n));
    for (const float* x : { left, right })
        if (x != nullptr)
            take.peak = peakOf (x, n, take.peak);
    // Digital silence, or a take that never rises over one step of its format (rounding or
    // dither alone), is a recording of nothing at any level.
    take.nothing = ! (take.peak > 0.0f) || (take.step > 0.0 && take.peak <= take.step);
    if (take.nothing)
        return take;
    bool silentFrame = false;
    take.heardDb = heardLevelDb (left, right, n, sampleRate, &silentFrame);
    // An offset alone plays as silence.
    take.nothing = take.heardDb <= -300.0;
    const double overStepDb = take.step > 0.0 ? take.heardDb - 20.0 * std::log10 (take.step) : 1000.0;
    take.underItsFormat = overStepDb < kLeastHeardOverStepDb || (silentFrame && overStepDb < kLeastHeardOverStepWithSilenceDb);
    if (take.nothing)
        return take;
    take.beyondReachDb = static_cast<float> (std::max (0.0, kReachLevelDb - take.heardDb));
    if (take.beyondReachDb > 0.0f)
    {
        take.soundOverFloorDb = soundOverFloorOfTake (left, right, n, sampleRate);
        take.underTargetDb = underTargetBeyondReach (take.beyondReachDb, take.soundOverFloorDb);
    }
    return take;
}

float workingLevelGain (const TakeLevel& take)
{
    if (take.nothing || take.underItsFormat || ! (take.peak > 0.0f))
        return 1.0f;
    // The peak a take's own sound reaches at the most: a click's or a burst's lies over it.
    const double heardPeak = std::pow (10.0, (take.heardDb + kMostPeakOverHeardDb) / 20.0);
    const double peak = std::min (static_cast<double> (take.peak), heardPeak);
    return static_cast<float> (std::max (1.0, static_cast<double> (kWorkingPeak) / peak));
}
} // namespace vantelo
