/*
 * Turns chaos and brightness into a module chain by weighted drawing. buildRandomChain sets the
 * number of attempts from chaos, tilts its own copy of the pool by brightness and draws from it;
 * orderRandomPicks then sorts what survived and adds the modules a chain must have. The generator
 * passed in is the only changing state carried from one call to the next, so adding, dropping or
 * reordering a draw changes both the chain a seed gives and the numbers that generator yields
 * afterwards.
 */
#include "generation/random_chains.h"

#include "generation/style_tables.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

namespace vantelo
{
namespace
{
// A candidate and its share of the draw. The weights as written add up to 52, so lowpass at 3 wins
// the first draw in about 5.8 percent of cases.
struct PoolEntry
{
    const char* module;
    float weight;
};

// Picks scan the pool in this order, so the order is part of what a seed produces.
const PoolEntry kRandomModulePool[] = {
    { "lowpass", 3 },
    { "highpass", 2 },
    { "eq_parametric", 1 },
    { "reverb", 3 },
    { "shimmer_reverb", 2 },
    { "delay", 2 },
    { "chorus", 2 },
    { "stereo_width", 2 },
    { "phaser", 2 },
    { "breathing", 3 },
    { "tremolo", 2 },
    { "harmonic_tremolo", 1 },
    { "polyrhythm_tremolo", 1 },
    { "micro_drift", 1 },
    { "tape_saturation", 2 },
    { "bitcrush", 1 },
    { "compressor", 2 },
    { "ring_mod", 1 },
    { "frequency_shifter", 1 },
    { "spectral_blur", 2 },
    { "spectral_freeze", 1 },
    { "spectral_morph", 1 },
    { "spectral_gate", 1 },
    { "formant", 1 },
    { "resonator", 1 },
    { "chord_layer", 1 },
    { "temporal_evolution", 2 },
    { "glitch", 1 },
    { "stutter", 1 },
    { "harmonic_shift", 1 },
    { "pitch", 1 },
    { "pitch_drift", 1 },
    { "reverse", 1 },
    { "normalize", 1 },
    { "fade", 1 },
};

/** Modules a pick must not join. Tested against the pick's own list only, so the relation
    is not symmetric ("chord_layer" avoids "pitch", not the other way round). */
const std::unordered_map<std::string, std::vector<std::string>>& effectConflicts()
{
    static const std::unordered_map<std::string, std::vector<std::string>> table {
        { "paulstretch", { "stretch" } },
        { "stretch", { "paulstretch" } },
        { "lowpass", { "highpass" } },
        { "highpass", { "lowpass" } },
        { "spectral_freeze", { "spectral_morph" } },
        { "spectral_morph", { "spectral_freeze" } },
        { "tremolo", { "harmonic_tremolo", "polyrhythm_tremolo" } },
        { "harmonic_tremolo", { "tremolo", "polyrhythm_tremolo" } },
        { "polyrhythm_tremolo", { "tremolo", "harmonic_tremolo" } },
        { "bitcrush", { "tape_saturation" } },
        { "tape_saturation", { "bitcrush" } },
        { "harmonic_shift", { "pitch" } },
        { "pitch", { "harmonic_shift" } },
        { "chord_layer", { "pitch" } },
        { "ring_mod", { "frequency_shifter" } },
        { "frequency_shifter", { "ring_mod" } },
    };
    return table;
}

struct LengthBand
{
    int fewest;
    int most;
    float shape; ///< of the symmetric Beta draw; the same chaos bands as parameter draws
};

// Chaos is not clamped: anything below 20 takes the first band, 80 and above the last. Shape 5
// makes lengths crowd the middle of the band, 0.5 pushes them towards its ends.
LengthBand lengthBandFor (int chaos)
{
    if (chaos < 20)
        return { 2, 3, 5.0f };
    if (chaos < 30)
        return { 3, 5, 5.0f };
    if (chaos < 40)
        return { 3, 5, 2.0f };
    if (chaos < 60)
        return { 4, 6, 2.0f };
    if (chaos < 70)
        return { 5, 8, 2.0f };
    if (chaos < 80)
        return { 5, 8, 0.5f };
    return { 7, 10, 0.5f };
}

bool conflictsWithChosen (const std::string& pick, const std::vector<std::string>& chosen)
{
    const auto& conflicts = effectConflicts();
    const auto it = conflicts.find (pick);
    if (it == conflicts.end())
        return false;
    return std::any_of (
        it->second.begin(), it->second.end(), [&] (const std::string& other) { return chainContains (chosen, other); });
}
} // namespace

bool chainContains (const std::vector<std::string>& chain, std::string_view id)
{
    return std::find (chain.begin(), chain.end(), id) != chain.end();
}

int getModuleTier (const std::string& moduleId)
{
    static const std::unordered_map<std::string, int> tiers {
        { "paulstretch", 0 },   { "stretch", 0 },         { "reverse", 0 },        { "pitch", 0 },        { "harmonic_shift", 0 },
        { "eq_parametric", 0 }, { "spectral_freeze", 0 }, { "spectral_morph", 0 }, { "stutter", 0 },      { "chord_layer", 0 },
        { "reverb", 2 },        { "shimmer_reverb", 2 },  { "delay", 2 },          { "stereo_width", 2 }, { "spectral_blur", 2 },
        { "compressor", 3 },    { "normalize", 3 },       { "fade", 3 },           { "micro_drift", 3 },
    };
    const auto it = tiers.find (moduleId);
    return it != tiers.end() ? it->second : 1;
}

float adjustedWeight (float weight, float factor)
{
    // Never 0: a factor tilts the odds but never removes a module from the pool.
    return std::max (std::round (weight * factor), 1.0f);
}

// Picks fade, chorus, pitch sort to pitch, chorus, fade, and the finished chain is paulstretch,
// lowpass, pitch, chorus, reverb, fade.
std::vector<std::string> orderRandomPicks (std::vector<std::string> picks)
{
    // Stable, so picks of one tier keep the order they were drawn in.
    std::stable_sort (picks.begin(), picks.end(), [] (const std::string& a, const std::string& b) {
        return getModuleTier (a) < getModuleTier (b);
    });

    std::vector<std::string> chain { "paulstretch" };
    chain.insert (chain.end(), picks.begin(), picks.end());

    if (! chainContains (chain, "lowpass") && ! chainContains (chain, "highpass"))
        chain.insert (chain.begin() + 1, "lowpass");

    if (! chainContains (chain, "reverb") && ! chainContains (chain, "shimmer_reverb") && ! chainContains (chain, "delay"))
    {
        // With no tier 3 module this is end(), and the reverb goes last.
        const auto firstFinisher = std::find_if (
            chain.begin(), chain.end(), [] (const std::string& id) { return getModuleTier (id) == 3; });
        chain.insert (firstFinisher, "reverb");
    }
    return chain;
}

std::vector<std::string> buildRandomChain (int chaos, int brightness, Rng& rng)
{
    // Order of draws matters: X's gamma variate, then Y's, then one uniform per attempt.
    const LengthBand band = lengthBandFor (chaos);
    const float x = gammaDraw (rng, band.shape);
    const float y = gammaDraw (rng, band.shape);
    // 0 / 0 would give NaN, which has no defined cast to int, so two zero variates count as the
    // middle.
    const float t = (x + y) == 0.0f ? 0.5f : x / (x + y);
    // Chaos 50 has the band 4..6: t = 0.5 gives 5 attempts, and t = 0.25 gives 4.5, which rounds
    // up to 5. This limits the picks but does not promise a length, as clashing picks are dropped.
    const int attempts = static_cast<int> (
        std::round (static_cast<float> (band.fewest) + static_cast<float> (band.most - band.fewest) * t));

    // A copy, because the loop below reweights and empties it while the table must serve the next
    // call.
    std::vector<PoolEntry> pool (std::begin (kRandomModulePool), std::end (kRandomModulePool));
    const auto factors = getBrightnessWeightAdjustments (brightness);
    for (auto& entry : pool)
        if (const auto it = factors.find (entry.module); it != factors.end())
            entry.weight = adjustedWeight (entry.weight, it->second);

    std::vector<std::string> chosen;
    for (int attempt = 0; attempt < attempts && ! pool.empty(); ++attempt)
    {
        float total = 0.0f;
        for (const auto& entry : pool)
            total += entry.weight;
        if (total <= 0.0f)
            break;

        const float target = total * uniformFloat (rng);
        // Stands if no running sum reaches the target. The loop condition keeps the pool from
        // being empty here, so end() - 1 is a valid entry.
        auto pick = pool.end() - 1;
        float running = 0.0f;
        for (auto it = pool.begin(); it != pool.end(); ++it)
        {
            running += it->weight;
            // With untouched weights a uniform of 0.1 gives the target 5.2, and the running sums
            // 3, 5, 6 first reach it at eq_parametric.
            if (running >= target)
            {
                pick = it;
                break;
            }
        }

        // A clashing pick still uses up its attempt and leaves the pool.
        if (! conflictsWithChosen (pick->module, chosen))
            chosen.emplace_back (pick->module);
        // Must come last: erasing invalidates pick, which the lines above still read.
        pool.erase (pick);
    }

    return orderRandomPicks (std::move (chosen));
}
} // namespace vantelo
