#pragma once
// The seeds concern: the Custom chain's seed, chain codes and reusing a result's seed.

#include <cstdint>

namespace vantelo
{
class AppController;

class SeedController
{
public:
    explicit SeedController (AppController& app);
    ~SeedController();
    SeedController (const SeedController&) = delete;
    SeedController& operator= (const SeedController&) = delete;

    /** Installs the handlers of this concern's window callbacks. */
    void connect();

    /** Shows the Custom chain's hash as its seed. */
    void updateSeedFromChain();
    /** The packed seed for the next Custom generation (0 for none); clears it. */
    uint64_t takeReplaySeed();
    void setChainCodeSeed (uint64_t seed);
    /** The menu's generate-variant: a new seed, then a generation of the current mode. */
    void onGenerateVariant();

private:
    AppController& app;
};
} // namespace vantelo
