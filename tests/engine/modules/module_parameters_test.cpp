// Every module reads its parameters through its own declaration: an unset one is drawn
// from the declared range, in the module's order of reading, and that order is part of
// each seed's sound. One table holds every module's order; the ranges come from the
// declarations alone.

#include "engine/support/module_test_support.h"

#include "core/module_registry.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace vantelo;
using namespace moduletest;

namespace
{
struct DrawOrderCase
{
    const char* id;
    Values stored; // set before the run: values that would make the module draw more
    std::vector<const char*> order; // the unset parameters, in the order they are drawn
    // Modules that go on to draw choices of their own (slices, noise, phases) are checked
    // up to the last parameter.
    bool drawsAfterwards = false;
    std::set<std::string> setByRunner = {}; // declared for an editor, never read by the module
    bool wholeInput = false; // the Paulstretch source choice, which draws first, is skipped
};

const std::vector<DrawOrderCase>& drawOrderCases()
{
    // clang-format off
    static const std::vector<DrawOrderCase> cases {
        { "paulstretch", {}, { "phase_seed" }, true, { "stretch_factor", "window_size_sec" }, true },
        { "reverse", {}, { "partial" }, true },
        { "fade", {}, { "fade_in", "fade_out", "curve" } },
        { "normalize", {}, { "target_db" } },
        // The low-pass's fixed "order" still takes its two draws; the high-pass never reads it.
        { "lowpass", {}, { "cutoff", "resonance", "order", "lfo_enabled", "lfo_rate", "lfo_depth", "lfo_shape" } },
        { "highpass", {}, { "cutoff", "resonance", "lfo_enabled", "lfo_rate", "lfo_depth", "lfo_shape" } },
        { "eq_parametric", {}, { "low_gain_db", "low_freq", "mid1_gain_db", "mid1_freq", "mid1_q", "mid2_gain_db",
                                 "mid2_freq", "mid2_q", "high_gain_db", "high_freq" } },
        { "reverb", {}, { "room_size", "damping", "wet", "wet_lfo_enabled", "wet_lfo_rate", "wet_lfo_depth",
                          "wet_lfo_shape" } },
        { "shimmer_reverb", {}, { "decay", "shimmer_amount", "damping", "wet", "pre_delay_ms", "modulation_rate",
                                  "modulation_depth" } },
        { "delay", {}, { "delay_time", "feedback", "wet", "feedback_lfo_enabled", "feedback_lfo_rate",
                         "feedback_lfo_depth", "feedback_lfo_shape" } },
        { "chorus", {}, { "rate", "depth", "voices", "wet" } },
        { "stereo_width", {}, { "haas_delay_ms", "haas_amount", "movement", "movement_rate" } },
        { "phaser", {}, { "rate", "depth", "stages", "feedback", "wet", "center_freq" } },
        { "frequency_shifter", {}, { "shift_hz", "wet", "feedback" } },
        { "tremolo", {}, { "rate", "depth", "shape" } },
        { "harmonic_tremolo", {}, { "rate", "depth", "crossover_freq", "phase_offset", "waveform", "low_depth",
                                    "high_depth" } },
        { "polyrhythm_tremolo", {}, { "preset_index", "base_rate", "depth", "drift" } },
        { "breathing", {}, { "breath_rate", "depth", "asymmetry", "drift", "warmth", "humanize" }, true },
        { "micro_drift", {}, { "detune_cents", "tremolo_depth", "stereo_shift_ms", "intensity" }, true },
        { "ring_mod", {}, { "frequency", "depth", "wet", "waveform", "lfo_enabled", "lfo_rate", "lfo_depth" } },
        { "spectral_blur", {}, { "blur_amount", "time_blur", "wet" } },
        // A short freeze keeps the run quick.
        { "spectral_freeze", { { "freeze_duration", 2.0f } },
          { "freeze_position", "magnitude_drift", "capture_width", "spectral_tilt", "spectral_smoothing",
            "phase_smoothing", "spectral_floor", "drift_speed", "organic", "breathe_depth", "phase_seed" } },
        { "spectral_gate", {}, { "threshold_db", "attack_ms", "release_ms", "frequency_smoothing", "wet", "knee_db",
                                 "inverse" } },
        { "spectral_morph", {}, { "capture_pos_a", "capture_pos_b", "morph_curve", "window_size", "smoothness",
                                  "wet" } },
        { "spectral_crosssynth", {}, { "carrier_position", "modulator_position", "carrier_duration",
                                       "modulator_duration", "blend", "spectral_smoothing", "morph_speed",
                                       "morph_depth", "wet" } },
        // Wow, flutter and hiss stored as off: they would draw too.
        { "tape_saturation", { { "wow_depth", 0.0f }, { "flutter_depth", 0.0f }, { "hiss_amount", 0.0f } },
          { "drive", "warmth", "tape_speed", "wet" } },
        // Dither stored as off: its noise would draw too.
        { "bitcrush", { { "dither", 0.0f } }, { "bits", "sample_hold", "wet", "analog_filter" } },
        { "compressor", {}, { "threshold_db", "ratio", "attack_ms", "release_ms", "makeup_gain_db", "knee_db" } },
        { "stutter", {}, { "slice_ms", "probability", "repeats", "reverse_prob", "decay", "mode" }, true },
        { "glitch", {}, { "stutter_rate", "stutter_length_ms", "stutter_repeats", "micro_silence_rate",
                          "micro_silence_ms", "reverse_rate", "reverse_length_ms", "wet" }, true },
        { "temporal_evolution", {}, { "filter_depth", "amplitude_depth", "filter_period_sec",
                                      "amplitude_period_sec" } },
        { "chord_layer", {}, { "chord_index", "voice_gain", "detune_cents" }, true },
        { "resonator", {}, { "preset_index", "root_index", "octave", "resonance", "mix", "brightness" } },
        { "formant", {}, { "vowel_index", "intensity", "formant_shift", "wet", "max_formant_freq" } },
        { "stretch", {}, { "factor" } },
        { "pitch", {}, { "semitones" } },
        { "pitch_drift", {}, { "drift_amount", "drift_rate", "drift_shape", "complexity" } },
        { "harmonic_shift", {}, { "scale_index", "octave_shift", "interval_index" } },
    };
    // clang-format on
    return cases;
}
} // namespace

TEST (ModuleParameters, UnsetParametersAreDrawnInReadOrderFromTheirDeclaredRanges)
{
    std::set<std::string> covered;
    const auto input = sine (8000, 8000, 220.0, 0.3f);
    for (const auto& c : drawOrderCases())
    {
        covered.insert (c.id);
        auto module = ModuleRegistry::create (c.id);
        ASSERT_NE (module, nullptr) << c.id;
        const auto specs = module->parameters();

        // Every declared parameter is read, stored beforehand, or set by the chain runner.
        std::set<std::string> accounted (c.setByRunner);
        for (const auto& [name, value] : c.stored)
            accounted.insert (name);
        accounted.insert (c.order.begin(), c.order.end());
        for (const auto& spec : specs)
            EXPECT_TRUE (accounted.count (std::string (spec.id))) << c.id << "." << spec.id << " is declared but never read";

        for (int chaos : { 10, 50, 90 })
        {
            auto params = paramsWith (c.stored, chaos);
            params.wholeInput = c.wholeInput;
            Rng rng (17), twin (17);
            runModule (*module, input, 8000, params, rng);

            // Replaying the parameter rule over the declared ranges, in the listed order,
            // with the same generator must give every stored value and leave the generator
            // where the module left it.
            ModuleParams fresh;
            fresh.chaos = chaos;
            for (const char* name : c.order)
            {
                const auto* spec = findParameter (specs, name);
                ASSERT_NE (spec, nullptr) << c.id << " draws the undeclared " << name;
                ASSERT_TRUE (params.values.count (name)) << c.id << " never drew " << name;
                EXPECT_EQ (params.values.at (name), getParamValue (name, fresh, spec->drawn.min, spec->drawn.max, twin))
                    << c.id << "." << name << " at chaos " << chaos;
            }
            if (! c.drawsAfterwards)
            {
                EXPECT_EQ (rng(), twin()) << c.id << " drew something else, or in another order, at chaos " << chaos;
            }
            EXPECT_EQ (params.values.size(), c.stored.size() + c.order.size()) << c.id << " stored a name the table lacks";
        }
    }
    for (const auto& id : ModuleRegistry::allModuleNames())
        EXPECT_TRUE (covered.count (id)) << id << " has no row";
}

TEST (ModuleParameters, DeclarationsHoldTogether)
{
    for (const auto& id : ModuleRegistry::allModuleNames())
    {
        const auto specs = moduleParameters (id);
        EXPECT_FALSE (specs.empty()) << id;
        std::set<std::string_view> ids;
        for (const auto& p : specs)
        {
            const std::string what = id + "." + std::string (p.id);
            EXPECT_TRUE (ids.insert (p.id).second) << what << " is declared twice";
            EXPECT_LE (p.range.min, p.range.max) << what;
            // An unset value lands where an editor could have put it.
            EXPECT_TRUE (p.range.contains (p.drawn)) << what << " draws outside its editor range";
            if (! p.shown())
                continue;
            EXPECT_TRUE (p.defaultValue >= p.range.min && p.defaultValue <= p.range.max) << what;
            EXPECT_GT (p.step, 0.0f) << what;
            if (! p.options.empty())
            {
                EXPECT_LE (p.options.size(), 16u) << what << ": the dropdown has sixteen slots";
                EXPECT_EQ (p.range, (ParamRange { 0.0f, static_cast<float> (p.options.size() - 1) })) << what;
            }
            if (p.ownRandomRange)
            {
                EXPECT_LE (p.random.min, p.random.max) << what;
            }
        }
    }
    EXPECT_TRUE (moduleParameters ("no_such_module").empty());
}
