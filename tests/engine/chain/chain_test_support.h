#pragma once
// An engine object with exact float input for tests of the chain runner and the chain
// end, the runner's log of one call, and the figures on its log lines.

#include "engine/object/dreamscape_test_support.h"
#include "object/engine_impl.h"
#include "chain/chain_runner.h"
#include "support/scoped_settings.h"

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace chain_test
{
using namespace vantelo;
using dreamscape_test::lineAfter;

/** "module.param" -> value of every resolved parameter, in recording order per key. */
inline std::map<std::string, float> resolved (VanteloEngineImpl& engine)
{
    std::map<std::string, float> out;
    for (int i = 0; i < engine.getResolvedParamCount(); ++i)
    {
        char module[64], name[64];
        float value = 0.0f;
        engine.getResolvedParam (i, module, 64, name, 64, &value);
        out[std::string (module) + "." + name] = value;
    }
    return out;
}

/** The position in [0, 1] of the pair-th Beta draw (0 first) of a generator seeded by
    the documented recipe: FNV-1a of "seed:id:index" (":ch" for spatial modules), mixed. */
inline float expectedUnit (uint64_t rngSeed, const std::string& id, int index, int chaos, int pair = 0, int spatialCh = -1)
{
    std::string text = std::to_string (rngSeed) + ":" + id + ":" + std::to_string (index);
    if (spatialCh >= 0)
        text += ":" + std::to_string (spatialCh);
    uint32_t h = fnv1a (text);
    h ^= h >> 16;
    h *= 73244475u;
    h ^= h >> 16;
    Rng rng (h);
    const float a = chaos <= 29 ? 5.0f : (chaos <= 69 ? 2.0f : 0.5f);
    float t = 0.5f;
    for (int p = 0; p <= pair; ++p)
    {
        const float x = gammaDraw (rng, a);
        const float y = gammaDraw (rng, a);
        t = x / (x + y);
    }
    return t;
}

/** The number after key (e.g. "rms=") on the line that starts with prefix; NaN when absent. */
inline float figure (const std::string& log, const std::string& prefix, const std::string& key)
{
    const std::string line = lineAfter (log, prefix);
    const auto at = line.find (key);
    return at == std::string::npos ? std::nanf ("") : std::strtof (line.c_str() + at + key.size(), nullptr);
}

/** Minutes that the engine turns into exactly this many samples at this rate. */
inline bool targetIs (float minutes, int rate, int samples)
{
    return static_cast<int> (minutes * 60.0f * static_cast<float> (rate)) == samples;
}

class ChainTest : public ::testing::Test
{
protected:
    // No module and no correction is skipped unless a test says so; the switches come back
    // as they were.
    const ScopedEnv noBypass { "VANTELO_BYPASS_MODULE", nullptr };
    const ScopedEnv noStraight { "VANTELO_BYPASS_CORRECTION", nullptr };

    void SetUp() override { folder = fixtures::freshFolder (::testing::UnitTest::GetInstance()->current_test_info()->name()); }

    /** Loads the samples exactly (a float WAV; no quantisation) as a mono input. */
    void load (const std::vector<float>& samples, int rate)
    {
        const std::string path = folder + "/in" + std::to_string (loads++) + ".wav";
        fixtures::writeWavWithClaim (path, rate, 1, samples, static_cast<unsigned> (samples.size()));
        ASSERT_EQ (engine.loadAudio (path.c_str()), 0);
        ASSERT_EQ (engine.getNumSamples(), static_cast<int64_t> (samples.size()));
    }

    /** One channel run with its log; the result code goes to *result when asked for. */
    std::string run (const std::vector<std::string>& chain, const ParamRangeMap& ranges, float minutes, uint64_t seed = 12345,
                     int ch = 0, int chaos = 50, int* result = nullptr)
    {
        testing::internal::CaptureStderr();
        const int r = engine.applyChain (chain, chaos, 0, ranges, minutes, seed, nullptr, nullptr, ch);
        const std::string log = testing::internal::GetCapturedStderr();
        if (result != nullptr)
            *result = r;
        else
            EXPECT_EQ (r, 0) << log;
        return log;
    }

    std::vector<float> output (int channel = 0) const
    {
        const float* data = engine.getOutputChannelData (channel);
        return data != nullptr ? std::vector<float> (data, data + engine.getOutputNumSamples()) : std::vector<float>();
    }

    VanteloEngineImpl engine;
    std::string folder;
    int loads = 0;
};
} // namespace chain_test
