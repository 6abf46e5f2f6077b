#pragma once
// Helpers for tests of the generation entry points: an engine with a short tone loaded,
// the resolved parameters of the last run, and the chain runner's log lines.

#include "engine/support/engine_test_util.h"
#include "support/scoped_settings.h"

#include <cstdlib>
#include <map>
#include <string>

namespace dreamscape_test
{
/** "module.param" -> value of every resolved parameter of the last generation. */
inline std::map<std::string, float> resolvedParams (VanteloEngine* engine)
{
    std::map<std::string, float> got;
    for (int i = 0; i < vantelo_get_resolved_param_count (engine); ++i)
    {
        char module[64], name[64];
        float value = 0.0f;
        EXPECT_EQ (vantelo_get_resolved_param (engine, i, module, 64, name, 64, &value), 0);
        got[std::string (module) + "." + name] = value;
    }
    return got;
}

/** The text after a log line's prefix up to the end of that line, or "" when absent. */
inline std::string lineAfter (const std::string& log, const std::string& prefix)
{
    const auto at = log.find (prefix);
    if (at == std::string::npos)
        return {};
    const auto start = at + prefix.size();
    return log.substr (start, log.find ('\n', start) - start);
}

/** The generator seed the chain runner reported in its CHAIN START line. */
inline std::string reportedSeed (const std::string& log)
{
    const std::string rest = lineAfter (log, "rngSeed=");
    return rest.substr (0, rest.find (','));
}

/** An engine holding a short 8 kHz tone; the chain end's correction is bypassed unless a
    test turns it back on, so a run costs little more than its modules. */
class GenerationTest : public ::testing::Test
{
protected:
    void SetUp() override { folder = fixtures::freshFolder (::testing::UnitTest::GetInstance()->current_test_info()->name()); }

    // A test turns the correction back on or names modules to skip through these; whatever
    // it does, the next test finds both switches as they were before this one.
    const ScopedEnv correction { "VANTELO_BYPASS_CORRECTION", "1" };
    const ScopedEnv bypassed { "VANTELO_BYPASS_MODULE", nullptr };

    void loadSeconds (double seconds, int channels = 1)
    {
        loadTone (engine, folder, kRate, channels, static_cast<int> (seconds * kRate));
    }

    ScopedEngine engine;
    std::string folder;
};
} // namespace dreamscape_test
