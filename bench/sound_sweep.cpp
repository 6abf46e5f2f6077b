// What a listener meets in results from real recordings, input by input and seed by seed:
// Debian's own sound files (alsa-utils voices, the freedesktop sound theme, espeak-ng
// speech) and sox-made plucks, pads and chords, mono and stereo, 8 to 96 kHz, each
// rendered through every Dreamscape style and a handful of Custom chains for several
// generator seeds (chaos 35, brightness 0, intensity 20).
// Per result it prints:
//   hole   longest run of 100-ms windows under -60 dBFS (RMS over all channels) between
//          the fades, in seconds; the fades are 3.5 s, at most a quarter of the length
//   in/out |L - R| of the input and of the result, in dB of channel RMS
//   first/last  RMS of the first and last 10 ms, dBFS
//   tp     true peak, 4x oversampled as BS.1770-4 measures it, dBTP
//   len    length in samples
//   len err  length minus the asked duration, in seconds
//   clicks sample steps above 1e-3 and above 12 x the RMS of the steps in the 20 ms around
//          them (the step itself left out), and the largest such ratio
//   dc     the largest channel mean
//   LUFS   integrated loudness as BS.1770-4 measures it
//   bur    how far the quietest stretch between the fades (a third of what lies between
//          them, at most 30 s) sits under the loudest one of the same length, dB
//   deep   longest run of seconds between the fades more than 30 dB under the loudest 3 s
// and at the end how many results hold a hole of 5 s or more, lean more than 4 dB above
// their input, start or end above -40 dBFS, click, miss their length, carry more than
// 2e-6 of DC, end under -20 LUFS (stereo, which is mastered), or hold such a stretch more
// than 15 dB under the loudest one. Inputs whose name ends in "-8dB" or "-10dB" are the
// input before them played that much quieter: their lean, and in stereo their loudness,
// should match. Inputs named "pause" hold a long pause (a voice with a break of 5 to 8 s,
// plucks or a pad with one of 6 to 7 s).
// Run by hand: build/bench/bench_sound_sweep [minutes] [seeds] [inputs] [plans] [shard/shards]
// (inputs and plans: comma-separated parts of their names; empty for all)
// (generator seeds 22, 12, 23, 34, ...; a shard takes every shards-th input, for running
// several at once).
// VANTELO_BENCH_KEEP=folder keeps the inputs there and writes every result whose hole is
// 5 s or more, whose lean is over the bound, that clicks or carries DC, that is stereo
// under -20 LUFS or that holds a buried stretch, as a float WAV beside them.

#include "level_figures.h"
#include "sox_input.h"
#include "vantelo_engine.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
struct Input
{
    std::string label, path;
};

struct Figures
{
    double holeSeconds = 0.0, leanDb = 0.0, firstDb = -200.0, lastDb = -200.0, truePeakDb = -200.0, lufs = -200.0;
    double worstClick = 0.0, dc = 0.0;
    bench::BuriedFigures buried;
    int64_t length = 0;
    int clicks = 0;
};

constexpr double kClickRatio = 12.0, kClickFloor = 1e-3, kDcBound = 2e-6;

/** Steps |x[i] - x[i-1]| above kClickFloor and above kClickRatio x the RMS of the other
    steps within 10 ms either side: how many, and the largest ratio among all steps above
    the floor. A step of the signal's own shape (a sine, noise, a held sample) stays a
    few times its neighbours'; a join of two unrelated stretches does not. */
void countClicks (const float* x, int64_t n, int rate, Figures& f)
{
    if (n < 3)
        return;
    const int64_t half = std::max (1, rate / 100);
    std::vector<double> sum (static_cast<size_t> (n), 0.0); // sum[i]: squared steps 1 .. i
    for (int64_t i = 1; i < n; ++i)
    {
        const double d = static_cast<double> (x[i]) - x[i - 1];
        sum[static_cast<size_t> (i)] = sum[static_cast<size_t> (i - 1)] + d * d;
    }
    for (int64_t i = 1; i < n; ++i)
    {
        const double d = std::abs (static_cast<double> (x[i]) - x[i - 1]);
        if (d <= kClickFloor)
            continue;
        const int64_t a = std::max<int64_t> (1, i - half), b = std::min (n - 1, i + half);
        const double others = sum[static_cast<size_t> (b)] - sum[static_cast<size_t> (a - 1)] - d * d;
        const double local = std::sqrt (std::max (others, 0.0) / static_cast<double> (std::max<int64_t> (1, b - a)));
        const double ratio = local > 0.0 ? d / local : 1e9;
        f.worstClick = std::max (f.worstClick, ratio);
        f.clicks += ratio > kClickRatio;
    }
}

double dbOf (double meanSquare)
{
    return 10.0 * std::log10 (std::max (meanSquare, 1e-20));
}

/** Mean square over [from, from + count) of every channel together. */
double meanSquare (const std::vector<const float*>& channels, int64_t from, int64_t count)
{
    double sum = 0.0;
    for (const float* x : channels)
        for (int64_t i = from; i < from + count; ++i)
            sum += static_cast<double> (x[i]) * x[i];
    return count > 0 ? sum / (static_cast<double> (count) * static_cast<double> (channels.size())) : 0.0;
}

double leanOf (const std::vector<const float*>& channels, int64_t n)
{
    if (channels.size() < 2)
        return 0.0;
    const double l = meanSquare ({ channels[0] }, 0, n), r = meanSquare ({ channels[1] }, 0, n);
    return std::abs (dbOf (l) - dbOf (r));
}

/** Largest magnitude of the signal upsampled 4x through a 48-tap windowed sinc (12 taps a phase)
    (the interpolation BS.1770-4 describes), the samples themselves included. */
double truePeak (const float* x, int64_t n)
{
    constexpr int kTaps = 12, kPhases = 4;
    static std::vector<double> filter = [] {
        std::vector<double> h (kTaps * kPhases);
        const int length = kTaps * kPhases;
        for (int i = 0; i < length; ++i)
        {
            const double t = (i - (length - 1) / 2.0) / kPhases;
            const double sinc = t == 0.0 ? 1.0 : std::sin (M_PI * t) / (M_PI * t);
            const double w = 0.5 - 0.5 * std::cos (2.0 * M_PI * (i + 0.5) / length);
            h[static_cast<size_t> (i)] = sinc * w;
        }
        return h;
    }();
    double peak = 0.0;
    for (int64_t i = 0; i < n; ++i)
    {
        peak = std::max (peak, static_cast<double> (std::abs (x[i])));
        for (int p = 1; p < kPhases; ++p)
        {
            double acc = 0.0;
            for (int k = 0; k < kTaps; ++k)
            {
                const int64_t j = i - kTaps / 2 + 1 + k;
                if (j >= 0 && j < n)
                    acc += x[j] * filter[static_cast<size_t> ((kTaps - 1 - k) * kPhases + p)];
            }
            peak = std::max (peak, std::abs (acc));
        }
    }
    return peak;
}

Figures measure (VanteloEngine* engine)
{
    Figures f;
    const int rate = vantelo_get_sample_rate (engine);
    f.length = vantelo_get_output_num_samples (engine);
    std::vector<const float*> channels;
    for (int c = 0; c < vantelo_get_output_num_channels (engine); ++c)
        channels.push_back (vantelo_get_output_channel_data (engine, c));
    if (f.length <= 0 || channels.empty())
        return f;
    const int64_t n = f.length;
    const int64_t fade = std::min<int64_t> (n / 4, static_cast<int64_t> (3.5 * rate));
    const int64_t window = std::max (1, rate / 10);
    int64_t run = 0, longest = 0;
    for (int64_t s = fade; s + window <= n - fade; s += window)
    {
        run = dbOf (meanSquare (channels, s, window)) < -60.0 ? run + 1 : 0;
        longest = std::max (longest, run);
    }
    f.holeSeconds = static_cast<double> (longest * window) / rate;
    f.leanDb = leanOf (channels, n);
    const int64_t edge = std::min<int64_t> (n, std::max (1, rate / 100));
    f.firstDb = dbOf (meanSquare (channels, 0, edge));
    f.lastDb = dbOf (meanSquare (channels, n - edge, edge));
    double peak = 0.0;
    for (const float* x : channels)
    {
        peak = std::max (peak, truePeak (x, n));
        countClicks (x, n, rate, f);
        double sum = 0.0;
        for (int64_t i = 0; i < n; ++i)
            sum += x[i];
        const double mean = sum / static_cast<double> (n);
        if (std::abs (mean) > std::abs (f.dc))
            f.dc = mean;
    }
    f.truePeakDb = 20.0 * std::log10 (std::max (peak, 1e-10));
    f.lufs = bench::integratedLoudness (channels, n, rate);
    f.buried = bench::buriedStretches (channels, n, rate);
    return f;
}

bool writeResult (VanteloEngine* engine, const std::string& path)
{
    SF_INFO info {};
    info.samplerate = vantelo_get_sample_rate (engine);
    info.channels = vantelo_get_output_num_channels (engine);
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open (path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    const int64_t frames = vantelo_get_output_num_samples (engine);
    std::vector<float> interleaved (static_cast<size_t> (frames * info.channels));
    for (int c = 0; c < info.channels; ++c)
    {
        const float* x = vantelo_get_output_channel_data (engine, c);
        for (int64_t i = 0; i < frames; ++i)
            interleaved[static_cast<size_t> (i * info.channels + c)] = x[i];
    }
    sf_writef_float (file, interleaved.data(), frames);
    return sf_close (file) == 0;
}

/** The inputs, made in folder; those whose tool or file is missing are left out. */
std::vector<Input> makeInputs (const std::string& folder)
{
    std::vector<Input> inputs;
    const auto add = [&] (const std::string& label, const std::string& path) {
        if (access (path.c_str(), R_OK) == 0)
            inputs.push_back ({ label, path });
        else
            std::fprintf (stderr, "left out %s (%s missing)\n", label.c_str(), path.c_str());
    };
    const auto sox = [&] (const std::string& label, std::vector<std::string> args) {
        const std::string path = folder + "/" + label + ".wav";
        args.insert (args.begin(), "sox");
        for (auto& a : args)
            if (a == "OUT")
                a = path;
        if (bench::runTool (args))
            add (label, path);
        else
            std::fprintf (stderr, "left out %s (sox failed)\n", label.c_str());
    };
    const std::string alsa = "/usr/share/sounds/alsa/", theme = "/usr/share/sounds/freedesktop/stereo/";

    add ("front-center", alsa + "Front_Center.wav");
    sox ("front-center-2ch", { alsa + "Front_Center.wav", "OUT", "remix", "1", "1" });
    add ("rear-left", alsa + "Rear_Left.wav");
    add ("message-new-instant", theme + "message-new-instant.oga");
    sox ("message-new-instant-8dB", { theme + "message-new-instant.oga", "OUT", "vol", "-8dB" });
    add ("bell", theme + "bell.oga");
    add ("complete", theme + "complete.oga");
    add ("dialog-warning", theme + "dialog-warning.oga");
    add ("phone-incoming-call", theme + "phone-incoming-call.oga");
    sox ("message-new-instant-10dB", { theme + "message-new-instant.oga", "OUT", "vol", "-10dB" });
    for (const char* name :
         { "dialog-information", "audio-volume-change", "device-added", "message", "service-login", "trash-empty" })
        add (name, theme + name + ".oga");
    const std::string speech = folder + "/speech.wav";
    if (bench::runTool ({ "espeak-ng", "-v", "en", "-w", speech, "A quiet morning by the river, then the rain." }))
        add ("espeak-en", speech);
    const std::string speechFr = folder + "/speech-fr.wav";
    if (bench::runTool ({ "espeak-ng", "-v", "fr", "-s", "120", "-w", speechFr, "Bonjour." }))
        add ("espeak-fr-word", speechFr);

    sox ("pluck-chord-44k", { "-n",  "-r",    "44100", "-c",    "2",    "-b",    "16", "OUT",   "synth", "8",   "pluck",
                              "C3",  "pluck", "E3",    "pluck", "G3",   "pluck", "C4", "delay", "0",     "0.3", "0.6",
                              "0.9", "remix", "1,3",   "2,4",   "fade", "0",     "8",  "1",     "norm",  "-3" });
    sox ("pluck-mono-8k",
         { "-n", "-r", "8000", "-c", "1", "-b", "16", "OUT", "synth", "6", "pluck", "A3", "fade", "0", "6", "1", "norm", "-3" });
    sox ("saw-pad-48k", { "-n",       "-r", "48000", "-c", "2", "-b", "16", "OUT",     "synth", "10",   "sawtooth", "C3",
                          "sawtooth", "G3", "fade",  "h",  "2", "10", "4",  "lowpass", "1500",  "norm", "-6" });
    sox ("saw-pad-mono-96k", { "-n", "-r",   "96000", "-c",  "1", "-b",  "24",      "OUT",  "synth", "6", "sawtooth",
                               "A2", "fade", "h",     "1.5", "6", "2.5", "lowpass", "2000", "norm",  "-6" });
    sox ("chord-8k", { "-n",   "-r",  "8000", "-c",  "2",    "-b", "16", "OUT", "synth", "6",
                       "sine", "220", "sine", "330", "fade", "0",  "6",  "1",   "norm",  "-3" });
    sox ("chord-8k-8dB", { "-n",   "-r",  "8000", "-c",  "2",    "-b", "16", "OUT", "synth", "6",
                           "sine", "220", "sine", "330", "fade", "0",  "6",  "1",   "norm",  "-11" });
    // Voices with a long pause, as a slow speaker leaves between two sentences.
    const auto pausedVoice = [&] (const std::string& label, const char* voice, const char* text) {
        const std::string path = folder + "/" + label + ".wav";
        if (bench::runTool ({ "espeak-ng", "-m", "-v", voice, "-s", "90", "-w", path, text }))
            add (label, path);
    };
    pausedVoice ("voice-es-pause", "es-419+f2", "Hola. <break time=\"6s\"/> Adiós.");
    sox ("voice-es-pause-2ch", { folder + "/voice-es-pause.wav", "OUT", "remix", "1", "1" });
    pausedVoice ("voice-it-pause", "it+m3", "Buongiorno. <break time=\"7s\"/> Arrivederci.");
    pausedVoice ("voice-pt-pause", "pt+f3", "Olá. <break time=\"5s\"/> Obrigado.");
    sox ("voice-pt-pause-2ch-48k", { folder + "/voice-pt-pause.wav", "-r", "48000", "OUT", "remix", "1", "1v0.8" });
    pausedVoice ("voice-nl-pause", "nl", "Hallo. <break time=\"8s\"/> Tot ziens.");
    pausedVoice ("voice-pl-pause", "pl+f1", "Dzień dobry. <break time=\"6s\"/> Do widzenia.");
    sox ("pluck-pause-44k",
         { "-n",   "-r", "44100", "-c",  "1",   "-b", "16", "OUT",    "synth", "2",    "pluck", "C4", "pluck", "E4",
           "fade", "0",  "2",     "0.5", "pad", "0",  "6",  "repeat", "1",     "trim", "0",     "10", "norm",  "-3" });
    sox ("pad-pause-2ch-48k", { "-n", "-r",       "48000",  "-c",      "2",    "-b",   "16", "OUT",  "synth", "3",   "sawtooth",
                                "C3", "sawtooth", "G3",     "lowpass", "1200", "fade", "h",  "0.5",  "3",     "0.8", "pad",
                                "0",  "7",        "repeat", "1",       "trim", "0",    "13", "norm", "-6" });
    // A recording with a DC offset, and a clipped one that also leans off centre.
    sox ("pluck-dc-2ch-44k", { "-n", "-r",    "44100", "-c",   "2", "-b", "16", "OUT",  "synth", "6",       "pluck",
                               "D3", "pluck", "A3",    "fade", "0", "6",  "1",  "norm", "-6",    "dcshift", "0.2" });
    sox ("voice-clipped-dc", { folder + "/voice-it-pause.wav", "OUT", "gain", "18", "dcshift", "-0.08" });
    // A slow sine pad: reversed stretches of it show every join.
    sox ("sine-pad-2ch-44k", { "-n",   "-r",  "44100",   "-c",  "2",  "-b",   "16", "OUT", "synth", "8", "sine", "110",
                               "sine", "165", "tremolo", "0.2", "40", "fade", "h",  "1",   "8",     "2", "norm", "-6" });
    sox ("sine-pad-mono-22k", { "-n",   "-r",  "22050",   "-c",  "1",  "-b",   "16", "OUT", "synth", "8", "sine", "220",
                                "sine", "277", "tremolo", "0.3", "30", "fade", "h",  "1",   "8",     "2", "norm", "-6" });
    sox ("pluck-lopsided-22k", { "-n",    "-r", "22050", "-c",  "2",      "-b",   "16", "OUT", "synth", "5",    "pluck", "E3",
                                 "pluck", "B3", "remix", "1v1", "2v0.35", "fade", "0",  "5",   "1",     "norm", "-3" });
    // Quiet takes of speech in other voices, slow, in stereo, and the same 10 dB quieter.
    const std::string speechEs = folder + "/speech-es.wav", speechIt = folder + "/speech-it.wav";
    if (bench::runTool ({ "espeak-ng", "-v", "es", "-s", "100", "-w", speechEs, "Buenas noches. El mar está en calma." }))
        add ("espeak-es", speechEs);
    if (bench::runTool ({ "espeak-ng", "-v", "it+f2", "-s", "100", "-w", speechIt, "Una giornata tranquilla al lago." }))
    {
        sox ("espeak-it-2ch", { speechIt, "OUT", "remix", "1", "1", "vol", "-12dB" });
        sox ("espeak-it-2ch-10dB", { speechIt, "OUT", "remix", "1", "1", "vol", "-22dB" });
    }
    // A struck bell that decays over its 8 s (inharmonic partials, each dying away), as
    // a phone records it (AAC in M4A), and a slow pad and the same pad 10 dB quieter.
    const std::string bellWav = folder + "/bell-decay.wav", bellM4a = folder + "/bell-decay-44k.m4a";
    if (bench::runTool ({ "sox", "-n",   "-r",   "44100", "-c",   "2",    "-b",   "16",   bellWav, "synth",
                          "8",   "sine", "440",  "sine",  "1108", "sine", "1987", "sine", "2741",  "remix",
                          "1,3", "2,4",  "fade", "l",     "0",    "8",    "7.9",  "norm", "-2" })
        && bench::runTool ({ "ffmpeg", "-v", "error", "-y", "-i", bellWav, "-c:a", "aac", "-b:a", "160k", bellM4a }))
        add ("bell-decay-44k", bellM4a);
    sox ("bell-decay-pluck-48k", { "-n", "-r",    "48000", "-c",   "2", "-b", "16", "OUT", "synth", "8", "pluck",
                                   "A4", "pluck", "E5",    "fade", "q", "0",  "8",  "8",   "norm",  "-1" });
    sox ("pad-2ch-48k", { "-n",   "-r",  "48000",   "-c",  "2",  "-b",   "16", "OUT", "synth", "20", "sine", "110",
                          "sine", "165", "tremolo", "0.2", "40", "fade", "h",  "3",   "20",    "5",  "norm", "-6" });
    sox ("pad-2ch-48k-10dB", { "-n",   "-r",  "48000",   "-c",  "2",  "-b",   "16", "OUT", "synth", "20", "sine", "110",
                               "sine", "165", "tremolo", "0.2", "40", "fade", "h",  "3",   "20",    "5",  "norm", "-16" });
    return inputs;
}

/** True when filter is empty or one of its comma-separated words occurs in name. */
bool matches (const std::string& name, const std::string& filter)
{
    if (filter.empty())
        return true;
    size_t from = 0;
    for (;;)
    {
        const size_t comma = filter.find (',', from);
        if (name.find (filter.substr (from, comma == std::string::npos ? std::string::npos : comma - from)) != std::string::npos)
            return true;
        if (comma == std::string::npos)
            return false;
        from = comma + 1;
    }
}

struct Counts
{
    int results = 0, holes = 0, leaning = 0, loudEnds = 0, overCeiling = 0, failed = 0, clicking = 0, offLength = 0,
        monoResults = 0, monoOffLength = 0, withDc = 0, quiet = 0, buried = 0, deep = 0;
    double worstLengthError = 0.0, worstDc = 0.0;
};
} // namespace

int main (int argc, char** argv)
{
    const float minutes = argc > 1 ? static_cast<float> (std::atof (argv[1])) : 1.0f;
    const int seeds = argc > 2 ? std::atoi (argv[2]) : 3;
    const std::string inputFilter = argc > 3 ? argv[3] : "";
    const std::string styleFilter = argc > 4 ? argv[4] : "";
    int shard = 0, shards = 1;
    if (argc > 5)
        std::sscanf (argv[5], "%d/%d", &shard, &shards);
    const char* keep = std::getenv ("VANTELO_BENCH_KEEP");
    const std::string folder = keep != nullptr ? keep : "/tmp/vantelo_bench_sweep_" + std::to_string (getpid());
    bench::runTool ({ "mkdir", "-p", folder });

    const std::vector<std::vector<const char*>> chains {
        { "spectral_freeze", "bitcrush", "pitch", "reverse" },
        { "spectral_freeze", "reverb" },
        { "paulstretch", "lowpass", "chorus", "reverb" },
        { "stretch", "spectral_blur", "delay" },
        { "paulstretch", "compressor", "tape_saturation", "normalize" },
        { "paulstretch", "lowpass", "reverse" },
        { "spectral_freeze", "lowpass", "reverse", "reverb" },
    };
    std::vector<std::string> plans;
    for (int s = 0; s < vantelo_get_style_count(); ++s)
        plans.push_back (vantelo_get_style_name (s));
    for (size_t c = 0; c < chains.size(); ++c)
        plans.push_back ("custom" + std::to_string (c + 1));

    VanteloEngine* engine = vantelo_engine_create();
    // One channel after the other, so that the engine's log reads left then right.
    vantelo_set_sequential_stereo (engine, std::getenv ("VANTELO_BENCH_SEQUENTIAL") != nullptr);
    Counts counts;
    std::printf ("%-24s %2s %6s %-16s %2s %7s %6s %6s %7s %7s %7s %9s %7s %6s %6s %9s %6s %5s %5s\n",
                 "input",
                 "ch",
                 "rate",
                 "plan",
                 "g",
                 "hole s",
                 "in dB",
                 "out dB",
                 "first",
                 "last",
                 "dBTP",
                 "length",
                 "len err",
                 "clicks",
                 "worst",
                 "dc",
                 "LUFS",
                 "bur",
                 "deep");
    const std::vector<Input> inputs = makeInputs (folder);
    for (size_t index = 0; index < inputs.size(); ++index)
    {
        const Input& input = inputs[index];
        if (! matches (input.label, inputFilter) || static_cast<int> (index % static_cast<size_t> (std::max (1, shards))) != shard)
            continue;
        if (vantelo_load_audio (engine, input.path.c_str()) != 0)
        {
            std::printf ("%-24s could not be loaded\n", input.label.c_str());
            continue;
        }
        const int inChannels = vantelo_get_num_channels (engine), rate = vantelo_get_sample_rate (engine);
        // The input's lean, read back from the file as the engine decoded it.
        double inLean = 0.0;
        {
            SF_INFO info {};
            if (SNDFILE* file = sf_open (input.path.c_str(), SFM_READ, &info))
            {
                std::vector<float> x (static_cast<size_t> (info.frames * info.channels));
                sf_readf_float (file, x.data(), info.frames);
                sf_close (file);
                if (info.channels == 2)
                {
                    std::vector<float> l (static_cast<size_t> (info.frames)), r (l.size());
                    for (sf_count_t i = 0; i < info.frames; ++i)
                        l[static_cast<size_t> (i)] = x[static_cast<size_t> (2 * i)],
                                              r[static_cast<size_t> (i)] = x[static_cast<size_t> (2 * i + 1)];
                    inLean = leanOf ({ l.data(), r.data() }, info.frames);
                }
            }
        }
        for (const std::string& plan : plans)
        {
            if (! matches (plan, styleFilter))
                continue;
            for (int g = 0; g < seeds; ++g)
            {
                const uint32_t generator = g == 0 ? 22u : static_cast<uint32_t> (g * 11 + 1);
                const uint64_t seed = vantelo_encode_seed (35, 0, 20, generator);
                int code = 0;
                if (plan.rfind ("custom", 0) == 0)
                {
                    const auto& chain = chains[static_cast<size_t> (std::atoi (plan.c_str() + 6) - 1)];
                    code = vantelo_generate_pro (engine,
                                                 const_cast<const char**> (chain.data()),
                                                 static_cast<int> (chain.size()),
                                                 35,
                                                 0,
                                                 minutes,
                                                 seed,
                                                 nullptr,
                                                 nullptr);
                }
                else
                    code = vantelo_generate (engine, plan.c_str(), nullptr, 35, 0, 20, minutes, seed, nullptr, nullptr);
                ++counts.results;
                if (code != 0)
                {
                    std::printf (
                        "%-24s %2d %6d %-16s %2u failed %d\n", input.label.c_str(), inChannels, rate, plan.c_str(), generator, code);
                    ++counts.failed;
                    continue;
                }
                const Figures f = measure (engine);
                const bool hole = f.holeSeconds >= 5.0, leaning = inChannels == 2 && f.leanDb > inLean + 4.0;
                const double lengthError = static_cast<double> (
                                               f.length - static_cast<int64_t> (static_cast<float> (rate) * minutes * 60.0f))
                    / rate;
                const bool offLength = std::abs (lengthError) > 0.5 / rate, clicking = f.clicks > 0,
                           dc = std::abs (f.dc) > kDcBound;
                counts.clicking += clicking;
                counts.offLength += offLength;
                counts.monoResults += inChannels == 1;
                counts.monoOffLength += offLength && inChannels == 1;
                counts.withDc += dc;
                counts.worstLengthError = std::max (counts.worstLengthError, std::abs (lengthError));
                counts.worstDc = std::max (counts.worstDc, std::abs (f.dc));
                counts.holes += hole;
                counts.leaning += leaning;
                counts.loudEnds += f.firstDb > -40.0 || f.lastDb > -40.0;
                counts.overCeiling += f.truePeakDb > -1.0 && inChannels == 2;
                const bool quiet = inChannels == 2 && f.lufs<-20.0, buried = f.buried.stretchDb> 15.0;
                counts.quiet += quiet;
                counts.buried += buried;
                counts.deep += f.buried.deepSeconds >= 5.0;
                std::printf (
                    "%-24s %2d %6d %-16s %2u %7.1f %6.1f %6.1f %7.1f %7.1f %7.2f %9lld %7.2f %6d %6.1f %9.1e %6.1f %5.1f %5.0f"
                    "%s%s%s%s%s%s%s\n",
                    input.label.c_str(),
                    inChannels,
                    rate,
                    plan.c_str(),
                    generator,
                    f.holeSeconds,
                    inLean,
                    f.leanDb,
                    f.firstDb,
                    f.lastDb,
                    f.truePeakDb,
                    static_cast<long long> (f.length),
                    lengthError,
                    f.clicks,
                    f.worstClick,
                    f.dc,
                    f.lufs,
                    f.buried.stretchDb,
                    f.buried.deepSeconds,
                    hole ? " HOLE" : "",
                    leaning ? " LEAN" : "",
                    clicking ? " CLICK" : "",
                    offLength ? " LENGTH" : "",
                    dc ? " DC" : "",
                    quiet ? " QUIET" : "",
                    buried ? " BURIED" : "");
                std::fflush (stdout);
                if (keep != nullptr && (hole || leaning || clicking || dc || quiet || buried))
                    writeResult (engine, folder + "/" + input.label + "-" + plan + "-" + std::to_string (generator) + ".wav");
                vantelo_clear_output_buffer (engine);
            }
        }
    }
    vantelo_engine_destroy (engine);
    std::printf ("%d results: %d with a hole of 5 s or more under -60 dBFS, %d leaning more than 4 dB beyond their input, "
                 "%d starting or ending above -40 dBFS, %d stereo over -1 dBTP, %d failed\n",
                 counts.results,
                 counts.holes,
                 counts.leaning,
                 counts.loudEnds,
                 counts.overCeiling,
                 counts.failed);
    std::printf ("%d with clicks (a step over %.0f x its neighbours'), %d off their length (%d of %d mono; worst %.2f s), "
                 "%d with DC over %.0e (worst %.1e)\n",
                 counts.clicking,
                 kClickRatio,
                 counts.offLength,
                 counts.monoOffLength,
                 counts.monoResults,
                 counts.worstLengthError,
                 counts.withDc,
                 kDcBound,
                 counts.worstDc);
    std::printf ("%d stereo under -20 LUFS, %d with a stretch (a third of the body) more than 15 dB under the loudest, "
                 "%d with 5 s or more 30 dB under the loudest 3 s\n",
                 counts.quiet,
                 counts.buried,
                 counts.deep);
    if (keep == nullptr)
        bench::runTool ({ "rm", "-rf", folder });
    return 0;
}
