// Every pitch, harmony and cut-up module survives degenerate input and any stored value
// a chain code can carry: no crash, the right length, finite samples.

#include "core/module_registry.h"
#include "engine/modules/pitch/pitch_test_support.h"

#include <cfloat>
#include <limits>

using namespace vantelo;
using namespace pitchtest;

namespace
{
// Each row pairs a registry id with the parameter keys its module resolves. The keys must match
// exactly: the drawn-parameter test looks each one up after the run, and the extreme-value test
// stores under it. A module without a row gets none of the checks below.
const std::vector<ModuleCase> kModules {
    { "stutter", { "slice_ms", "probability", "repeats", "reverse_prob", "decay", "mode" } },
    { "glitch",
      { "stutter_rate",
        "stutter_length_ms",
        "stutter_repeats",
        "micro_silence_rate",
        "micro_silence_ms",
        "reverse_rate",
        "reverse_length_ms",
        "wet" } },
    { "chord_layer", { "chord_index", "voice_gain", "detune_cents" } },
    { "resonator", { "preset_index", "root_index", "octave", "resonance", "mix", "brightness" } },
    { "formant", { "vowel_index", "intensity", "formant_shift", "wet", "max_formant_freq" } },
    { "pitch", { "semitones" } },
    { "pitch_drift", { "drift_amount", "drift_rate", "drift_shape", "complexity" } },
    { "harmonic_shift", { "scale_index", "octave_shift", "interval_index" } },
};

constexpr int kRate = 8000;

// The order matters, because the single-parameter test picks entries by index. The labels only
// feed the failure messages.
std::vector<std::pair<const char*, std::vector<float>>> inputs()
{
    const auto fullScale = squareWave (1500, 7);
    std::vector<float> withNaN = sine (1500, kRate, 300.0);
    // One bad sample sits near the start and one mid-signal, so anything that carries state from
    // sample to sample could spread them over the rest of the output.
    withNaN[10] = std::numeric_limits<float>::quiet_NaN();
    withNaN[700] = std::numeric_limits<float>::infinity();
    return { { "empty", {} },
             { "one sample", { 0.7f } },
             { "silent", std::vector<float> (1500, 0.0f) },
             { "full scale", fullScale },
             { "NaN and Inf", withNaN } };
}

// FLT_MAX exceeds even a 64-bit integer, while 1e9 still fits in 32 bits but leaves little room
// for further arithmetic. -1 and 0 probe negative indexes and zero lengths or rates.
const std::vector<float> kExtremes { std::numeric_limits<float>::quiet_NaN(),
                                     std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(),
                                     FLT_MAX,
                                     -FLT_MAX,
                                     1.0e9f,
                                     -1.0e9f,
                                     -1.0f,
                                     0.0f };

// Runs one module with a fixed seed and checks length, finiteness and progress reports. params is
// left as the run filled it, so the caller can inspect it afterwards.
void expectSound (const ModuleCase& mc, const std::vector<float>& in, ModuleParams& params, const std::string& what)
{
    SCOPED_TRACE (std::string (mc.id) + ": " + what);
    auto module = ModuleRegistry::create (mc.id);
    // A fatal failure returns from this helper only; the caller's loops go on to the next case.
    ASSERT_NE (module, nullptr);
    const ModuleRun run = runModule (*module, in, kRate, params, 5);
    // Stutter may play a slice several times and so lengthen the signal; the others must keep the
    // input's length.
    if (std::string (mc.id) == "stutter")
        EXPECT_GE (run.samples.size(), in.size());
    else
        EXPECT_EQ (run.samples.size(), in.size());
    // Counting first gives one failure per run instead of one per bad sample.
    size_t bad = 0;
    for (float v : run.samples)
        bad += std::isfinite (v) ? 0 : 1;
    EXPECT_EQ (bad, 0u);
    // Must be fatal, since front() and back() on an empty list are undefined.
    ASSERT_FALSE (run.fractions().empty());
    EXPECT_EQ (run.fractions().front(), 0.0f);
    EXPECT_EQ (run.fractions().back(), 1.0f);
    for (const auto& text : run.texts())
        EXPECT_EQ (text, mc.id);
}
} // namespace

TEST (PitchFamilyRegistry, EveryIdCreatesItsModule)
{
    for (const auto& mc : kModules)
    {
        auto module = ModuleRegistry::create (mc.id);
        ASSERT_NE (module, nullptr) << mc.id;
        EXPECT_STREQ (module->name(), mc.id);
        EXPECT_NE (std::string (module->description()), "");
    }
    // An id from outside this family and a wrongly capitalised one must both give null, so
    // matching is exact and case-sensitive.
    EXPECT_EQ (createPitchModule ("reverb"), nullptr);
    EXPECT_EQ (createPitchModule ("Pitch"), nullptr);
}

TEST (PitchFamilyRobustness, DegenerateInputsWithDrawnParameters)
{
    for (const auto& mc : kModules)
        for (const auto& [label, in] : inputs())
        {
            // Starts empty for each run, so that the module has to draw its values; a reused map
            // would already hold those written back earlier.
            ModuleParams params;
            expectSound (mc, in, params, label);
            // Every parameter was resolved and written back, also for an empty input.
            for (const char* name : mc.parameters)
                EXPECT_TRUE (params.values.count (name)) << mc.id << " " << name << " " << label;
        }
}

TEST (PitchFamilyRobustness, EachStoredParameterAtEachExtreme)
{
    // Built once and indexed below: 1 is the single sample, 3 full scale, 4 NaN and Inf. With 36
    // parameters and 9 extremes that makes 972 runs.
    const auto cases = inputs();
    for (const auto& mc : kModules)
        for (const char* name : mc.parameters)
            for (float extreme : kExtremes)
                for (size_t c : { (size_t) 1, (size_t) 3, (size_t) 4 })
                {
                    ModuleParams params;
                    params.values[name] = extreme;
                    expectSound (
                        mc, cases[c].second, params, std::string (name) + "=" + std::to_string (extreme) + " on " + cases[c].first);
                }
}

TEST (PitchFamilyRobustness, AllStoredParametersAtOneExtreme)
{
    for (const auto& mc : kModules)
        for (float extreme : kExtremes)
            for (const auto& [label, in] : inputs())
            {
                ModuleParams params = storedAt (mc, extreme);
                expectSound (mc, in, params, "all=" + std::to_string (extreme) + " on " + label);
            }
}

TEST (PitchFamilyRobustness, EqualSeedsGiveEqualOutputs)
{
    const auto in = noise (3000);
    for (const auto& mc : kModules)
    {
        // One instance serves both runs, so state left over from the first would show up as a
        // difference in the second.
        auto module = ModuleRegistry::create (mc.id);
        ModuleParams p1, p2;
        const ModuleRun a = runModule (*module, in, kRate, p1, 1234);
        const ModuleRun b = runModule (*module, in, kRate, p2, 1234);
        EXPECT_EQ (a.samples, b.samples) << mc.id;
        EXPECT_EQ (p1.values, p2.values) << mc.id;
    }
}
