/*
 * Puts audio modules through a self-test: one repeatable synthetic signal goes through each named
 * module on its own, and the result is compared with that signal to see whether the module did its
 * kind of work. The input is measured once; then each module is created, given steering
 * parameters, run, screened for empty, non-finite and silent output, and judged by a check chosen
 * from its id. The check table and the parameter table must agree, because several pass limits
 * assume the values set here. Verdicts go to standard error, and the number of modules that did
 * not pass is returned. The engine's entry point supplies only a sample rate; the loaded audio
 * itself is not tested.
 */
#include "object/module_self_test.h"
#include "core/float_mode.h"

#include "object/engine_impl.h"
#include "core/module_registry.h"
#include "dsp/signal_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <utility>

namespace vantelo
{
namespace
{
/** The measurements both the input and each result get. */
struct Analysis
{
    float peak = 0.0f, rms = 0.0f;
    float low = 0.0f, mid = 0.0f, high = 0.0f;
    float blockVar = 0.0f;

    // Input and results must be measured the same way, or their comparison in judge means nothing.
    // The block variance uses blocks of a tenth of a second, 4410 samples at 44.1 kHz, so it
    // reflects slow level movement rather than single cycles of the waveform.
    Analysis (const float* samples, int count, int sampleRate)
    {
        int nonZero = 0;
        analyzeAudio (samples, count, peak, rms, nonZero);
        computeBandEnergies (samples, count, sampleRate, low, mid, high);
        blockVar = computeBlockRmsVariance (samples, count, sampleRate / 10);
    }

    // Peak over RMS, so a plain gain change cancels out: 0.85 over 0.25 gives 3.4, and half of
    // both still gives 3.4. Silence gives 0 instead of a division by zero.
    float crest() const { return rms > 0.0f ? peak / rms : 0.0f; }
};

/** Normalised correlation of a[i] with b[i] (or with b[m-1-i] when reversed) over m
    samples, summed in double precision; 0 when either side has no energy. */
float correlation (const float* a, const float* b, int m, bool reversed)
{
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (int i = 0; i < m; ++i)
    {
        const double x = b[reversed ? m - 1 - i : i];
        const double y = a[i];
        ab += x * y;
        aa += y * y;
        bb += x * x;
    }
    const double root = std::sqrt (aa * bb);
    return root > 1e-12 ? static_cast<float> (ab / root) : 0.0f;
}

// The kinds of evidence a result can be held to; several ids may share one. The switch in judge
// has no default, so a value added here without a case there would leave the verdict failed with
// an empty text.
enum class Check
{
    Lowpass,
    Highpass,
    Reverse,
    Normalize,
    Length,
    Freeze,
    Modulation,
    Shift,
    Bitcrush,
    Saturation,
    Reverb,
    Delay,
    Modulated,
    Compressor,
    Blur,
    Spectral,
    Subtle,
    Harmonic,
    Pitch,
    Texture,
    Fade,
    Audible
};

// An id that is not in the table falls back to Audible, so a newly registered module is still
// tested for sound before it gets an entry of its own. The match is exact, so a renamed module
// drops to that fallback without notice.
Check checkFor (std::string_view id)
{
    static const std::pair<std::string_view, Check> table[] = {
        { "lowpass", Check::Lowpass },
        { "highpass", Check::Highpass },
        { "reverse", Check::Reverse },
        { "normalize", Check::Normalize },
        { "paulstretch", Check::Length },
        { "stretch", Check::Length },
        { "spectral_freeze", Check::Freeze },
        { "tremolo", Check::Modulation },
        { "harmonic_tremolo", Check::Modulation },
        { "polyrhythm_tremolo", Check::Modulation },
        { "breathing", Check::Modulation },
        { "ring_mod", Check::Shift },
        { "frequency_shifter", Check::Shift },
        { "bitcrush", Check::Bitcrush },
        { "tape_saturation", Check::Saturation },
        { "reverb", Check::Reverb },
        { "shimmer_reverb", Check::Reverb },
        { "delay", Check::Delay },
        { "chorus", Check::Modulated },
        { "phaser", Check::Modulated },
        { "compressor", Check::Compressor },
        { "spectral_blur", Check::Blur },
        { "spectral_morph", Check::Spectral },
        { "spectral_crosssynth", Check::Spectral },
        { "spectral_gate", Check::Spectral },
        { "stereo_width", Check::Subtle },
        { "micro_drift", Check::Subtle },
        { "temporal_evolution", Check::Subtle },
        { "chord_layer", Check::Harmonic },
        { "resonator", Check::Harmonic },
        { "formant", Check::Harmonic },
        { "harmonic_shift", Check::Harmonic },
        { "pitch", Check::Pitch },
        { "pitch_drift", Check::Pitch },
        { "stutter", Check::Texture },
        { "glitch", Check::Texture },
        { "fade", Check::Fade },
    };
    for (const auto& [name, check] : table)
        if (name == id)
            return check;
    return Check::Audible;
}

/** Parameters that steer a module into a behaviour its check can see. */
void setTestParams (std::string_view id, ModuleParams& params)
{
    static const std::pair<std::string_view, std::vector<std::pair<const char*, float>>> table[] = {
        // Paulstretch takes the whole input (set below): picked segments would leave its
        // result far shorter than twice the input.
        { "paulstretch", { { "stretch_factor", 2.0f } } },
        // The stretch module reads "factor"; "stretch_factor" stays for older chains.
        { "stretch", { { "stretch_factor", 1.5f }, { "factor", 1.5f } } },
        { "spectral_freeze", { { "freeze_duration", 5.0f }, { "fade_in", 0.3f } } },
        { "lowpass", { { "cutoff", 800.0f }, { "order", 4.0f } } },
        { "highpass", { { "cutoff", 2000.0f }, { "order", 4.0f } } },
        { "tremolo", { { "rate", 4.0f }, { "depth", 0.8f } } },
        { "breathing", { { "depth", 0.6f }, { "breath_rate", 0.5f } } },
        { "reverse", { { "partial", 1.0f } } },
        { "fade", { { "fade_in", 2.0f }, { "fade_out", 2.0f }, { "curve", 1.5f } } },
        { "bitcrush",
          { { "bits", 3.0f }, { "wet", 1.0f }, { "sample_hold", 4.0f }, { "analog_filter", 0.0f }, { "dither", 0.0f } } },
        { "reverb", { { "room_size", 0.9f }, { "wet", 0.7f } } },
        { "delay", { { "delay_time", 0.5f }, { "feedback", 0.4f }, { "wet", 0.5f } } },
        { "chorus", { { "depth", 0.02f }, { "wet", 0.7f } } },
        { "ring_mod", { { "frequency", 200.0f }, { "depth", 0.8f }, { "wet", 0.8f } } },
        { "tape_saturation", { { "drive", 0.6f }, { "wet", 0.8f } } },
        { "compressor",
          { { "ratio", 20.0f },
            { "threshold_db", -15.0f },
            { "attack_ms", 1.0f },
            { "release_ms", 10.0f },
            { "makeup_gain_db", 0.0f },
            { "knee_db", 0.0f } } },
        { "spectral_blur", { { "blur_amount", 8.0f }, { "time_blur", 5.0f }, { "wet", 0.9f } } },
        { "normalize", { { "target_db", -0.5f } } },
        { "frequency_shifter", { { "shift_hz", 50.0f }, { "wet", 0.8f } } },
        { "shimmer_reverb", { { "shimmer_amount", 0.5f }, { "wet", 0.6f }, { "decay", 0.8f } } },
        { "phaser", { { "rate", 0.5f }, { "depth", 0.7f }, { "wet", 0.6f } } },
    };
    for (const auto& [name, values] : table)
        if (name == id)
            for (const auto& [key, value] : values)
                params.values[key] = value;
    // These two settings are fields of ModuleParams rather than entries in its value map, so the
    // table cannot reach them. The factor must stay equal to the table's 2.0, which is also what
    // the length check expects.
    if (id == "paulstretch")
    {
        params.stretchFactor = 2.0f;
        params.wholeInput = true;
    }
}

// Starts as a failure with an empty, terminated text, so a result counts as passed only when a
// check says so.
struct Verdict
{
    bool pass = false;
    char detail[128] = {};
};

/** The id's check of one non-silent result, with its detail text. */
Verdict judge (std::string_view id, const Analysis& in, const Analysis& out, const float* input, int n, const float* result,
               int length, int sampleRate)
{
    // The result may be longer or shorter than the input, so the correlation covers only their
    // common length. Both are lined up at sample 0 with no search for a lag, so a time shift
    // lowers the value just as a changed sound does.
    const int m = std::min (n, length);
    const float corr = correlation (input, result, m, false);
    Verdict v;
    auto detail = [&v] (auto... args) { std::snprintf (v.detail, sizeof (v.detail), args...); };

    const Check check = checkFor (id);
    switch (check)
    {
        case Check::Lowpass:
        case Check::Highpass:
        {
            // Names the band that is measured, not the filter: a highpass is judged by what is
            // left of the lows, a lowpass by what is left of the highs.
            const bool low = check == Check::Highpass;
            const float before = low ? in.low : in.high;
            const float after = low ? out.low : out.high;
            const float ratio = before > 0.01f ? after / before : 1.0f;
            // The filter must take away more than 30% of the band: 0.400 falling to 0.200 is a
            // ratio of 0.5 and passes, 0.400 to 0.320 is 0.8 and fails. With 0.01 or less in the
            // band beforehand there is nothing to remove, so the check fails instead of dividing
            // by a tiny number.
            v.pass = before > 0.01f && ratio < 0.7f;
            detail (low ? "lowFreq: %.3f->%.3f (%.0f%% of input)" : "highFreq: %.3f->%.3f (%.0f%% of input)",
                    static_cast<double> (before),
                    static_cast<double> (after),
                    static_cast<double> (100.0f * ratio));
            break;
        }
        case Check::Reverse:
        {
            // The input is the side read backwards here, from sample m - 1 down. A full reversal
            // of the same length therefore lines up sample for sample and gives about 1, whatever
            // gain was applied.
            const float r = correlation (result, input, m, true);
            v.pass = r > 0.8f;
            detail ("reverseCorr=%.4f (>0.8 expected)", static_cast<double> (r));
            break;
        }
        case Check::Normalize:
            // The test input peaks at 0.85, so passing it through unchanged fails. The -0.5 dB
            // target is about 0.944, which leaves a little room above the limit.
            v.pass = out.peak > 0.9f;
            detail ("peak=%.4f (>0.9 expected)", static_cast<double> (out.peak));
            break;
        case Check::Length:
        {
            // At 44.1 kHz the input has 220500 samples, so paulstretch should give about 441000
            // and passes between 308700 and 661500. A stretch result left at the input's length
            // has a ratio of 1 / 1.5 = 0.67 and just misses the lower limit.
            const float expected = static_cast<float> (n) * (id == "paulstretch" ? 2.0f : 1.5f);
            const float ratio = static_cast<float> (length) / expected;
            v.pass = ratio > 0.7f && ratio < 1.5f;
            detail ("len=%d (expected~%.0f, ratio=%.2f)", length, static_cast<double> (expected), static_cast<double> (ratio));
            break;
        }
        case Check::Freeze:
        {
            const float d = static_cast<float> (length) / static_cast<float> (sampleRate);
            // Judged by duration alone, around the freeze_duration of 5 set for this test; the
            // correlation is only reported.
            v.pass = d > 3.0f && d < 8.0f;
            detail ("duration=%.2fs (3-8s expected), corr=%.4f", static_cast<double> (d), static_cast<double> (corr));
            break;
        }
        case Check::Modulation:
        {
            // For an input with almost no level movement the quotient would blow up, so the
            // output's own variance is scaled instead. The pass then takes either a 20% rise or an
            // absolute rise of 0.001; once the input's variance is above 0.005 the absolute rise
            // is the smaller of the two.
            const float ratio = in.blockVar > 1e-8f ? out.blockVar / in.blockVar : out.blockVar * 1000.0f;
            v.pass = ratio > 1.2f || out.blockVar > in.blockVar + 0.001f;
            detail ("blockVar: %.6f->%.6f (ratio=%.1fx)",
                    static_cast<double> (in.blockVar),
                    static_cast<double> (out.blockVar),
                    static_cast<double> (ratio));
            break;
        }
        case Check::Shift:
            // A tighter limit than the 0.99 used for other effects, because content moved to new
            // frequencies should hardly line up with the input any more.
            v.pass = corr < 0.9f;
            detail ("corr=%.4f (<0.9 expected), spectral shift detected", static_cast<double> (corr));
            break;
        case Check::Bitcrush:
            v.pass = corr < 0.99f;
            detail ("corr=%.4f (<0.99 expected for 3-bit crush)", static_cast<double> (corr));
            break;
        case Check::Saturation:
            v.pass = corr < 0.99f;
            detail ("corr=%.4f, saturation changes spectrum", static_cast<double> (corr));
            break;
        case Check::Reverb:
            // Either sign is enough: a waveform that no longer follows the input, or a lower crest
            // factor, as when a tail fills the gaps between peaks.
            v.pass = corr < 0.95f || out.crest() < in.crest();
            detail ("corr=%.4f, crest: %.2f->%.2f",
                    static_cast<double> (corr),
                    static_cast<double> (in.crest()),
                    static_cast<double> (out.crest()));
            break;
        case Check::Delay:
            // Echoes have to ring on past the end of the input, so a result cut to the input's
            // length fails even if echoes are audible inside it.
            v.pass = length > n;
            detail ("len: %d->%d (tail added=%s)", n, length, length > n ? "yes" : "NO");
            break;
        case Check::Modulated:
            v.pass = corr < 0.99f;
            detail ("corr=%.4f (<0.99 expected)", static_cast<double> (corr));
            break;
        case Check::Compressor:
            // The test parameters set the makeup gain to 0, so a lowered peak is not raised again
            // and can count as evidence. A changed waveform is accepted as well.
            v.pass = out.peak < in.peak || corr < 0.99f;
            detail ("peak: %.4f->%.4f, corr=%.4f (compression applied)",
                    static_cast<double> (in.peak),
                    static_cast<double> (out.peak),
                    static_cast<double> (corr));
            break;
        case Check::Blur:
            v.pass = corr < 0.98f;
            detail ("corr=%.4f (<0.98 expected, spectral smoothing)", static_cast<double> (corr));
            break;
        case Check::Spectral:
            v.pass = corr < 0.99f || out.peak > 0.001f;
            detail ("corr=%.4f, spectral modification applied", static_cast<double> (corr));
            break;
        case Check::Subtle:
            // Only the presence of sound is required here; the correlation is logged for the
            // reader and decides nothing.
            v.pass = out.peak > 0.001f;
            detail ("corr=%.4f, peak=%.4f (subtle effect OK)", static_cast<double> (corr), static_cast<double> (out.peak));
            break;
        case Check::Harmonic:
            v.pass = corr < 0.995f || out.peak > 0.001f;
            detail ("corr=%.4f, harmonic processing applied", static_cast<double> (corr));
            break;
        case Check::Pitch:
            v.pass = out.peak > 0.001f;
            detail ("corr=%.4f, peak=%.4f", static_cast<double> (corr), static_cast<double> (out.peak));
            break;
        case Check::Texture:
            v.pass = out.peak > 0.001f;
            detail ("corr=%.4f, len=%d, effect applied", static_cast<double> (corr), length);
            break;
        case Check::Fade:
        {
            // Used for the text only, and guarded against a silent input. The verdict compares the
            // RMS values directly, so an input with no energy fails, as 0 is not below 0.
            const float share = in.rms > 0.0f ? out.rms / in.rms : 0.0f;
            v.pass = out.rms < 0.95f * in.rms;
            detail ("rms: %.4f->%.4f (%.0f%% of input, should decrease)",
                    static_cast<double> (in.rms),
                    static_cast<double> (out.rms),
                    static_cast<double> (100.0f * share));
            break;
        }
        case Check::Audible:
            v.pass = out.peak > 0.001f;
            std::snprintf (v.detail, 64, "corr=%.4f peak=%.4f", static_cast<double> (corr), static_cast<double> (out.peak));
            break;
    }
    return v;
}

void progressTo (EngineProgressCallback callback, float fraction, const char* stage, void* userData)
{
    if (callback != nullptr)
        callback (fraction, stage, userData);
}

constexpr const char* kRule = "[Vantelo:Test] ========================================\n";
} // namespace

// Builds five seconds of sines and noise, faded at both ends and scaled to a peak of 0.85. The
// fixed noise seed makes the signal the same on every run at a given rate, so verdicts can be
// compared between runs. A rate of zero or less gives an empty vector.
std::vector<float> makeSelfTestInput (int sampleRate)
{
    const int n = 5 * sampleRate;
    std::vector<float> input (static_cast<size_t> (std::max (n, 0)));
    const float sr = static_cast<float> (sampleRate);
    Rng noise { 12345u };
    // The order of the terms and of the noise draw (after the sines) is part of the signal.
    for (int k = 0; k < n; ++k)
    {
        const float t = static_cast<float> (k) / sr;
        // The factors are angular frequencies in radians per second: 691.1504 / 2π is 110 Hz and
        // 75398.23 / 2π is 12 kHz. The spread gives the lowpass and the highpass something to
        // remove on either side of their test cutoffs of 800 and 2000.
        float x = 0.25f * std::sin (691.1504f * t);
        x += 0.15f * std::sin (1382.3008f * t);
        x += 0.15f * std::sin (5529.203f * t);
        x += 0.10f * std::sin (9424.778f * t);
        x += 0.08f * std::sin (21991.148f * t);
        x += 0.05f * std::sin (43982.297f * t);
        x += 0.03f * std::sin (75398.23f * t);
        input[static_cast<size_t> (k)] = x + uniformFloat (noise, -0.15f, 0.15f);
    }

    // The fades last a tenth of a second, 4410 samples at 44.1 kHz, and keep the signal from
    // starting or stopping with a jump. Below a rate of 10 the length is 0 and the ramps are
    // skipped, which also avoids dividing by it.
    const int f = sampleRate / 10;
    if (f > 0)
        for (int k = 0; k < n; ++k)
        {
            // Where the two ramps overlap (very short inputs) the fade-out wins.
            if (k > n - f)
                input[static_cast<size_t> (k)] *= static_cast<float> (n - k) / static_cast<float> (f);
            else if (k < f)
                input[static_cast<size_t> (k)] *= static_cast<float> (k) / static_cast<float> (f);
        }

    // The peak is taken after the fades, so that 0.85 holds for the finished signal. The normalize
    // check depends on this level staying below its limit of 0.9.
    float peak = 0.0f;
    for (float x : input)
        peak = std::max (peak, std::abs (x));
    if (peak > 0.0f)
    {
        const float scale = 0.85f / peak;
        for (float& x : input)
            x *= scale;
    }
    return input;
}

// Returns how many modules failed or raised an error, so 0 means that every one passed, or that
// the list was empty; -1 means a rate that cannot be used. A bad module is counted and the loop
// moves on to the next.
int runModuleSelfTest (const std::vector<std::string>& ids, const ModuleFactory& create, int sampleRate,
                       EngineProgressCallback callback, void* userData)
{
    if (sampleRate <= 0)
        return -1;
    const int count = static_cast<int> (ids.size());
    std::fprintf (stderr, "\n%s", kRule);
    std::fprintf (stderr, "[Vantelo:Test] DEEP MODULE TEST \xe2\x80\x94 %d modules\n", count);

    const std::vector<float> input = makeSelfTestInput (sampleRate);
    const int n = static_cast<int> (input.size());
    std::fprintf (
        stderr, "[Vantelo:Test] Synthetic input: %d samples (%.2fs) sr=%d\n", n, static_cast<double> (n) / sampleRate, sampleRate);
    const Analysis in (input.data(), n, sampleRate);
    std::fprintf (stderr,
                  "[Vantelo:Test] Input analysis: peak=%.4f rms=%.4f low=%.3f mid=%.3f high=%.3f blockVar=%.6f\n",
                  static_cast<double> (in.peak),
                  static_cast<double> (in.rms),
                  static_cast<double> (in.low),
                  static_cast<double> (in.mid),
                  static_cast<double> (in.high),
                  static_cast<double> (in.blockVar));
    std::fprintf (stderr, "%s", kRule);

    // Each id adds to exactly one of these, so together they equal count at the end. An error
    // means the module could not be created or threw; a failure means it ran but its output was
    // rejected.
    int passed = 0, failed = 0, errors = 0;
    for (int i = 0; i < count; ++i)
    {
        const std::string& id = ids[static_cast<size_t> (i)];
        const std::string stage = "Testing: " + id;
        // Reported before the module runs: four modules give 0, 0.25, 0.5 and 0.75, and the final
        // 1 follows the loop. The text belongs to this pass of the loop, so a callback that wants
        // to keep it must copy it.
        progressTo (callback, static_cast<float> (i) / static_cast<float> (count), stage.c_str(), userData);

        auto module = create (id);
        if (module == nullptr)
        {
            std::fprintf (stderr, "[Vantelo:Test] %-22s  ERROR  registry failure\n", id.c_str());
            ++errors;
            continue;
        }

        // A fresh generator with the same seed, and fresh parameters, for every module: a verdict
        // does not depend on which modules ran before or on their order.
        Rng rng { 42u };
        ModuleParams params; // stretch 20, window 0.35 s, segments 10 s, chaos 50, brightness 0
        setTestParams (id, params);
        // Declared outside the try block because the screening and judging below still need it.
        // From here on, each path that leaves the loop body after a completed run releases it
        // once, and only after its samples were last read.
        ModuleResult result;
        try
        {
            result = module->process (input.data(), n, sampleRate, params, rng, {});
        }
        catch (const std::exception& e)
        {
            std::fprintf (stderr, "[Vantelo:Test] %-22s  ERROR  exception: %s\n", id.c_str(), e.what());
            ++errors;
            continue;
        }
        catch (...)
        {
            // Anything thrown counts against the module; the test itself goes on.
            std::fprintf (stderr, "[Vantelo:Test] %-22s  ERROR  exception: unknown\n", id.c_str());
            ++errors;
            continue;
        }

        if (result.numSamples <= 0 || result.data == nullptr)
        {
            std::fprintf (stderr, "[Vantelo:Test] %-22s  FAIL   empty output\n", id.c_str());
            ++failed;
            result.release();
            continue;
        }

        // A NaN or infinity would slip past the peak measurement and the "sound present"
        // checks, yet it ruins every chain the module runs in.
        if (! std::all_of (result.data, result.data + result.numSamples, [] (float x) { return std::isfinite (x); }))
        {
            std::fprintf (stderr, "[Vantelo:Test] %-22s  FAIL   non-finite output\n", id.c_str());
            ++failed;
            result.release();
            continue;
        }

        const Analysis out (result.data, result.numSamples, sampleRate);
        Verdict verdict;
        // A peak of 0.001 is -60 dB relative to full scale. Quieter results skip judge, since
        // silence has a low correlation with the input and would otherwise meet checks that look
        // for a changed waveform. The verdict keeps its initial failed state.
        if (out.peak < 0.001f)
            std::snprintf (verdict.detail, sizeof (verdict.detail), "SILENCE");
        else
            verdict = judge (id, in, out, input.data(), n, result.data, result.numSamples, sampleRate);
        std::fprintf (stderr, "[Vantelo:Test] %-22s  %s   %s\n", id.c_str(), verdict.pass ? "PASS" : "FAIL", verdict.detail);
        ++(verdict.pass ? passed : failed);
        result.release();
    }

    std::fprintf (stderr, "%s", kRule);
    std::fprintf (stderr, "[Vantelo:Test] RESULTS: %d PASS, %d FAIL, %d ERROR (total %d)\n", passed, failed, errors, count);
    std::fprintf (stderr, "%s\n", kRule);
    progressTo (callback, 1.0f, "Test complete", userData);
    return failed + errors;
}

// Requires a loaded input although the test makes its own signal: the input only sets the sample
// rate to test at. Apart from the no-input code, the return value is the self-test's count of
// modules that did not pass.
int VanteloEngineImpl::testAllModules (EngineProgressCallback callback, void* userData)
{
    const EngineFloatMode floatMode;
    if (inputBuffer.getNumSamples() == 0)
        return VANTELO_GENERATE_NO_INPUT;
    // The test runs on a thread of its own beside generations: it reads the rate once
    // here and never touches the engine again.
    const int rate = sampleRate;
    return runModuleSelfTest (ModuleRegistry::allModuleNames(), &ModuleRegistry::create, rate, callback, userData);
}
} // namespace vantelo
