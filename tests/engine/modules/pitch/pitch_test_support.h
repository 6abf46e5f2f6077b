#pragma once
// The pitch, harmony and cut-up module tests run their modules through the shared runner
// and also check the result's bookkeeping on every run.

#include "engine/support/module_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace pitchtest
{
using namespace vantelo;
using moduletest::ModuleCase;
using moduletest::ModuleRun;
using moduletest::noise;
using moduletest::paramsWith;
using moduletest::peakOf;
using moduletest::sine;
using moduletest::squareWave;
using moduletest::storedAt;
using moduletest::toneLevel;

/** Runs the module through the shared runner and checks the result's bookkeeping: the
    caller's rate, and a mapping of whole pages holding the samples exactly when there are
    samples (a large one is whole huge pages). */
inline ModuleRun runModule (ModuleBase& module, const std::vector<float>& in, int sampleRate, ModuleParams& params, Rng& rng)
{
    ModuleRun run = moduletest::runModule (module, in, sampleRate, params, rng);
    EXPECT_EQ (run.sampleRate, sampleRate);
    EXPECT_GE (run.numSamples, 0);
    if (run.numSamples > 0)
    {
        EXPECT_TRUE (run.hasData);
        EXPECT_GE (run.mappedBytes, pageRoundUp ((uint64_t) run.numSamples * sizeof (float)));
        EXPECT_EQ (run.mappedBytes, pageRoundUp (run.mappedBytes));
    }
    else
    {
        EXPECT_FALSE (run.hasData);
        EXPECT_EQ (run.mappedBytes, 0u);
    }
    return run;
}

/** Runs with a fresh generator of the given seed. */
inline ModuleRun runModule (ModuleBase& module, const std::vector<float>& in, int sampleRate, ModuleParams& params,
                            uint32_t seed = 1)
{
    Rng rng (seed);
    return runModule (module, in, sampleRate, params, rng);
}
} // namespace pitchtest
