// Results of real and made recordings at their edges: every input given on the command
// line is rendered through every Dreamscape style (chaos 35, brightness 0, intensity 20)
// with each generator seed asked for, and a few Custom chains, and each result is saved as
// the program saves it (a 24-bit WAV). One line per result gives its length and the RMS of
// its first and last 10 ms; bench/edge_measure.py then reads the files with meters that
// are not the engine's (true peak 4x as BS.1770-4 does it and 16x, edge levels) so the
// same files can be checked against ffmpeg's ebur128 and sox stats.
// Run by hand: build/bench/bench_edge_sweep FOLDER MINUTES SEEDS STYLES INPUT...
//   SEEDS is a comma-separated list of generator seeds, e.g. 22,5; STYLES a comma-separated
//   list of style ids and "custom" (the Custom chains), or "all".

#include "vantelo_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace
{
double rmsDb (const float* x, int64_t from, int64_t count)
{
    double sum = 0.0;
    for (int64_t i = from; i < from + count; ++i)
        sum += static_cast<double> (x[i]) * x[i];
    return count > 0 && sum > 0.0 ? 10.0 * std::log10 (sum / static_cast<double> (count)) : -200.0;
}

std::string baseName (const std::string& path)
{
    const size_t slash = path.find_last_of ('/');
    std::string name = slash == std::string::npos ? path : path.substr (slash + 1);
    return name.substr (0, name.find_last_of ('.'));
}

/** Length and the louder channel's first and last 10 ms, then the saved file. */
void report (VanteloEngine* engine, const std::string& file, const std::string& label)
{
    const int64_t n = vantelo_get_output_num_samples (engine);
    const int rate = vantelo_get_sample_rate (engine);
    const int64_t edge = std::min<int64_t> (n, rate / 100);
    double first = -200.0, last = -200.0;
    for (int c = 0; c < vantelo_get_output_num_channels (engine); ++c)
    {
        const float* x = vantelo_get_output_channel_data (engine, c);
        first = std::max (first, rmsDb (x, 0, edge));
        last = std::max (last, rmsDb (x, n - edge, edge));
    }
    const int saved = vantelo_save_audio (engine, file.c_str());
    std::printf ("%-60s ch %d  %9lld samples  first 10 ms %7.1f dBFS  last 10 ms %7.1f dBFS%s\n",
                 label.c_str(),
                 vantelo_get_output_num_channels (engine),
                 static_cast<long long> (n),
                 first,
                 last,
                 saved == 0 ? "" : "  NOT SAVED");
    std::fflush (stdout);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 6)
    {
        std::fprintf (stderr, "usage: %s FOLDER MINUTES SEEDS STYLES INPUT...\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const float minutes = std::strtof (argv[2], nullptr);
    std::vector<uint32_t> seeds;
    std::stringstream list (argv[3]);
    for (std::string word; std::getline (list, word, ',');)
        seeds.push_back (static_cast<uint32_t> (std::strtoul (word.c_str(), nullptr, 10)));
    const std::string styles = std::string (",") + argv[4] + ",";
    const auto wanted = [&styles] (const std::string& id) {
        return styles == ",all," || styles.find ("," + id + ",") != std::string::npos;
    };

    const std::vector<std::vector<const char*>> customChains = {
        { "spectral_freeze", "reverb" },
        { "spectral_freeze", "bitcrush", "pitch", "reverse" },
        { "paulstretch", "lowpass", "chorus", "reverb" },
    };
    VanteloEngine* engine = vantelo_engine_create();
    for (int a = 5; a < argc; ++a)
    {
        if (vantelo_load_audio (engine, argv[a]) != 0)
        {
            std::fprintf (stderr, "could not load %s\n", argv[a]);
            continue;
        }
        const std::string input = baseName (argv[a]);
        for (const uint32_t g : seeds)
        {
            const uint64_t seed = vantelo_encode_seed (35, 0, 20, g);
            for (int s = 0; s < vantelo_get_style_count(); ++s)
            {
                const std::string style = vantelo_get_style_name (s);
                if (! wanted (style))
                    continue;
                const std::string label = input + "__" + style + "__g" + std::to_string (g);
                if (vantelo_generate (engine, style.c_str(), nullptr, 35, 0, 20, minutes, seed, nullptr, nullptr) == 0)
                    report (engine, folder + "/" + label + ".wav", label);
            }
            for (size_t k = 0; wanted ("custom") && k < customChains.size(); ++k)
            {
                const std::string label = input + "__custom" + std::to_string (k) + "__g" + std::to_string (g);
                auto chain = customChains[k];
                if (vantelo_generate_pro (
                        engine, chain.data(), static_cast<int> (chain.size()), 35, 0, minutes, seed, nullptr, nullptr)
                    == 0)
                    report (engine, folder + "/" + label + ".wav", label);
            }
        }
    }
    vantelo_engine_destroy (engine);
    return 0;
}
