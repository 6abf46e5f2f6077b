#pragma once
// A scoped engine handle and small generation helpers for tests of the C interface.

#include "engine/support/fixtures.h"
#include "engine/support/promised_levels.h"
#include "support/address_space_limit.h"
#include "core/module_registry.h"
#include "vantelo_engine.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

/** The rate of the engine tests' signals: low, so that runs of minutes stay quick. */
constexpr int kRate = 8000;

struct ScopedEngine
{
    VanteloEngine* engine = vantelo_engine_create();
    ~ScopedEngine() { vantelo_engine_destroy (engine); }
    operator VanteloEngine*() const { return engine; }
};

/** A mono or stereo test signal: a slow chord with an amplitude wobble, never silent. */
inline std::vector<float> toneSamples (int sampleRate, int channels, int frames, float amplitude = 0.5f)
{
    std::vector<float> out (static_cast<size_t> (frames * channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
        {
            const double t = static_cast<double> (i) / sampleRate;
            out[static_cast<size_t> (i * channels + c)] = static_cast<float> (
                amplitude * (0.6 * std::sin (2.0 * M_PI * (220.0 + 110.0 * c) * t) + 0.4 * std::sin (2.0 * M_PI * 331.0 * t)));
        }
    return out;
}

/** Writes a tone WAV into folder and loads it; returns the path. */
inline std::string loadTone (VanteloEngine* engine, const std::string& folder, int sampleRate, int channels, int frames,
                             float amplitude = 0.5f)
{
    const std::string path = folder + "/tone.wav";
    fixtures::writeWav16 (path, sampleRate, channels, toneSamples (sampleRate, channels, frames, amplitude));
    EXPECT_EQ (vantelo_load_audio (engine, path.c_str()), 0);
    return path;
}

inline bool havePaulstretch()
{
    return vantelo::ModuleRegistry::create ("paulstretch") != nullptr;
}

inline int generateChain (VanteloEngine* engine, std::vector<const char*> chain, float minutes,
                          uint64_t seed = 0x1234567000000ull, EngineProgressCallback progress = nullptr, void* userData = nullptr)
{
    return vantelo_generate_pro (engine, chain.data(), static_cast<int> (chain.size()), 50, 0, minutes, seed, progress, userData);
}

inline std::vector<float> outputChannel (VanteloEngine* engine, int channel)
{
    const float* data = vantelo_get_output_channel_data (engine, channel);
    const auto n = vantelo_get_output_num_samples (engine);
    return data != nullptr ? std::vector<float> (data, data + n) : std::vector<float>();
}
