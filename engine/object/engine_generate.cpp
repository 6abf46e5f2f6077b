// Generation entry points: Dreamscape chains from the style tables, Custom chains (with
// and without the user's values), and the stereo road.

#include "dsp/end_fade.h"
#include "core/float_mode.h"
#include "dsp/sample_peak.h"
#include "dsp/sound_presence.h"
#include "generation/dreamscape_plan.h"
#include "generation/random_chains.h"
#include "render/level_ride.h"
#include "render/master_fade.h"
#include "render/mastering.h"
#include "render/spectral_balance.h"
#include "object/engine_impl.h"
#include "object/stereo_render.h"
#include "generation/style_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace vantelo
{
namespace
{
/** One run's part of the bar: its own fractions shown from `from` to `to` (the caller keeps
    only fractions that do not go back), its stage texts after prefix. */
struct PassProgress
{
    EngineProgressCallback progress;
    void* userData;
    float from, to;
    const char* prefix = "";
};

void passProgress (float fraction, const char* stage, void* pass)
{
    const auto* p = static_cast<const PassProgress*> (pass);
    const float shown = p->from + (p->to - p->from) * std::clamp (fraction, 0.0f, 1.0f);
    if (*p->prefix == '\0' || stage == nullptr)
        p->progress (shown, stage, p->userData);
    else
        p->progress (shown, (std::string (p->prefix) + stage).c_str(), p->userData);
}

/** Where the bar stands once the chains of a take that may be made again louder are
    through: the second run goes through the same chains, so each gets half of the way. */
constexpr float kFirstRunShare = 0.5f;

/** Where the second run's chains end on the bar: the stereo mastering reports from 0.93. */
constexpr float kSecondRunEnd = 0.93f;

std::vector<std::string> chainFrom (const char** moduleIds, int moduleCount)
{
    std::vector<std::string> chain;
    if (moduleIds == nullptr)
        return chain;
    for (int i = 0; i < moduleCount; ++i)
        if (moduleIds[i] != nullptr)
            chain.emplace_back (moduleIds[i]);
    return chain;
}

/** The brightness ranges of the chain's modules, each module's whole set. */
ParamRangeMap brightnessRangesForChain (int brightness, const std::vector<std::string>& chain)
{
    ParamRangeMap ranges;
    for (auto& [module, params] : getBrightnessParamOverrides (brightness))
        if (std::find (chain.begin(), chain.end(), module) != chain.end())
            ranges[module] = params;
    return ranges;
}

/** Duration not above 0 (NaN included) means 5 minutes. */
float customMinutes (float minutes)
{
    return minutes > 0.0f ? minutes : 5.0f;
}

float freezeSeconds (float minutes)
{
    return std::min (60.0f * minutes, 600.0f);
}

// Most of the sound of a click or a knock lies this far or further under its peak.
constexpr double kTransientUnderPeakDb = 30.0;

// The most a take whose chains lost its sound is raised again: as far as a take at
// -60 dBFS is raised to its working level.
constexpr double kMostLostSoundBoostDb = 48.0;

/** Whether every channel is silent throughout (silentThroughout). */
template <typename ChannelOf>
bool everyChannelSilent (int channels, int64_t samples, ChannelOf channel)
{
    for (int c = 0; c < channels; ++c)
        if (! silentThroughout (channel (c), samples))
            return false;
    return true;
}
/** The take's channels raised by gain with their peaks held at full scale: one gain for
    every channel at each sample, so the image stays, falling within a millisecond ahead
    of a peak over full scale and coming back over 50 ms after it. A knock keeps its ring
    raised in full while its onset is held; past full scale the chains' level checks,
    saturators and limiters would meet a signal no recording holds. */
std::vector<std::vector<float>> raisedUnderFullScale (const juce::AudioBuffer<float>& take, float gain, int sampleRate)
{
    const int channels = take.getNumChannels(), n = take.getNumSamples();
    std::vector<std::vector<float>> raised (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (n)));
    std::vector<float> need (static_cast<size_t> (n), 0.0f);
    for (int c = 0; c < channels; ++c)
    {
        const float* x = take.getReadPointer (c);
        std::vector<float>& y = raised[static_cast<size_t> (c)];
        for (int i = 0; i < n; ++i)
        {
            y[static_cast<size_t> (i)] = x[i] * gain;
            need[static_cast<size_t> (i)] = std::max (need[static_cast<size_t> (i)], std::fabs (y[static_cast<size_t> (i)]));
        }
    }
    const auto fall = [sampleRate] (double seconds) {
        return static_cast<float> (std::exp (-1.0 / (seconds * std::max (1, sampleRate))));
    };
    // Held over each sample's own need: the level it divides by is never under it.
    const float release = fall (0.05), attack = fall (0.001);
    float held = 0.0f;
    for (float& v : need)
        v = held = std::max (v, held * release);
    held = 0.0f;
    for (auto v = need.rbegin(); v != need.rend(); ++v)
        *v = held = std::max (*v, held * attack);
    for (std::vector<float>& y : raised)
        for (int i = 0; i < n; ++i)
            if (need[static_cast<size_t> (i)] > 1.0f)
                y[static_cast<size_t> (i)] /= need[static_cast<size_t> (i)];
    return raised;
}
} // namespace

VanteloEngineImpl::TakeSides VanteloEngineImpl::takeSides() const
{
    const int channels = inputBuffer.getNumChannels();
    return { inputBuffer.getReadPointer (0), numChannels > 1 ? inputBuffer.getReadPointer (std::min (1, channels - 1)) : nullptr };
}

float VanteloEngineImpl::takeWorkingLevel() const
{
    return workingLevelGain (takeLevel);
}

void VanteloEngineImpl::readTakeLevel()
{
    // The take is seconds long, the result may be an hour: it is read once, before the
    // chains.
    const TakeSides take = takeSides();
    takeLevel = vantelo::readTakeLevel (
        take.left, take.right, inputBuffer.getNumSamples(), sampleRate, inputStorageStep, numChannels > 1);
}

void VanteloEngineImpl::noteHeldUnderTarget (float loudestChannel)
{
    held = {};
    if (outputBuffer.numSamples <= 0)
        return;
    const float* channels[2] = { outputBuffer.channel (0), outputBuffer.numChannels > 1 ? outputBuffer.channel (1) : nullptr };
    const int count = channels[1] != nullptr ? 2 : 1;
    // A stereo result is brought to the target unless its hold or a bound on the mastering's
    // raise kept it under: either is said. A mono one has no loudness stage, so only its
    // hold keeps it under.
    const float shortDb = count == 2 ? kTargetLufs - loudestChannel : 0.0f;
    const bool byABound = shortDb > takeLevel.underTargetDb + kHeldShortfallDb;
    held.db = byABound ? shortDb : takeLevel.underTargetDb;
    if (held.db <= 0.0f)
    {
        held = {};
        return;
    }
    held.loudness = measureLinkedLoudness (channels, count, outputBuffer.numSamples, sampleRate);
    if (byABound)
        std::fprintf (stderr,
                      "[Vantelo:Chain] The mastering could not raise the result to the target: it is kept %.1f dB under "
                      "the target, at %.1f LUFS\n",
                      static_cast<double> (held.db),
                      static_cast<double> (held.loudness));
    else
    {
        // Held by the take itself: by its format's rounding, or by its own floor.
        const bool ofFormat = takeLevel.heldByItsFormat;
        std::fprintf (stderr,
                      "[Vantelo:Chain] The recording %s %.1f dB over %s %.1f dB beyond the working level's "
                      "reach): the result is kept %.1f dB under the target, at %.1f LUFS\n",
                      ofFormat ? "stands only" : "is mostly its noise floor (its sound",
                      static_cast<double> (ofFormat ? takeLevel.overRoundingDb : takeLevel.soundOverFloorDb),
                      ofFormat ? "its format's own rounding noise (its level" : "it, its level",
                      static_cast<double> (takeLevel.beyondReachDb),
                      static_cast<double> (held.db),
                      static_cast<double> (held.loudness));
    }
}

bool VanteloEngineImpl::resultLostTheSound() const
{
    const int64_t inputLength = inputBuffer.getNumSamples();
    if (inputLength == 0 || everyChannelSilent (inputBuffer.getNumChannels(), inputLength, [this] (int c) {
            return inputBuffer.getReadPointer (c);
        }))
        return false;
    return everyChannelSilent (
        outputBuffer.numChannels, outputBuffer.numSamples, [this] (int c) { return outputBuffer.channel (c); });
}

int VanteloEngineImpl::failIfSoundLost() const
{
    // Silence made from a recording with sound is no result: the caller is told so rather
    // than handed a file that plays nothing. Judged on the chains' output, before any raise:
    // the mono raise and the loudness stage lift by up to 54 dB, enough to carry what a
    // lost sound leaves behind over the test and pass it off as a quiet result.
    return resultLostTheSound() ? VANTELO_GENERATE_SILENT : VANTELO_OK;
}

bool VanteloEngineImpl::takeIsARecordingOfNothing() const
{
    return inputBuffer.getNumSamples() > 0 && (takeLevel.nothing || kTargetLufs - takeLevel.underTargetDb <= kSilenceLineLufs);
}

float VanteloEngineImpl::loudestChannelOfResult() const
{
    float loudest = kSilenceLineLufs;
    for (int c = 0; c < outputBuffer.numChannels; ++c)
        loudest = std::max (loudest,
                            measureChannelLoudness (outputBuffer.channel (c), outputBuffer.numSamples, sampleRate, &cancelFlag));
    return loudest;
}

float VanteloEngineImpl::boostForLostSound() const
{
    // The take's peak against the level of most of its sound, in 10-ms windows (digital
    // silence around it left out): a click or a knock whose ring lies far under its onset.
    const int64_t n = inputBuffer.getNumSamples();
    const int w = std::max (1, sampleRate / 100);
    std::vector<double> levels;
    double peak = 0.0;
    const int channels = inputBuffer.getNumChannels();
    for (int c = 0; c < channels; ++c)
        peak = std::max (peak, static_cast<double> (peakOf (inputBuffer.getReadPointer (c), n / w * w)));
    for (int64_t s = 0; s + w <= n; s += w)
    {
        double meanSquare = 0.0;
        for (int c = 0; c < channels; ++c)
            meanSquare += probeEnergy (inputBuffer.getReadPointer (c), s, w, 1) / channels;
        if (meanSquare > kSilentEnergy)
            levels.push_back (meanSquare);
    }
    if (levels.empty() || ! (peak > 0.0))
        return 1.0f;
    std::nth_element (levels.begin(), levels.begin() + static_cast<std::ptrdiff_t> (levels.size() / 2), levels.end());
    const double underPeakDb = 20.0 * std::log10 (peak) - 10.0 * std::log10 (levels[levels.size() / 2]);
    // The working level is judged by the peak: such a take starts the chains at full level,
    // yet what a stretch reads of it is its ring, and a dark chain keeps little of that. A
    // take whose sound sits near its peak (a tone, a voice) was silenced by the chains
    // themselves: no raise makes a result of the trace they leave.
    if (underPeakDb < kTransientUnderPeakDb)
        return 1.0f;
    return static_cast<float> (std::pow (10.0, std::min (underPeakDb, kMostLostSoundBoostDb) / 20.0));
}

int VanteloEngineImpl::generatePro (const char** moduleIds, int moduleCount, int chaos, int brightnessValue, float minutes,
                                    uint64_t seed, EngineProgressCallback progress, void* userData)
{
    return generateCustom (
        moduleIds, moduleCount, nullptr, nullptr, nullptr, 0, chaos, brightnessValue, minutes, seed, progress, userData, false);
}

int VanteloEngineImpl::generateProWithParams (const char** moduleIds, int moduleCount, const char** paramModules,
                                              const char** paramNames, const float* paramValues, int paramCount, int chaos,
                                              int brightnessValue, float minutes, uint64_t seed, EngineProgressCallback progress,
                                              void* userData)
{
    return generateCustom (moduleIds,
                           moduleCount,
                           paramModules,
                           paramNames,
                           paramValues,
                           paramCount,
                           chaos,
                           brightnessValue,
                           minutes,
                           seed,
                           progress,
                           userData,
                           true);
}

int VanteloEngineImpl::generateCustom (const char** moduleIds, int moduleCount, const char** paramModules, const char** paramNames,
                                       const float* paramValues, int paramCount, int chaos, int brightnessValue, float minutes,
                                       uint64_t seed, EngineProgressCallback progress, void* userData, bool withUserValues)
{
    const EngineFloatMode floatMode;
    if (inputBuffer.getNumSamples() == 0)
        return VANTELO_GENERATE_NO_INPUT;
    beginGeneration (brightnessValue, progress, userData);
    const uint32_t rngSeed = generatorSeedFrom (seed);
    auto chain = chainFrom (moduleIds, moduleCount);
    auto ranges = brightnessRangesForChain (brightnessValue, chain);

    if (withUserValues && paramModules != nullptr && paramNames != nullptr && paramValues != nullptr && paramCount > 0)
    {
        for (int i = 0; i < paramCount; ++i)
        {
            // A non-finite value (from an edited preset or a pasted code) counts as not
            // given: it would reach integer conversions inside the modules.
            if (paramModules[i] == nullptr || paramNames[i] == nullptr || ! std::isfinite (paramValues[i]))
                continue;
            ranges[paramModules[i]][paramNames[i]] = { paramValues[i], paramValues[i] };
        }
        std::fprintf (stderr, "[Vantelo:Pro] Applied %d UI param overrides\n", paramCount);
    }

    minutes = customMinutes (minutes);
    if (chainContains (chain, "spectral_freeze"))
    {
        // A user's own freeze length stays in force; without user values it is always set.
        auto& freeze = ranges["spectral_freeze"];
        if (! withUserValues || freeze.count ("freeze_duration") == 0)
        {
            const float d = freezeSeconds (minutes);
            freeze["freeze_duration"] = { d, d };
            std::fprintf (stderr,
                          "%s Duration: set spectral_freeze.freeze_duration = %.0fs (target=%.0fs)\n",
                          withUserValues ? "[Vantelo:ProParams]" : "[Vantelo:Pro]",
                          static_cast<double> (d),
                          static_cast<double> (60.0f * minutes));
        }
    }
    return runCustomChain (std::move (chain), std::move (ranges), chaos, brightnessValue, minutes, rngSeed, progress, userData);
}

int VanteloEngineImpl::runCustomChain (std::vector<std::string> chain, ParamRangeMap ranges, int chaos, int brightnessValue,
                                       float minutes, uint64_t rngSeed, EngineProgressCallback progress, void* userData)
{
    lostSoundBoost = 1.0f;
    held = {};
    readTakeLevel();
    // Nothing the chains make of a recording of nothing is a result: the caller hears so
    // at once, not after a render of the length asked for.
    const bool ofNothing = takeIsARecordingOfNothing();
    // Stereo: the chains and the check for a lost sound; the mastering follows once the
    // run to keep is known.
    const auto render = [&] (EngineProgressCallback report, void* to) {
        if (numChannels <= 1)
            return renderMono (chain, chaos, brightnessValue, ranges, minutes, rngSeed, report, to, false);
        const int rendered = renderStereoChannels (chain, chaos, brightnessValue, ranges, minutes, rngSeed, report, to);
        return rendered != 0 ? rendered : failIfSoundLost();
    };
    // A take that is made again louder if the chains lose its sound shows its first run on
    // the first part of the bar, so that a second run has a part of its own to move
    // through (the caller's bar never goes back). Every other take has the whole bar.
    const float boost = ofNothing ? 1.0f : boostForLostSound();
    // A take whose working level is read from its heard level (a click over it) has that
    // click over full scale once raised: it is held there, as a second run's take is.
    if (! ofNothing && takeWorkingLevel() * takeLevel.peak > 1.0f)
        louderTake = raisedUnderFullScale (inputBuffer, takeWorkingLevel(), sampleRate);
    const bool mayRunAgain = boost > 1.0f && progress != nullptr;
    PassProgress first { progress, userData, 0.0f, kFirstRunShare };
    int result = ofNothing ? VANTELO_GENERATE_NO_SOUND_OVER_FLOOR
        : mayRunAgain      ? render (passProgress, &first)
                           : render (progress, userData);
    // A take the chains brought under the silence line is made again louder, as a louder
    // take of it would be made: only its level before the chains differs.
    if (result == VANTELO_GENERATE_SILENT && boost > 1.0f)
    {
        std::fprintf (stderr,
                      "[Vantelo:Chain] The chains took the sound under the silence line: made again %.1f dB louder\n",
                      20.0 * std::log10 (static_cast<double> (boost)));
        lostSoundBoost = boost;
        louderTake = raisedUnderFullScale (inputBuffer, takeWorkingLevel() * boost, sampleRate);
        PassProgress again { progress, userData, kFirstRunShare, kSecondRunEnd, "Again, louder: " };
        result = render (mayRunAgain ? passProgress : nullptr, &again);
    }
    // The finished result's loudness: a stereo one's as the mastering read it last.
    std::optional<float> mastered;
    if (numChannels > 1 && result == VANTELO_OK)
    {
        mastered = masterStereoOutput (progress, userData);
        result = mastered.has_value() ? VANTELO_OK : VANTELO_GENERATE_CANCELLED;
    }
    if (numChannels <= 1)
    {
        // Only here is the level final, so only here can a dying tail be heard for what it
        // is: a delay's or a reverb's echoes carried on after the sound, seconds under
        // -60 dBFS ahead of the closing fade. The same run is made again with its sound
        // stretched up to the fade (the chain is seeded, so all else comes out as before);
        // a fade-out grown over the tail covers what may still be left of it.
        if (result == VANTELO_OK
            && silentTailAheadOfFade (outputBuffer.channel (0), outputBuffer.numSamples, sampleRate, kEndFadeSeconds).grownFadeOut
                > 0)
        {
            std::fprintf (stderr, "[Vantelo:Chain] The sound died away before the closing fade: made again up to it\n");
            PassProgress tail { progress, userData, 0.95f, 0.99f };
            result = renderMono (
                chain, chaos, brightnessValue, ranges, minutes, rngSeed, progress != nullptr ? passProgress : nullptr, &tail, true);
            if (result == VANTELO_OK)
                fadeOutOverSilentTail (outputBuffer.channel (0), outputBuffer.numSamples, sampleRate, kEndFadeSeconds);
        }
    }
    if (result == VANTELO_OK)
    {
        const float loudest = mastered.has_value() ? *mastered : loudestChannelOfResult();
        result = cancelRequested (&cancelFlag) ? VANTELO_GENERATE_CANCELLED
            : loudest <= kSilenceLineLufs      ? VANTELO_GENERATE_NO_SOUND_OVER_FLOOR
                                               : VANTELO_OK;
        if (result == VANTELO_OK)
            noteHeldUnderTarget (loudest);
    }
    // Told once, when the last run lost the sound as well.
    if (result == VANTELO_GENERATE_SILENT)
        std::fprintf (stderr,
                      "[Vantelo:Chain] *** The result is silent (under -80 dBFS throughout) although the input "
                      "holds sound: generation failed ***\n");
    if (result == VANTELO_GENERATE_NO_SOUND_OVER_FLOOR && ofNothing)
    {
        char cause[160];
        if (takeLevel.nothing && takeLevel.step > 0.0)
            std::snprintf (cause,
                           sizeof cause,
                           "only %lld of its %lld frames of 50 ms stand %.0f dB or more over its format's noise, %.1f dBFS",
                           static_cast<long long> (takeLevel.framesOverNoise),
                           static_cast<long long> (takeLevel.frames),
                           kClearlyOverNoiseDb,
                           20.0 * std::log10 (takeLevel.step / std::sqrt (12.0)));
        else if (takeLevel.nothing)
            std::snprintf (cause, sizeof cause, "digital silence or an offset alone");
        else
            std::snprintf (cause,
                           sizeof cause,
                           "kept %.1f dB under the target, its result would lie under the silence line, %.0f LUFS",
                           static_cast<double> (takeLevel.underTargetDb),
                           static_cast<double> (kSilenceLineLufs));
        std::fprintf (
            stderr,
            "[Vantelo:Chain] *** No result: the recording holds no sound over its noise floor (%s): no result was made ***\n",
            cause);
    }
    else if (result == VANTELO_GENERATE_NO_SOUND_OVER_FLOOR)
        std::fprintf (stderr,
                      "[Vantelo:Chain] *** No result: the result came out under the silence line (%.0f LUFS): "
                      "generation failed ***\n",
                      static_cast<double> (kSilenceLineLufs));
    lostSoundBoost = 1.0f;
    louderTake.clear();
    // A cancelled or failed run leaves no output behind: no half-made samples to read, and
    // no temporary files of a file-backed buffer.
    if (result == VANTELO_GENERATE_CANCELLED || result == VANTELO_GENERATE_SILENT || result == VANTELO_GENERATE_NO_SOUND_OVER_FLOOR)
        outputBuffer.release();
    return result;
}

int VanteloEngineImpl::renderMono (const std::vector<std::string>& chain, int chaos, int brightnessValue,
                                   const ParamRangeMap& ranges, float minutes, uint64_t rngSeed, EngineProgressCallback progress,
                                   void* userData, bool fillsToTheEnd)
{
    // A one-channel generation sizes the output for itself: an earlier, longer result
    // must not survive behind the new one.
    outputBuffer.release();
    // One channel has no loudness stage to make up what the chain's level checks take
    // from a quiet take: the chain starts at the working level, as in stereo.
    workingGain = takeWorkingLevel() * lostSoundBoost;
    int result = applyChain (chain, chaos, brightnessValue, ranges, minutes, rngSeed, progress, userData, 0, true, fillsToTheEnd);
    if (result == VANTELO_OK)
        result = failIfSoundLost();
    if (result == VANTELO_OK)
    {
        // No limiter or loudness stage follows on this road: the ride keeps its own peaks
        // at the ceiling and its own level.
        rideBuriedStretches ({ outputBuffer.channel (0), nullptr, outputBuffer.numSamples, sampleRate },
                             { .holdCeiling = true, .levelIsFinal = true });
        raiseQuietMono (outputBuffer.channel (0), outputBuffer.numSamples);
        // One channel has no loudness stage to hold a floor under the target: its level is
        // final here, and a take that is mostly floor keeps the dBs it lies beyond reach.
        if (takeLevel.underTargetDb > 0.0f)
        {
            const float hold = std::pow (10.0f, -takeLevel.underTargetDb / 20.0f);
            float* x = outputBuffer.channel (0);
            for (int i = 0; i < outputBuffer.numSamples; ++i)
                x[i] *= hold;
        }
    }
    return result;
}

int VanteloEngineImpl::generate (const char* styleId, const char* presetId, int chaos, int brightnessValue, int intensity,
                                 float minutes, uint64_t seed, EngineProgressCallback progress, void* userData)
{
    const EngineFloatMode floatMode;
    if (inputBuffer.getNumSamples() == 0)
        return VANTELO_GENERATE_NO_INPUT;
    beginGeneration (brightnessValue, progress, userData);
    const uint32_t rngSeed = generatorSeedFrom (seed);
    // The tone measured at load sets the low-pass floor: a dark input is not darkened
    // further, and a raised brightness keeps the source's highs.
    auto plan = planDreamscape (
        styleId,
        presetId,
        chaos,
        brightnessValue,
        intensity,
        minutes,
        rngSeed,
        InputTone { classifyTone (inputProfile) == TonalClass::dark, inputProfile.centroidHz, inputProfile.hfEdgeHz });
    return runCustomChain (
        std::move (plan.chain), std::move (plan.ranges), chaos, brightnessValue, minutes, rngSeed, progress, userData);
}
} // namespace vantelo
