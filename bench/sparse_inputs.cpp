// Loudness of results from sparse recordings, seed by seed: a few plucked notes that die
// away (made by sox), a short voice-like clip (mono, 48 kHz, 1.4 s), one short word in
// 1.4 s of near-silence (mono) and the voice-like clip as a stereo burst followed by 10 s
// of near-silence. Each input is rendered with the default
// Dreamscape choice (style "choral", preset "dreamy_voice", chaos 40, brightness 20,
// intensity 20) for generator seeds 0 to 15, and every result's integrated loudness (the
// mastering's own meter, loudest channel) and RMS over all channels are printed, with
// the lowest of each per input. Stereo results are normalised by the mastering; mono
// results have no loudness stage, only a floor at -40 dBFS RMS for quiet ones, so their
// level shows what the source selection chose.
// Run by hand: build/bench/bench_sparse_inputs [minutes] [first-seed] [seed-count]

#include "sox_input.h"
#include "render/mastering.h"
#include "vantelo_engine.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
/** A voice-like clip: three syllables of a gliding pulse train through two formant
    resonators, with short pauses over a faint noise floor; peak about 0.5. */
std::vector<float> voiceLikeClip (int rate, double seconds)
{
    const int n = static_cast<int> (rate * seconds);
    std::vector<float> x (static_cast<size_t> (n), 0.0f);
    struct Syllable
    {
        double start, length, pitch, f1, f2;
    };
    const Syllable syllables[] = { { 0.05, 0.32, 150.0, 700.0, 1200.0 },
                                   { 0.47, 0.26, 135.0, 400.0, 2000.0 },
                                   { 0.86, 0.40, 120.0, 550.0, 900.0 } };
    for (const auto& s : syllables)
    {
        // Two resonators (f1, f2) over a band-limited pulse train, as a vowel.
        double y1[2] = {}, y2[2] = {}, phase = 0.0;
        const auto coefficients = [rate] (double f, double bandwidth, double& a1, double& a2) {
            const double r = std::exp (-M_PI * bandwidth / rate);
            a1 = 2.0 * r * std::cos (2.0 * M_PI * f / rate);
            a2 = -r * r;
        };
        double a11, a12, a21, a22;
        coefficients (s.f1, 90.0, a11, a12);
        coefficients (s.f2, 120.0, a21, a22);
        const int from = static_cast<int> (s.start * rate);
        const int length = static_cast<int> (s.length * rate);
        for (int i = 0; i < length && from + i < n; ++i)
        {
            const double t = static_cast<double> (i) / length;
            phase += s.pitch * (1.0 - 0.15 * t) / rate;
            const double pulse = phase >= 1.0 ? 1.0 : 0.0;
            phase -= std::floor (phase);
            const double v1 = pulse + a11 * y1[0] + a12 * y1[1];
            y1[1] = y1[0], y1[0] = v1;
            const double v2 = pulse + a21 * y2[0] + a22 * y2[1];
            y2[1] = y2[0], y2[0] = v2;
            const double envelope = std::sin (M_PI * t) * std::sin (M_PI * t);
            x[static_cast<size_t> (from + i)] += static_cast<float> (envelope * (v1 + 0.5 * v2));
        }
    }
    float peak = 0.0f;
    for (float v : x)
        peak = std::max (peak, std::abs (v));
    uint32_t noise = 12345u;
    for (float& v : x)
    {
        noise = noise * 1664525u + 1013904223u;
        v = v * (0.5f / std::max (peak, 1e-9f)) + 3e-4f * (static_cast<float> (noise >> 8) / 16777216.0f - 0.5f);
    }
    return x;
}

/** 1.4 s of a faint noise floor with one short word (0.25 s at 1 s) in it: most random
    segments of a short input miss the word. */
std::vector<float> oneWordClip (int rate)
{
    std::vector<float> x = voiceLikeClip (rate, 0.4);
    std::vector<float> clip (static_cast<size_t> (1.4 * rate), 0.0f);
    uint32_t noise = 777u;
    for (size_t i = 0; i < clip.size(); ++i)
    {
        noise = noise * 1664525u + 1013904223u;
        clip[i] = 3e-4f * (static_cast<float> (noise >> 8) / 16777216.0f - 0.5f);
    }
    const size_t at = static_cast<size_t> (rate);
    for (size_t i = 0; i < x.size() && at + i < clip.size(); ++i)
        clip[at + i] += x[i];
    return clip;
}

bool writeWav (const std::string& path, int rate, const std::vector<std::vector<float>>& channels)
{
    juce::File file (path);
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, static_cast<unsigned> (channels.size()), 16, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    std::vector<const float*> pointers;
    for (const auto& c : channels)
        pointers.push_back (c.data());
    return writer->writeFromFloatArrays (pointers.data(), static_cast<int> (pointers.size()), static_cast<int> (channels[0].size()));
}

struct Level
{
    float loudness = -100.0f, rmsDb = -200.0f;
};

Level measure (VanteloEngine* engine)
{
    Level level;
    const int channels = vantelo_get_output_num_channels (engine);
    const int n = static_cast<int> (vantelo_get_output_num_samples (engine));
    const int rate = vantelo_get_sample_rate (engine);
    double sum = 0.0;
    for (int c = 0; c < channels; ++c)
    {
        const float* x = vantelo_get_output_channel_data (engine, c);
        level.loudness = std::max (level.loudness, vantelo::measureChannelLoudness (x, n, rate));
        for (int i = 0; i < n; ++i)
            sum += static_cast<double> (x[i]) * x[i];
    }
    const double mean = channels > 0 && n > 0 ? sum / (static_cast<double> (channels) * n) : 0.0;
    level.rmsDb = static_cast<float> (10.0 * std::log10 (std::max (mean, 1e-20)));
    return level;
}

void quiet (float, const char*, void*)
{}

void runInput (const std::string& label, const std::string& path, float minutes, int firstSeed, int seeds)
{
    VanteloEngine* engine = vantelo_engine_create();
    if (vantelo_load_audio (engine, path.c_str()) != 0)
    {
        std::printf ("%s: could not load %s\n", label.c_str(), path.c_str());
        vantelo_engine_destroy (engine);
        return;
    }
    std::printf ("%s: %d ch, %d Hz, %.2f s; target %.2f min\n",
                 label.c_str(),
                 vantelo_get_num_channels (engine),
                 vantelo_get_sample_rate (engine),
                 static_cast<double> (vantelo_get_duration (engine)),
                 static_cast<double> (minutes));
    Level lowest { 100.0f, 100.0f };
    for (int g = firstSeed; g < firstSeed + seeds; ++g)
    {
        const uint64_t seed = vantelo_encode_seed (40, 20, 20, static_cast<uint32_t> (g));
        const int result = vantelo_generate (engine, "choral", "dreamy_voice", 40, 20, 20, minutes, seed, quiet, nullptr);
        const Level level = measure (engine);
        std::printf ("  seed %2d: result %d, loudness %7.1f LUFS, RMS %7.1f dBFS\n",
                     g,
                     result,
                     static_cast<double> (level.loudness),
                     static_cast<double> (level.rmsDb));
        std::fflush (stdout);
        lowest.loudness = std::min (lowest.loudness, level.loudness);
        lowest.rmsDb = std::min (lowest.rmsDb, level.rmsDb);
        vantelo_clear_output_buffer (engine);
    }
    std::printf ("  lowest: loudness %.1f LUFS, RMS %.1f dBFS\n",
                 static_cast<double> (lowest.loudness),
                 static_cast<double> (lowest.rmsDb));
    vantelo_engine_destroy (engine);
}
} // namespace

int main (int argc, char** argv)
{
    const float minutes = argc > 1 ? static_cast<float> (std::atof (argv[1])) : 1.0f;
    const int firstSeed = argc > 2 ? std::atoi (argv[2]) : 0;
    const int seeds = argc > 3 ? std::atoi (argv[3]) : 16;
    const std::string folder = "/tmp/vantelo_bench_sparse_" + std::to_string (getpid());
    juce::File (folder).createDirectory();

    const std::string plucks = folder + "/sparse.wav";
    if (! bench::runTool (
            { "sox", "-n", "-r", "44100", "-c", "2", "-b", "16", plucks, "synth", "8", "pluck", "C3", "pluck", "E3", "fade", "0", "8", "1" }))
    {
        std::fprintf (stderr, "could not make the input with sox\n");
        return 1;
    }
    const std::string voice = folder + "/voice.wav";
    const std::vector<float> clip = voiceLikeClip (48000, 1.4);
    std::vector<float> burst = voiceLikeClip (48000, 11.4);
    const std::string word = folder + "/word.wav";
    if (! writeWav (voice, 48000, { clip }) || ! writeWav (word, 48000, { oneWordClip (48000) })
        || ! writeWav (folder + "/burst.wav", 48000, { burst, burst }))
    {
        std::fprintf (stderr, "could not write the voice-like inputs\n");
        return 1;
    }

    // The engine's log goes to standard error; the figures go to standard output.
    runInput ("plucks (stereo, 8 s)", plucks, minutes, firstSeed, seeds);
    runInput ("voice-like clip (mono, 1.4 s)", voice, minutes, firstSeed, seeds);
    runInput ("one short word in 1.4 s of near-silence (mono)", word, minutes, firstSeed, seeds);
    runInput ("voice-like burst and 10 s of near-silence (stereo)", folder + "/burst.wav", minutes, firstSeed, seeds);
    if (std::getenv ("VANTELO_BENCH_KEEP") == nullptr)
        juce::File (folder).deleteRecursively();
    else
        std::printf ("inputs kept in %s\n", folder.c_str());
    return 0;
}
