// Every modulation module against awkward inputs and stored values far outside the
// catalog's ranges (as pasted chain codes and edited preset files can carry them).

#include "engine/modules/modulation/modulation_test_support.h"
#include "core/module_registry.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

using namespace vantelo;
using namespace modtest;

namespace
{
// The list is built once, on first use. Each id has to match the registry, and the names beside it
// are the keys under which the extreme values get stored, so a misspelt or missing name would
// leave that parameter to be drawn instead.
const std::vector<ModuleCase>& modules()
{
    static const std::vector<ModuleCase> list {
        { "micro_drift", { "detune_cents", "tremolo_depth", "stereo_shift_ms", "intensity" } },
        { "chorus", { "rate", "depth", "voices", "wet" } },
        { "tremolo", { "rate", "depth", "shape" } },
        { "breathing", { "breath_rate", "depth", "asymmetry", "drift", "warmth", "humanize" } },
        { "ring_mod", { "frequency", "depth", "wet", "waveform", "lfo_enabled", "lfo_rate", "lfo_depth" } },
        { "phaser", { "rate", "depth", "stages", "feedback", "wet", "center_freq" } },
        { "harmonic_tremolo", { "rate", "depth", "crossover_freq", "phase_offset", "waveform", "low_depth", "high_depth" } },
        { "polyrhythm_tremolo", { "preset_index", "base_rate", "depth", "drift" } },
        { "temporal_evolution", { "filter_depth", "amplitude_depth", "filter_period_sec", "amplitude_period_sec" } },
    };
    return list;
}

struct InputCase
{
    const char* label;
    std::vector<float> samples;
};

std::vector<InputCase> inputs()
{
    // The bad samples sit near the start, in the middle and at the very last index, so they meet
    // filters and delay lines both with plenty of signal still to follow and with none.
    auto withBadSamples = sine (3000, 8000, 440.0, 0.7f);
    withBadSamples[10] = std::numeric_limits<float>::quiet_NaN();
    withBadSamples[1500] = std::numeric_limits<float>::infinity();
    withBadSamples[2999] = -std::numeric_limits<float>::infinity();
    const auto fullScale = squareWave (3000, 7);
    return { { "empty", {} },
             { "one sample", { 0.5f } },
             { "silent", constant (3000, 0.0f) },
             { "full scale", fullScale },
             { "NaN and Inf", withBadSamples } };
}

/** Every parameter of the module set to value; no value means "leave them all to be drawn". */
ModuleParams storedEverywhere (const ModuleCase& module, std::optional<float> value)
{
    // This tests whether a value is present, not whether it is nonzero, so 0.0f is stored like any
    // other number.
    return value ? storedAt (module, *value) : ModuleParams {};
}

// What pasted chain codes and edited preset files can carry, and what a caller of the
// engine could pass beyond them.
const std::optional<float> kStoredValues[] = {
    std::nullopt,
    0.0f,
    1e6f,
    -1e6f,
    1e-6f,
    3.0f,
    std::numeric_limits<float>::max(),
    std::numeric_limits<float>::lowest(),
    std::numeric_limits<float>::infinity(),
    -std::numeric_limits<float>::infinity(),
    std::numeric_limits<float>::quiet_NaN(),
};
} // namespace

// Nine modules, five inputs and eleven stored values make 495 runs. A failed ASSERT ends the whole
// test, so the combinations after it are not tried.
TEST (ModulationRobustness, AwkwardInputsAndStoredValuesGiveFiniteOutputOfTheRightLength)
{
    for (const auto& module : modules())
        for (const auto& input : inputs())
            for (const auto value : kStoredValues)
            {
                // A fresh instance for each combination keeps filter or delay state that a NaN run
                // may have left behind from affecting the next one.
                auto instance = ModuleRegistry::create (module.id);
                ASSERT_NE (instance, nullptr) << module.id;
                ModuleParams params = storedEverywhere (module, value);
                // The fixed seed makes the case with drawn parameters repeatable.
                const ModuleRun r = runModule (*instance, input.samples, 8000, params, 17);
                // The trace names the combination for the checks below it, and it lasts until the
                // end of this pass through the loop.
                SCOPED_TRACE (std::string (module.id) + " / " + input.label + " / " + (value ? std::to_string (*value) : "drawn"));
                ASSERT_EQ (r.numSamples, (int) input.samples.size());
                ASSERT_EQ (r.sampleRate, 8000);
                if (input.samples.empty())
                {
                    // An empty result must not hold any mapped memory. The progress check further
                    // down is skipped for it as well.
                    EXPECT_EQ (r.mappedBytes, 0u);
                    continue;
                }
                // This is a lower bound, so a mapping may be larger than the samples: 3000 floats
                // need at least 12 000 bytes.
                ASSERT_GE (r.mappedBytes, input.samples.size() * sizeof (float));
                // This holds for the input with NaN and infinities too, so bad samples must not
                // reach the output or linger in feedback paths.
                for (size_t i = 0; i < r.samples.size(); ++i)
                    ASSERT_TRUE (std::isfinite (r.samples[i])) << "sample " << i;
                // A module may report no progress at all, but one that does must finish on exactly
                // 1.
                if (! r.progress.empty())
                {
                    EXPECT_EQ (r.progress.back().fraction, 1.0f);
                }
            }
}

TEST (ModulationRobustness, ZeroSampleRateGivesTheEmptyResult)
{
    for (const auto& module : modules())
    {
        auto instance = ModuleRegistry::create (module.id);
        // The tone is generated at 8000 Hz and has 100 samples, so the empty result can come only
        // from the zero rate passed to the run.
        const ModuleRun r = runModule (*instance, sine (100, 8000, 100.0), 0, ModuleParams {});
        EXPECT_EQ (r.numSamples, 0) << module.id;
        EXPECT_EQ (r.mappedBytes, 0u) << module.id;
    }
}

TEST (ModulationRobustness, RegistryCreatesEachModuleUnderItsOwnId)
{
    for (const auto& module : modules())
    {
        auto instance = ModuleRegistry::create (module.id);
        ASSERT_NE (instance, nullptr) << module.id;
        // The registry key and the module's own name must be the same string, since both serve as
        // its id.
        EXPECT_STREQ (instance->name(), module.id);
        EXPECT_NE (std::string (instance->description()), "");
        // The comparison works in both directions: micro_drift must offer in-place processing and
        // the other listed modules must not. Giving another module that interface means changing
        // this line.
        EXPECT_EQ (dynamic_cast<InPlaceProcessor*> (instance.get()) != nullptr, std::string (module.id) == "micro_drift");
    }
    // An id outside this family yields null from the factory, which leaves the caller to check for
    // it.
    EXPECT_EQ (createModulationModule ("reverb"), nullptr);
}
