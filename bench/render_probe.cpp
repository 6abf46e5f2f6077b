// Fixed-seed fingerprints of the engine's output: the check that a change which should not
// touch the sound did not. Two inputs are made here, sample by sample, so the figures never
// depend on an outside tool's version: 8 s at 44.1 kHz of a plucked-string chord over a
// faint breath of noise, once as one channel and once as two channels that differ (the
// right a fifth above and 3 dB quieter). Each is rendered through the Dreamscape style
// "lumineux" and through a Custom chain (paulstretch, lowpass, chorus, reverb) at 0.5 and
// 1 minute, seed vantelo_encode_seed (40, 20, 20, 12345), and each result is printed as a
// 64-bit FNV-1a hash of its length and float samples, channel after channel.
// Run by hand: build/bench/bench_render_probe [folder for the two inputs]

#include "fnv1a64.h"
#include "vantelo_engine.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int kRate = 44100;
constexpr double kSeconds = 8.0;

/** Karplus-Strong plucks at the given frequencies, one every 0.6 s, over a noise floor
    from a fixed linear congruential generator: reproducible on every machine. */
std::vector<float> pluckedChord (const std::vector<double>& frequencies, float gain, uint32_t noiseSeed)
{
    const size_t n = static_cast<size_t> (kRate * kSeconds);
    std::vector<float> out (n, 0.0f);
    uint32_t state = noiseSeed;
    const auto noise = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float> (state >> 8) / static_cast<float> (1u << 24) * 2.0f - 1.0f;
    };
    for (size_t k = 0; k < frequencies.size(); ++k)
    {
        const size_t period = static_cast<size_t> (kRate / frequencies[k]);
        std::vector<float> line (period);
        for (auto& v : line)
            v = noise();
        const size_t start = static_cast<size_t> (0.6 * kRate) * k;
        for (size_t i = start, p = 0; i < n; ++i, p = (p + 1) % period)
        {
            const float next = line[(p + 1) % period];
            out[i] += gain * line[p];
            line[p] = 0.498f * (line[p] + next);
        }
    }
    for (auto& v : out)
        v += 0.002f * noise();
    return out;
}

bool writeInput (const std::string& path, const std::vector<std::vector<float>>& channels)
{
    SF_INFO info {};
    info.samplerate = kRate;
    info.channels = static_cast<int> (channels.size());
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open (path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    const size_t frames = channels[0].size();
    std::vector<float> interleaved (frames * channels.size());
    for (size_t i = 0; i < frames; ++i)
        for (size_t c = 0; c < channels.size(); ++c)
            interleaved[i * channels.size() + c] = channels[c][i];
    const bool ok = sf_writef_float (file, interleaved.data(), static_cast<sf_count_t> (frames))
        == static_cast<sf_count_t> (frames);
    return sf_close (file) == 0 && ok;
}

uint64_t outputHash (VanteloEngine* engine)
{
    using bench::fnv1a64;
    uint64_t hash = bench::fnv1a64Basis;
    const int64_t length = vantelo_get_output_num_samples (engine);
    hash = fnv1a64 (hash, &length, sizeof length);
    for (int c = 0; c < vantelo_get_output_num_channels (engine); ++c)
        hash = fnv1a64 (hash, vantelo_get_output_channel_data (engine, c), static_cast<size_t> (length) * sizeof (float));
    return hash;
}
} // namespace

int main (int argc, char** argv)
{
    const std::string folder = argc > 1 ? argv[1] : "/tmp";
    mkdir (folder.c_str(), 0755); // an existing folder is fine
    const std::string monoPath = folder + "/vantelo_probe_mono.wav";
    const std::string stereoPath = folder + "/vantelo_probe_stereo.wav";
    auto left = pluckedChord ({ 130.81, 164.81, 196.0, 261.63 }, 0.5f, 1u);
    auto right = pluckedChord ({ 196.0, 246.94, 293.66, 392.0 }, 0.35f, 2u);
    if (! writeInput (monoPath, { left }) || ! writeInput (stereoPath, { left, right }))
    {
        std::fprintf (stderr, "could not write the probe inputs in %s\n", folder.c_str());
        return 1;
    }

    VanteloEngine* engine = vantelo_engine_create();
    const uint64_t seed = vantelo_encode_seed (40, 20, 20, 12345u);
    const char* chain[] = { "paulstretch", "lowpass", "chorus", "reverb" };
    std::printf ("%-8s %-20s %-20s %-20s %-20s\n", "target", "Dreamscape mono", "Custom mono", "Dreamscape stereo", "Custom stereo");
    int failures = 0;
    for (const float minutes : { 0.5f, 1.0f })
    {
        std::printf ("%-8.1f", static_cast<double> (minutes));
        for (const std::string& input : { monoPath, stereoPath })
        {
            if (vantelo_load_audio (engine, input.c_str()) != 0)
            {
                std::fprintf (stderr, "could not load %s\n", input.c_str());
                return 1;
            }
            for (const bool custom : { false, true })
            {
                const int code = custom
                    ? vantelo_generate_pro (engine, chain, 4, 40, 20, minutes, seed, nullptr, nullptr)
                    : vantelo_generate (engine, "lumineux", nullptr, 40, 20, 20, minutes, seed, nullptr, nullptr);
                if (code != 0)
                {
                    std::printf (" %-20s", ("failed " + std::to_string (code)).c_str());
                    ++failures;
                    continue;
                }
                std::printf (" %016" PRIx64 "    ", outputHash (engine));
            }
        }
        std::printf ("\n");
    }
    vantelo_engine_destroy (engine);
    return failures == 0 ? 0 : 1;
}
