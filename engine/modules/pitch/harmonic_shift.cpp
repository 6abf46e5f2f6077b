#include "modules/pitch/harmonic_shift.h"
#include "modules/pitch/pitch_helpers.h"
#include "modules/pitch/pitch_shift_core.h"

namespace vantelo
{
namespace
{
constexpr std::string_view kHarmonicShiftScaleNames[] = { "Major",      "Minor",    "Dorian",     "Phrygian",  "Lydian",
                                                          "Mixolydian", "Locrian",  "Pent. Maj",  "Pent. Min", "Blues",
                                                          "Harm. Min",  "Mel. Min", "Whole Tone", "Diminished" };
constexpr std::string_view kHarmonicShiftIntervalNames[] = { "Root", "2nd", "3rd", "4th", "5th", "6th", "7th" };

constexpr ParamSpec kHarmonicShiftParams[] = {
    ParamSpec::choice ("scale_index", "Scale", 0, kHarmonicShiftScaleNames),
    ParamSpec::number ("octave_shift", "Octave", 0, -2, 2, "", 1),
    ParamSpec::choice ("interval_index", "Interval", 3, kHarmonicShiftIntervalNames),
};
} // namespace

std::span<const ParamSpec> HarmonicShiftModule::parameters() const
{
    return kHarmonicShiftParams;
}

const std::array<ScaleInfo, 14> SCALES { {
    { "major", { 0, 2, 4, 5, 7, 9, 11 } },
    { "minor", { 0, 2, 3, 5, 7, 8, 10 } },
    { "dorian", { 0, 2, 3, 5, 7, 9, 10 } },
    { "phrygian", { 0, 1, 3, 5, 7, 8, 10 } },
    { "lydian", { 0, 2, 4, 6, 7, 9, 11 } },
    { "mixolydian", { 0, 2, 4, 5, 7, 9, 10 } },
    { "locrian", { 0, 1, 3, 5, 6, 8, 10 } },
    { "pentatonic_major", { 0, 2, 4, 7, 9 } },
    { "pentatonic_minor", { 0, 3, 5, 7, 10 } },
    { "blues", { 0, 3, 5, 6, 7, 10 } },
    { "harmonic_minor", { 0, 2, 3, 5, 7, 8, 11 } },
    { "melodic_minor", { 0, 2, 3, 5, 7, 9, 11 } },
    { "whole_tone", { 0, 2, 4, 6, 8, 10 } },
    { "diminished", { 0, 2, 3, 5, 6, 8, 9, 11 } },
} };

namespace
{
// Blocks bound the working storage: a copy of the block and an intermediate buffer of up
// to 4 times the block (two octaves down) at a time.
constexpr int64_t kBlockSize = 8388608;

// A stored shift far past the parameter range stops at four octaves down: the
// intermediate buffer holds len / ratio samples.
constexpr int64_t kLowestShift = -48;

// Scale degrees beyond this many lie a million octaves out, past every audible setting.
constexpr int64_t kIndexLimit = 1000000 * 12;
} // namespace

int64_t harmonicShiftSemitones (int64_t scaleIndex, int64_t octaveShift, int64_t intervalIndex) noexcept
{
    const auto& degrees = SCALES[(size_t) wrapIndex (scaleIndex, 14)].intervals;
    const auto d = static_cast<int64_t> (degrees.size());
    // A stored index far beyond the range lands past the lowest or highest setting anyway;
    // saturating it first keeps the floor division below free of overflow, so -1e30 and
    // -1e7 give the same shift on every build.
    const int64_t index = std::clamp<int64_t> (intervalIndex, -kIndexLimit, kIndexLimit);
    // Floor division: degree -1 is the top degree one octave down.
    const int64_t r = wrapIndex (index, d);
    const int64_t q = (index - r) / d;
    // Octave counts are clamped first so the sum cannot overflow.
    const int64_t octaves = std::clamp<int64_t> (q, -1000000, 1000000) + std::clamp<int64_t> (octaveShift, -1000000, 1000000);
    return degrees[(size_t) r] + 12 * octaves;
}

ModuleResult HarmonicShiftModule::process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                                           const ModuleProgressFn& progress)
{
    const ParamReader param (kHarmonicShiftParams, params, rng);
    // Resolution order is part of the sound.
    const int64_t scaleIndex = roundedParam64 (param ("scale_index"));
    const int64_t octaveShift = roundedParam64 (param ("octave_shift"));
    const int64_t intervalIndex = roundedParam64 (param ("interval_index"));
    report (progress, 0.0f, "harmonic_shift");

    const int64_t n = std::max (0, numSamples);
    const FiniteInput in (input, numSamples);
    const int64_t w = std::max (harmonicShiftSemitones (scaleIndex, octaveShift, intervalIndex), kLowestShift);
    const float ratio = std::pow (2.0f, static_cast<float> (w) / 12.0f);

    if (w == 0 || saturateToInt64 (static_cast<float> (n) / ratio) <= 0)
    {
        report (progress, 1.0f, "harmonic_shift");
        return copyToResult (in.data(), numSamples, sampleRate);
    }

    MmapVector out (numSamples);
    if (out.data == nullptr)
        return ModuleResult::empty (sampleRate);

    const int64_t blockSize = std::min (n, kBlockSize);
    const int64_t numBlocks = (n + blockSize - 1) / blockSize;
    for (int64_t b = 0; b < numBlocks; ++b)
    {
        if (cancelRequested (params))
            return ModuleResult::empty (sampleRate);
        const int64_t start = b * blockSize;
        const int64_t len = std::min (start + blockSize, n) - start;
        const int64_t m = saturateToInt64 (static_cast<float> (len) / ratio);
        shiftByResampling (in.data() + start, len, ratio, std::max<int64_t> (m, 1), sampleRate, out.data + start);
        report (progress, static_cast<float> (b + 1) / static_cast<float> (numBlocks), "harmonic_shift");
    }

    peakGuard (out.data, n, 0.95f, 0.95f, NonFinite::keep);
    report (progress, 1.0f, "harmonic_shift");
    return out.release (numSamples, sampleRate);
}
} // namespace vantelo
