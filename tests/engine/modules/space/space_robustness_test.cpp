// Every space module on hostile input and stored values far outside their ranges: no
// crash, the length its contract promises, and only finite samples.

#include "modules/space/delay.h"
#include "core/module_registry.h"
#include "vantelo/saturate.h"
#include "modules/space/space_common.h"
#include "engine/modules/space/space_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace vantelo;
using namespace spacetest;

namespace
{
// One row per module: its registry id and the names of its stored parameters. The table is built
// on the first call and lives until the program ends, so the returned reference stays valid.
const std::vector<ModuleCase>& spaceModules()
{
    static const std::vector<ModuleCase> modules = {
        { "reverb", { "room_size", "damping", "wet", "wet_lfo_enabled", "wet_lfo_rate", "wet_lfo_depth", "wet_lfo_shape" } },
        { "shimmer_reverb", { "decay", "shimmer_amount", "damping", "wet", "pre_delay_ms", "modulation_rate", "modulation_depth" } },
        { "delay",
          { "delay_time", "feedback", "wet", "feedback_lfo_enabled", "feedback_lfo_rate", "feedback_lfo_depth", "feedback_lfo_shape" } },
        { "stereo_width", { "haas_delay_ms", "haas_amount", "movement", "movement_rate" } },
    };
    return modules;
}

std::vector<std::pair<std::string, std::vector<float>>> hostileInputs()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> withNan = testTone (1500, 8000);
    // The bad samples sit inside the tone, so there is ordinary signal before and after each of
    // them.
    withNan[100] = nan;
    withNan[700] = std::numeric_limits<float>::infinity();
    const auto fullScale = squareWave (1500, 3);
    return { { "empty", {} },
             { "one sample", { 0.8f } },
             { "silent", std::vector<float> (1500, 0.0f) },
             { "full scale", fullScale },
             { "NaN and infinity", withNan } };
}

/** The length the module's contract promises for this call; the delay may refuse. */
bool lengthIsRight (const std::string& id, const ModuleParams& p, int n, int rate, size_t got)
{
    // Must come before the lookups below: a run on empty input can leave the parameters undrawn,
    // as the reverb does, and at() throws on a missing name.
    if (n == 0)
        return got == 0;
    // The other modules return as many samples as they were given; the delay appends its echoes.
    if (id != "delay")
        return got == (size_t) n;
    // Read after the run, so this sees drawn values as well as stored ones.
    const float delayTime = p.values.at ("delay_time");
    // The delay in samples, at least 1 even for a zero or negative time: 8000 Hz and 0.05 s give
    // 400.
    const int64_t d = std::max<int64_t> (1, saturateToInt64 (static_cast<float> (rate) * delayTime));
    // The tail lasts one delay per echo, so 1500 input samples with, say, 3 echoes of 400 give
    // 2700. The cap at 2^40 keeps a saturated delay from overflowing the product.
    const int64_t expected = n + DelayModule::echoCount (p.values.at ("feedback")) * std::min<int64_t> (d, 1LL << 40);
    // An empty result is how the delay refuses a call.
    return got == (size_t) expected || got == 0;
}
} // namespace

TEST (SpaceModulesRobustness, HostileInputsAndExtremeStoredValues)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float extremes[] = { 1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN(), inf, -inf, 0.0f, 1e6f, -1.0f, 2.0f };
    const int rate = 8000;

    for (const auto& module : spaceModules())
    {
        // One object serves every input and parameter set of its module, so each run after the
        // first also starts from whatever earlier runs left in it.
        auto m = ModuleRegistry::create (module.id);
        ASSERT_NE (m, nullptr) << module.id;
        EXPECT_STREQ (m->name(), module.id);

        for (const auto& [inputName, input] : hostileInputs())
        {
            // Drawn values first, then every parameter stored at one extreme value.
            std::vector<ModuleParams> paramSets (1);
            // Nine extremes plus the empty set make ten runs for each input, fifty for each
            // module.
            for (float v : extremes)
                paramSets.push_back (storedAt (module, v));
            // Taken by reference because the run writes drawn values into the set, and
            // lengthIsRight reads them afterwards.
            for (auto& p : paramSets)
            {
                // Built before the run, while an empty set still marks the drawn case. In the
                // other sets all parameters hold the same value, so the first one names them all.
                const std::string label = std::string (module.id) + " / " + inputName + " / "
                    + (p.values.empty() ? std::string ("drawn") : std::to_string (p.values.begin()->second));
                // A fresh generator with a fixed seed keeps each run's draws independent of the
                // runs before it.
                Rng rng (99);
                const ModuleRun r = runModule (*m, input, rate, p, rng);
                EXPECT_TRUE (lengthIsRight (module.id, p, (int) input.size(), rate, r.samples.size())) << label;
                // Holds for empty input and for a refused delay too: hasData is true exactly when
                // samples came back.
                EXPECT_EQ (r.hasData, ! r.samples.empty()) << label;
                EXPECT_TRUE (allFinite (r.samples)) << label;
            }
        }
    }
}

TEST (SpaceModulesRobustness, OneExtremeValueAmongInRangeOnes)
{
    // One stored value far outside its range while the others stay in range reaches paths
    // the all-extreme table cannot (an LFO switched on with a wild rate, a huge room with a
    // sane pre-delay ...). The output keeps its length, stays finite and, where the module
    // ends with a peak guard, below that guard's ceiling.
    struct Module
    {
        const char* id;
        Values inRange;
        // Largest absolute sample accepted. Infinity means no bound, which leaves the check to
        // allFinite.
        float ceiling;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Module modules[] = {
        { "reverb",
          { { "room_size", 0.6f },
            { "damping", 0.4f },
            { "wet", 0.5f },
            { "wet_lfo_enabled", 1.0f },
            { "wet_lfo_rate", 0.1f },
            { "wet_lfo_depth", 0.3f },
            { "wet_lfo_shape", 0.0f } },
          0.95f },
        { "shimmer_reverb",
          { { "decay", 0.85f },
            { "shimmer_amount", 0.5f },
            { "damping", 0.5f },
            { "wet", 0.7f },
            { "pre_delay_ms", 40.0f },
            { "modulation_rate", 0.15f },
            { "modulation_depth", 0.05f } },
          inf },
        { "delay",
          { { "delay_time", 0.05f },
            { "feedback", 0.5f },
            { "wet", 0.5f },
            { "feedback_lfo_enabled", 1.0f },
            { "feedback_lfo_rate", 0.1f },
            { "feedback_lfo_depth", 0.2f },
            { "feedback_lfo_shape", 2.0f } },
          1.0f },
        { "stereo_width",
          { { "haas_delay_ms", 15.0f }, { "haas_amount", 0.3f }, { "movement", 0.2f }, { "movement_rate", 0.1f } },
          0.98f },
    };
    const float extremes[] = { 1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1e6f, -1.0f, 0.999f, 3.0f };
    const auto input = testTone (1500, 8000, 0.9f);

    for (const auto& module : modules)
    {
        auto m = ModuleRegistry::create (module.id);
        ASSERT_NE (m, nullptr) << module.id;
        // Replaces one parameter at a time by each of the nine extremes: 63 runs for a module with
        // seven parameters, 36 for stereo_width with four.
        for (size_t k = 0; k < module.inRange.size(); ++k)
            for (float v : extremes)
            {
                // A fresh copy each time, so the previous extreme does not linger and exactly one
                // value is replaced.
                Values values = module.inRange;
                values[k].second = v;
                ModuleParams p = paramsWith (values);
                Rng rng (3);
                const ModuleRun r = runModule (*m, input, 8000, p, rng);
                const std::string label = std::string (module.id) + " " + values[k].first + "=" + std::to_string (v);
                EXPECT_TRUE (lengthIsRight (module.id, p, (int) input.size(), 8000, r.samples.size())) << label;
                EXPECT_TRUE (allFinite (r.samples)) << label;
                EXPECT_LE (peakOf (r.samples), module.ceiling) << label;
            }
    }
}

TEST (SpaceModulesRobustness, RegistryKnowsOnlyItsOwnIds)
{
    for (const char* id : { "reverb", "shimmer_reverb", "delay", "stereo_width" })
    {
        // Calls the space modules' own factory directly, where the tests above go through
        // ModuleRegistry.
        auto m = createSpaceModule (id);
        ASSERT_NE (m, nullptr) << id;
        EXPECT_STREQ (m->name(), id);
        EXPECT_NE (std::string (m->description()), "");
    }
    // An unknown id yields a null pointer, and ids are case sensitive.
    EXPECT_EQ (createSpaceModule ("chorus"), nullptr);
    EXPECT_EQ (createSpaceModule ("Reverb"), nullptr);
}

TEST (SpaceModulesRobustness, NonFiniteInputSamplesCountAsSilence)
{
    // One bad sample must not poison the recursive states after it.
    auto clean = testTone (1500, 8000);
    // Zeroed before the copy, so the two inputs differ at these two samples alone: silence in one,
    // a bad value in the other.
    clean[100] = 0.0f;
    clean[700] = 0.0f;
    auto dirty = clean;
    dirty[100] = std::numeric_limits<float>::quiet_NaN();
    dirty[700] = -std::numeric_limits<float>::infinity();
    for (const auto& module : spaceModules())
    {
        auto m = ModuleRegistry::create (module.id);
        ModuleParams p1, p2;
        // Equal seeds and two empty parameter sets give both runs the same starting conditions,
        // which leaves the input as the intended difference.
        Rng a (5), b (5);
        const auto expected = runModule (*m, clean, 8000, p1, a).samples;
        EXPECT_EQ (runModule (*m, dirty, 8000, p2, b).samples, expected) << module.id;
        // Without this, two silent outputs would pass the comparison.
        EXPECT_GT (peakOf (expected), 0.05f) << module.id;
    }
}

TEST (SpaceModulesRobustness, PeakGuardScalesOnlyAboveItsThreshold)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        std::vector<float> samples;
        // A peak above threshold is scaled down to target, not to the threshold itself.
        float threshold, target;
        std::vector<float> expected;
    };
    // The peak is taken over absolute values, so -1.8 sets the gain in the second case: 0.85 /
    // 1.8, about 0.472. In the third the infinity becomes 0 before the peak is measured, so the
    // gain is 0.95 / 2 = 0.475 and 0.5 becomes 0.2375.
    const Case cases[] = {
        { { 0.2f, -0.9f, 0.5f }, 0.9f, 0.85f, { 0.2f, -0.9f, 0.5f } }, // exactly at the threshold: kept
        { { 0.2f, -1.8f, 0.9f }, 0.9f, 0.85f, { 0.2f * (0.85f / 1.8f), -1.8f * (0.85f / 1.8f), 0.9f * (0.85f / 1.8f) } },
        { { 0.5f, inf, -2.0f }, 1.0f, 0.95f, { 0.5f * (0.95f / 2.0f), 0.0f, -0.95f } }, // overflow silenced first
        { {}, 1.0f, 0.95f, {} },
    };
    // Copied because peakGuard works in place and the table is const.
    for (auto c : cases)
    {
        // The last case passes a length of zero, for which data() may be null.
        peakGuard (c.samples.data(), (int64_t) c.samples.size(), c.threshold, c.target, NonFinite::silence);
        // Compared exactly, so the expected values are written as sample times (target / peak);
        // another order of operations could differ in the last bit.
        EXPECT_EQ (c.samples, c.expected);
    }
}
