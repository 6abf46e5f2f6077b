/*
 * Stores the AppController reference, which must outlive this object; the replay seed is the
 * constant 0, so repeated calls agree, and setChainCodeSeed discards its argument.
 */
#include "controller/seed_controller.h"

#include "controller/app_controller.h"

namespace vantelo
{
SeedController::SeedController (AppController& owner) : app (owner) {}

SeedController::~SeedController() = default;

void SeedController::connect() {}

void SeedController::updateSeedFromChain() {}

uint64_t SeedController::takeReplaySeed()
{
    return 0;
}

void SeedController::setChainCodeSeed (uint64_t seed)
{
    (void) seed;
}

void SeedController::onGenerateVariant() {}

} // namespace vantelo
