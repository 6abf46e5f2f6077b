#pragma once
// Chains of the "random" style: weighted picks without replacement from a fixed pool,
// with conflicting picks dropped, the survivors ordered by processing tier, and a
// stretch, a filter and a space module made sure of.

#include "vantelo/random_draws.h"

#include <string>
#include <string_view>
#include <vector>

namespace vantelo
{
/** True when the chain holds the module id. */
bool chainContains (const std::vector<std::string>& chain, std::string_view id);

/** Processing tier that orders a random chain: 0 sources and pitch, 1 colour (every id
    not listed elsewhere), 2 space, 3 dynamics and finishers. */
int getModuleTier (const std::string& moduleId);

/** A pool weight scaled by a brightness factor: the nearest whole number, at least 1. */
float adjustedWeight (float weight, float factor);

/** Turns the surviving picks into a chain: picks sorted by tier (stable), "paulstretch"
    in front, a "lowpass" after it when there is no filter, and a "reverb" before the
    first finisher when there is no space module. */
std::vector<std::string> orderRandomPicks (std::vector<std::string> picks);

/** Draws a chain from the run's generator. The length grows with chaos, brightness tilts
    the pool's weights; the same generator state, chaos and brightness give the same chain.
    Draws: the two gamma variates of the length, then one uniform per pick attempt. */
std::vector<std::string> buildRandomChain (int chaos, int brightness, Rng& rng);
} // namespace vantelo
