// Every module of the family against hostile inputs and stored values: whatever arrives,
// the result has the input's length, real data and only finite samples.

#include "core/module_registry.h"

#include "engine/modules/filters/filters_test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <limits>

using namespace vantelo;
using namespace filtertest;

namespace
{
// Lists the family's module ids with their parameter names for the four tests below: a module left
// out here goes unchecked, and a parameter left out is never stored alone at an extreme value. The
// table is static, so it is built once and can be returned by reference.
const std::vector<ModuleCase>& familyModules()
{
    static const std::vector<ModuleCase> modules {
        { "reverse", { "partial" } },
        { "fade", { "fade_in", "fade_out", "curve" } },
        { "normalize", { "target_db" } },
        { "lowpass", { "cutoff", "resonance", "order", "lfo_enabled", "lfo_rate", "lfo_depth", "lfo_shape" } },
        { "highpass", { "cutoff", "resonance", "lfo_enabled", "lfo_rate", "lfo_depth", "lfo_shape" } },
        { "eq_parametric",
          { "low_gain_db", "low_freq", "mid1_gain_db", "mid1_freq", "mid1_q", "mid2_gain_db", "mid2_freq", "mid2_q", "high_gain_db", "high_freq" } },
        { "compressor", { "threshold_db", "ratio", "attack_ms", "release_ms", "makeup_gain_db", "knee_db" } },
        { "bitcrush", { "bits", "sample_hold", "wet", "analog_filter", "dither" } },
        { "tape_saturation", { "drive", "warmth", "tape_speed", "wow_depth", "flutter_depth", "hiss_amount", "wet" } },
    };
    return modules;
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kMax = std::numeric_limits<float>::max();
// These break arithmetic in different ways. Comparisons with NaN are false, so it can slip through
// a clamp; kMax does not fit an int and must be limited before a cast; 1e-30 squared underflows a
// float to zero.
const float kExtremes[] = { NAN, kInf, -kInf, kMax, -kMax, 1e9f, -1e9f, 0.0f, 1e-30f };

struct InputCase
{
    const char* label;
    std::vector<float> samples;
};

std::vector<InputCase> hostileInputs (int sr)
{
    std::vector<InputCase> inputs;
    inputs.push_back ({ "one sample", { 0.5f } });
    inputs.push_back ({ "silence", std::vector<float> (1500, 0.0f) });
    auto full = sine (1500, sr, 997.0, 1.0f);
    // Steps of seven flip the index's parity, so the planted samples alternate in sign: +1 at 0,
    // -1 at 7, +1 at 14.
    for (size_t i = 0; i < full.size(); i += 7)
        full[i] = i % 2 == 0 ? 1.0f : -1.0f;
    inputs.push_back ({ "full scale", full });
    // A recursive filter carries its state forward, so a single NaN can spoil the rest of the
    // channel. The bad samples arrive both at the start and later on, and the neighbouring +inf
    // and -inf give NaN when summed.
    auto broken = sine (1500, sr, 440.0, 0.5f);
    broken[0] = NAN;
    broken[300] = kInf;
    broken[301] = -kInf;
    broken[900] = NAN;
    inputs.push_back ({ "NaN and infinities", broken });
    return inputs;
}

// The ASSERT macros need a void function and return only from this helper, so after a failure the
// calling test goes on to its next case.
void expectSound (const ModuleRun& run, size_t inputSize, const std::string& what)
{
    ASSERT_TRUE (run.hasData) << what;
    ASSERT_EQ (run.numSamples, static_cast<int> (inputSize)) << what;
    const auto page = static_cast<uint64_t> (sysconf (_SC_PAGESIZE));
    // Zero is also a multiple of the page size, so the next check is needed to rule out an empty
    // mapping. With 4096-byte pages, 1500 samples take 6000 bytes and need at least 8192 mapped.
    ASSERT_EQ (run.mappedBytes % page, 0u) << what;
    ASSERT_GE (run.mappedBytes, inputSize * sizeof (float)) << what;
    for (size_t i = 0; i < run.samples.size(); ++i)
        ASSERT_TRUE (std::isfinite (run.samples[i])) << what << ": sample " << i << " is " << run.samples[i];
}
} // namespace

TEST (FilterFamily, RegistryCreatesEveryModuleUnderItsId)
{
    for (const auto& m : familyModules())
    {
        auto module = ModuleRegistry::create (m.id);
        ASSERT_NE (module, nullptr) << m.id;
        EXPECT_STREQ (module->name(), m.id);
        EXPECT_NE (std::string (module->description()), "");
    }
    // Asks the family's factory directly, without the registry, for an id outside the table.
    EXPECT_EQ (createFilterModule ("reverb"), nullptr);
}

// Compares the generator with an untouched twin of the same seed: had the run drawn a number,
// their next values would differ. The parameters start empty, so a value drawn and stored would
// show as well.
TEST (FilterFamily, EmptyInputGivesEmptyResultWithoutDrawsOrProgress)
{
    for (const auto& m : familyModules())
    {
        auto module = ModuleRegistry::create (m.id);
        ModuleParams p;
        Rng rng (1), untouched (1);
        const auto run = runModule (*module, {}, 44100, p, rng);
        EXPECT_FALSE (run.hasData) << m.id;
        EXPECT_EQ (run.numSamples, 0) << m.id;
        EXPECT_EQ (run.mappedBytes, 0u) << m.id;
        EXPECT_EQ (run.sampleRate, 44100) << m.id;
        EXPECT_TRUE (run.progress.empty()) << m.id;
        EXPECT_TRUE (p.values.empty()) << m.id;
        EXPECT_EQ (rng(), untouched()) << m.id;
    }
}

TEST (FilterFamily, StoredParametersMakeTheOutputIndependentOfChaosAndGenerator)
{
    for (const auto& m : familyModules())
    {
        auto module = ModuleRegistry::create (m.id);
        const auto in = sine (2000, 8000, 330.0, 0.4f);
        ModuleParams drawn;
        drawn.values["dither"] = 0.0f; // bitcrush: the dither noise itself draws
        drawn.values["hiss_amount"] = 0.0f; // tape: so do hiss,
        drawn.values["wow_depth"] = 0.0f; // wow
        drawn.values["flutter_depth"] = 0.0f;
        drawn.values["partial"] = 1.0f; // reverse: and a partial stretch's start
        Rng rng (11);
        const auto first = runModule (*module, in, 8000, drawn, rng).samples;
        // The first run has filled in the values that were not preset, so this copy holds a
        // complete set. A new chaos level and seed must then leave the samples exactly equal.
        ModuleParams stored = drawn;
        stored.chaos = 95;
        Rng other (99999);
        EXPECT_EQ (runModule (*module, in, 8000, stored, other).samples, first) << m.id;
    }
}

TEST (FilterFamily, HostileInputsAndStoredValuesGiveFiniteOutputOfTheInputLength)
{
    for (int sr : { 8000, 44100, 192000 })
        for (const auto& input : hostileInputs (sr))
            for (const auto& m : familyModules())
            {
                auto module = ModuleRegistry::create (m.id);
                const std::string where = std::string (m.id) + " at " + std::to_string (sr) + " Hz on " + input.label;

                // Drawn parameters at every chaos band.
                for (int chaos : { 0, 50, 100 })
                {
                    ModuleParams p;
                    p.chaos = chaos;
                    Rng rng (static_cast<uint32_t> (chaos + 1));
                    expectSound (runModule (*module, input.samples, sr, p, rng),
                                 input.samples.size(),
                                 where + ", chaos " + std::to_string (chaos));
                }

                // Every parameter stored at once with one extreme value, then each alone.
                for (float extreme : kExtremes)
                {
                    ModuleParams all = storedAt (m, extreme);
                    Rng rng (3);
                    expectSound (runModule (*module, input.samples, sr, all, rng),
                                 input.samples.size(),
                                 where + ", all parameters " + std::to_string (extreme));

                    for (const char* name : m.parameters)
                    {
                        // With one value stored, the module draws the others, which pairs the
                        // extreme with ordinary settings. The generator is shared with the run
                        // above and goes on from where the last run stopped.
                        ModuleParams one;
                        one.values[name] = extreme;
                        expectSound (runModule (*module, input.samples, sr, one, rng),
                                     input.samples.size(),
                                     where + ", " + name + " " + std::to_string (extreme));
                    }
                }
            }
}
