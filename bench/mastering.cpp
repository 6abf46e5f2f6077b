// Speed of the stereo mastering, stage by stage, and a fingerprint of what it produces.
// "timing" (the default) renders a 10-minute stereo output from a 3-minute 48 kHz input
// (made with sox, or the file given after the mode) as bench_stereo_road does, then times
// every mastering stage on a copy of it and the whole sequence, in both limiter modes; a
// count of rounds after the input keeps the fastest of that many runs of each.
// "hash" prints a 64-bit hash of the mastered samples for several renders and made-up
// signals (out of phase, lopsided, resonant, clicky, quiet-tailed, short, low-rate, one
// channel missing) in both limiter modes, and of the chain-end soft limit; the stages' own
// log lines go to standard error. A change meant only to be faster must leave both the
// hashes and the log unchanged:
//   build/bench/bench_mastering hash >before.txt 2>before.log
// "stages" checks that the whole sequence, which lets stages share passes over the
// samples, gives exactly what the stages called one by one give, for the made-up signals
// and for lengths around the sizes the passes work in. Run by hand.

#include "core/float_mode.h"
#include "object/engine_impl.h"
#include "render/mastering.h"
#include "dsp/signal_analysis.h"
#include "engine/render/mastering_stages.h"
#include "fnv1a64.h"
#include "sox_input.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace vantelo;
using Clock = std::chrono::steady_clock;

struct Pair
{
    std::vector<float> left, right;
    int sampleRate = 48000;
    bool withLeft = true, withRight = true;

    StereoSignal signal()
    {
        return { withLeft ? left.data() : nullptr, withRight ? right.data() : nullptr, static_cast<int> (left.size()), sampleRate };
    }
};

/** The chain's output for both channels, before any mastering. */
bool render (const std::string& input, float minutes, uint64_t seed, Pair& out)
{
    VanteloEngineImpl engine;
    if (engine.loadAudio (input.c_str()) != 0)
        return false;
    const std::vector<std::string> chain { "paulstretch", "lowpass", "chorus", "reverb" };
    ParamRangeMap ranges;
    ranges["paulstretch"]["stretch_factor"] = { 2.0f, 2.0f };
    ranges["paulstretch"]["window_size_sec"] = { 0.35f, 0.35f };
    if (engine.renderStereoChannels (chain, 50, 0, ranges, minutes, seed, nullptr, nullptr) != 0)
        return false;
    const MmapAudioBuffer& b = engine.output();
    out.left.assign (b.channel (0), b.channel (0) + b.numSamples);
    out.right.assign (b.channel (1), b.channel (1) + b.numSamples);
    out.sampleRate = engine.getSampleRate();
    return true;
}

uint64_t hashOf (const Pair& p)
{
    // Its own starting value, kept so that recorded figures still compare; the samples'
    // bytes in memory order, as the shifts by byte read them on this little-endian machine.
    uint64_t h = 1469598103934665603ull;
    for (const auto* channel : { &p.left, &p.right })
        h = bench::fnv1a64 (h, channel->data(), channel->size() * sizeof (float));
    return h;
}

void setLimiterMode (bool brickwall)
{
    if (brickwall)
        setenv ("VANTELO_LIMITER_MODE", "brickwall", 1);
    else
        unsetenv ("VANTELO_LIMITER_MODE");
}

double timed (const std::function<void()>& f)
{
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double> (Clock::now() - start).count();
}

// ---- timing -------------------------------------------------------------------------

int runTiming (const std::string& input, int rounds)
{
    Pair rendered;
    const double renderSeconds = timed ([&] { render (input, 10.0f, 12345u, rendered); });
    if (rendered.left.empty())
    {
        std::fprintf (stderr, "the render failed\n");
        return 1;
    }
    const SpectralProfile inputProfile = measureSpectralProfile (
        rendered.left.data(), rendered.right.data(), static_cast<int> (rendered.left.size()), rendered.sampleRate);
    std::printf ("%.1f s of stereo output rendered in %.2f s (parallel); the fastest of %d round(s) per figure\n",
                 static_cast<double> (rendered.left.size()) / rendered.sampleRate,
                 renderSeconds,
                 rounds);

    for (const bool brickwall : { false, true })
    {
        setLimiterMode (brickwall);
        Pair p;
        StereoSignal s;
        float aimed = -100.0f;
        struct Stage
        {
            const char* name;
            std::function<void()> run;
            double best = 1e9;
        };
        Stage stages[] = {
            { "resonance taming", [&] { stereoTameResonances (s); } },
            { "tone EQ", [&] { applyToneEqStage (s, inputProfile, 0); } },
            { "low-cut", [&] { applyMasterLowCut (s); } },
            { "loudness + soft limiter", [&] { aimed = stereoLufsNormalize (s); } },
            { "correlation check", [&] { stereoCorrelationCheck (s); } },
            { "balance trim", [&] { stereoBalanceTrim (s); } },
            { "bass mono", [&] { stereoBassMono (s); } },
            { brickwall ? "look-ahead limiter" : "final ceiling", [&] { stereoFinalCeiling (s); } },
            { "master fade", [&] { applyMasterFade (s, 3.5f, 3.5f); } },
            { "loudness read again", [&] { stereoDeliverLoudness (s, aimed); } },
        };
        double whole = 1e9;
        uint64_t byStage = 0, bySequence = 0;
        for (int round = 0; round < rounds; ++round)
        {
            p = rendered;
            s = p.signal();
            for (Stage& stage : stages)
                stage.best = std::min (stage.best, timed (stage.run));
            byStage = hashOf (p);
            p = rendered;
            s = p.signal();
            whole = std::min (whole, timed ([&] { masterStereo (s, inputProfile, 0, {}); }));
            bySequence = hashOf (p);
        }
        std::printf ("%s mode, stage by stage:\n", brickwall ? "brickwall" : "ceiling");
        double sum = 0.0;
        for (const Stage& stage : stages)
        {
            sum += stage.best;
            std::printf ("  %-24s %6.3f s\n", stage.name, stage.best);
        }
        std::printf ("  %-24s %6.3f s\n  %-24s %6.3f s (hash %016llx, %s the stages')\n",
                     "sum of the stages",
                     sum,
                     "whole sequence",
                     whole,
                     static_cast<unsigned long long> (bySequence),
                     bySequence == byStage ? "same as" : "DIFFERS from");
    }
    return 0;
}

// ---- hash ---------------------------------------------------------------------------

std::vector<float> noise (size_t n, double amplitude, uint32_t seed)
{
    std::vector<float> x (n);
    uint32_t state = seed * 2654435761u + 1u;
    float previous = 0.0f;
    for (auto& v : x)
    {
        state = state * 1664525u + 1013904223u;
        const float white = static_cast<float> ((static_cast<double> (state) / 4294967296.0 * 2.0 - 1.0) * amplitude);
        previous = 0.7f * previous + 0.3f * white; // a little darker than white
        v = previous + 0.3f * white;
    }
    return x;
}

void addSine (std::vector<float>& x, int sr, double hz, double amplitude)
{
    for (size_t i = 0; i < x.size(); ++i)
        x[i] += static_cast<float> (amplitude * std::sin (2.0 * M_PI * hz * static_cast<double> (i) / sr));
}

/** Made-up signals that send the stages down their less common paths. */
std::vector<std::pair<std::string, Pair>> madeUpSignals()
{
    std::vector<std::pair<std::string, Pair>> out;
    const auto add = [&out] (const char* name, std::vector<float> l, std::vector<float> r, int sr) {
        Pair p;
        p.left = std::move (l);
        p.right = std::move (r);
        p.sampleRate = sr;
        out.emplace_back (name, std::move (p));
    };
    const size_t n = 48000 * 40;

    auto l = noise (n, 0.2, 1u);
    auto r = l;
    for (size_t i = 0; i < n; ++i)
        r[i] = -0.9f * l[i] + 0.05f * noise (1, 1.0, static_cast<uint32_t> (i))[0];
    add ("out of phase", l, r, 48000);

    add ("lopsided 0.6 dB", noise (n, 0.2, 2u), noise (n, 0.2 * std::pow (10.0, -0.6 / 20.0), 3u), 48000);
    add ("lopsided 3 dB", noise (n, 0.2, 4u), noise (n, 0.2 * std::pow (10.0, -3.0 / 20.0), 5u), 48000);

    l = noise (n, 0.05, 6u);
    r = noise (n, 0.05, 7u);
    addSine (l, 48000, 1000.0, 0.4);
    addSine (r, 48000, 1000.0, 0.3);
    addSine (l, 48000, 100.0, 0.5);
    add ("resonant", l, r, 48000);

    l = noise (n, 0.001, 18u);
    r = noise (n, 0.001, 19u);
    addSine (l, 48000, 100.0, 0.5);
    addSine (r, 48000, 100.0, 0.4);
    add ("resonant 100 Hz", l, r, 48000);

    l = noise (n, 0.01, 8u);
    r = noise (n, 0.01, 9u);
    for (size_t i = 1000; i + 1 < n; i += 9000)
        l[i] = r[i + 1] = 0.8f;
    add ("clicks", l, r, 48000);

    l = noise (n, 0.3, 10u);
    r = noise (n, 0.3, 11u);
    for (size_t i = n / 2; i < n; ++i)
        l[i] *= 1e-4f, r[i] *= 1e-4f;
    add ("quiet tail", l, r, 48000);

    add ("short 0.3 s", noise (14400, 0.2, 12u), noise (14400, 0.2, 13u), 48000);
    add ("three samples", { 0.5f, -0.9f, 0.7f }, { 0.1f, 0.2f, -0.3f }, 48000);

    l = noise (8000 * 30, 0.2, 14u);
    r = noise (8000 * 30, 0.2, 15u);
    addSine (l, 8000, 2500.0, 0.3);
    add ("8 kHz", l, r, 8000);

    add ("identical channels", noise (n, 0.2, 16u), noise (n, 0.2, 16u), 48000);
    add ("silence", std::vector<float> (n, 0.0f), std::vector<float> (n, 0.0f), 48000);

    Pair leftOnly;
    leftOnly.left = noise (n, 0.2, 17u);
    leftOnly.right = std::vector<float> (n, 0.0f);
    leftOnly.withRight = false;
    out.emplace_back ("right missing", leftOnly);
    return out;
}

int runHash (const std::string& input)
{
    std::vector<std::pair<std::string, Pair>> cases;
    for (const uint64_t seed : { 1u, 777u, 4242u })
    {
        Pair p;
        if (! render (input, 1.5f, seed, p))
        {
            std::fprintf (stderr, "the render failed\n");
            return 1;
        }
        cases.emplace_back ("render seed " + std::to_string (seed), std::move (p));
    }
    for (auto& c : madeUpSignals())
        cases.push_back (std::move (c));

    SpectralProfile dark; // a dark, bass-heavy input: the tone EQ has work to do
    dark.low = -20.0f, dark.mid = -40.0f, dark.high = -44.0f, dark.lowMinusMid = 20.0f;
    for (const bool brickwall : { false, true })
    {
        setLimiterMode (brickwall);
        for (const auto& [name, original] : cases)
            for (const int brightness : { 0, 80 })
            {
                Pair p = original;
                const StereoSignal s = p.signal();
                const SpectralProfile profile = brightness == 0
                    ? measureSpectralProfile (s.left, s.right, s.numSamples, s.sampleRate)
                    : dark;
                std::fprintf (stderr, "---- %s, %s, brightness %d\n", name.c_str(), brickwall ? "brickwall" : "ceiling", brightness);
                masterStereo (s, profile, brightness, {});
                std::printf ("%-22s %-9s brightness %2d: %016llx\n",
                             name.c_str(),
                             brickwall ? "brickwall" : "ceiling",
                             brightness,
                             static_cast<unsigned long long> (hashOf (p)));
            }
    }
    setLimiterMode (false);

    for (auto& [name, original] : cases)
    {
        Pair p = original;
        softLimit (p.left.data(), static_cast<int> (p.left.size()), p.sampleRate);
        p.right.clear();
        std::printf ("%-22s soft limit:            %016llx\n", name.c_str(), static_cast<unsigned long long> (hashOf (p)));
    }
    return 0;
}
} // namespace

/** The whole sequence shares passes between stages; it must give what the stages one by
    one give, also for lengths around the loudness block and the passes' chunk sizes. */
int runStages()
{
    std::vector<std::pair<std::string, Pair>> cases = madeUpSignals();
    for (const int n : { 4, 5, 6, 7, 3199, 3200, 3201, 3202, 3203, 3204, 4099, 8195, 70001, 131075 })
    {
        Pair p;
        p.left = noise (static_cast<size_t> (n), 0.5, static_cast<uint32_t> (n));
        p.right = noise (static_cast<size_t> (n), 0.3, static_cast<uint32_t> (n + 1));
        p.sampleRate = 8000;
        cases.emplace_back ("length " + std::to_string (n), std::move (p));
    }
    int differing = 0;
    for (const bool brickwall : { false, true })
    {
        setLimiterMode (brickwall);
        for (const auto& [name, original] : cases)
        {
            Pair whole = original, stages = original;
            const SpectralProfile profile = measureSpectralProfile (
                original.left.data(), original.right.data(), static_cast<int> (original.left.size()), original.sampleRate);
            masterStereo (whole.signal(), profile, 30, {});
            mastering_test::masterStageByStage (stages.signal(), profile, 30);
            const bool same = hashOf (whole) == hashOf (stages);
            differing += same ? 0 : 1;
            std::printf ("%-22s %-9s %s\n", name.c_str(), brickwall ? "brickwall" : "ceiling", same ? "same" : "DIFFERENT");
        }
    }
    setLimiterMode (false);
    std::printf ("%d case(s) differ\n", differing);
    return differing == 0 ? 0 : 1;
}

int main (int argc, char** argv)
{
    // The stages are timed as the engine runs them: in its floating-point mode.
    const vantelo::EngineFloatMode floatMode;
    const std::string mode = argc > 1 ? argv[1] : "timing";
    if (mode == "stages")
        return runStages();
    if (mode != "timing" && mode != "hash")
    {
        std::fprintf (stderr, "usage: %s [timing|hash|stages] [input] [rounds]\n", argv[0]);
        return 2;
    }
    const bool made = argc <= 2;
    const std::string input = made ? "/tmp/vantelo_bench_mastering_" + std::to_string (getpid()) + ".wav" : argv[2];
    if (made && ! bench::makeStereoInput (input))
    {
        std::fprintf (stderr, "could not make the input with sox\n");
        return 1;
    }
    const int rounds = argc > 3 ? std::max (1, std::atoi (argv[3])) : 1;
    const int result = mode == "timing" ? runTiming (input, rounds) : runHash (input);
    if (made)
        unlink (input.c_str());
    return result;
}
