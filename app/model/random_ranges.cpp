// The narrower parameter ranges that seeded random chains draw from and whose midpoints
// a hand-added module starts at. A parameter not named here uses its whole catalog range.

#include "model/catalog_tables.h"

namespace vantelo
{
// Each row leads from a module id through a parameter id to a pair, the low end first and the high
// end second, in the parameter's stored units before any display scaling. The midpoint of the
// lowpass cutoff, for example, is (120 + 3500) / 2 = 1810. The ids must match the catalog's
// spelling, since a row under another name is not found and its parameter falls back to the whole
// range.
const catalog::RangeTable& catalog::randomRangeOverrides()
{
    // drawParameter snaps a draw to the step grid counted from the parameter's minimum and then
    // clamps it to the parameter's limits, not to the ends given here. With a minimum of 20 and a
    // step of 50, a draw at 3500 gives 69.6 steps, rounds to 70 and lands on 3520. A pair with
    // equal ends, such as "inverse", counts as empty: the value keeps its default, whatever number
    // the pair holds, and no generator step is taken. Widening such a pair adds two steps and
    // shifts the later draws of a seed.
    static const RangeTable table {
        { "paulstretch", { { "stretch_factor", { 20.0f, 80.0f } },
                           { "window_size_sec", { 0.15f, 1.2f } },
                           { "phase_seed", { 0.0f, 999999.0f } } } },
        { "spectral_freeze", { { "freeze_position", { 0.1f, 0.85f } },
                               { "magnitude_drift", { 0.05f, 0.15f } },
                               { "capture_width", { 3.0f, 8.0f } },
                               { "spectral_smoothing", { 0.01f, 0.06f } },
                               { "phase_smoothing", { 0.15f, 0.4f } },
                               { "spectral_floor", { 0.0f, 0.015f } },
                               { "spectral_tilt", { 0.03f, 0.2f } },
                               { "drift_speed", { 0.2f, 0.6f } },
                               { "organic", { 0.3f, 0.7f } },
                               { "breathe_depth", { 0.4f, 0.8f } },
                               { "phase_seed", { 0.0f, 999999.0f } } } },
        { "lowpass", { { "cutoff", { 120.0f, 3500.0f } } } },
        { "highpass", { { "cutoff", { 50.0f, 350.0f } } } },
        { "reverb", { { "room_size", { 0.55f, 0.95f } }, { "wet", { 0.4f, 0.75f } }, { "damping", { 0.2f, 0.7f } } } },
        { "shimmer_reverb",
          { { "shimmer_amount", { 0.2f, 0.45f } }, { "decay", { 0.78f, 0.93f } }, { "wet", { 0.5f, 0.75f } } } },
        { "delay", { { "delay_time", { 0.3f, 2.0f } }, { "feedback", { 0.25f, 0.6f } }, { "wet", { 0.3f, 0.6f } } } },
        { "stereo_width", { { "haas_delay_ms", { 8.0f, 30.0f } }, { "haas_amount", { 0.15f, 0.5f } } } },
        { "chorus", { { "rate", { 0.03f, 0.18f } }, { "wet", { 0.3f, 0.7f } } } },
        { "phaser", { { "rate", { 0.02f, 0.15f } }, { "feedback", { 0.1f, 0.5f } } } },
        { "spectral_blur", { { "blur_amount", { 1.0f, 6.0f } }, { "wet", { 0.35f, 0.85f } } } },
        { "spectral_morph",
          { { "morph_curve", { 0.7f, 1.3f } }, { "smoothness", { 0.7f, 0.9f } }, { "wet", { 0.35f, 0.6f } } } },
        { "spectral_gate", { { "threshold_db", { -55.0f, -30.0f } },
                             { "knee_db", { 4.0f, 10.0f } },
                             { "inverse", { 0.0f, 0.0f } },
                             { "wet", { 0.5f, 0.85f } } } },
        { "spectral_crosssynth", { { "blend", { 0.35f, 0.6f } },
                                   { "spectral_smoothing", { 0.01f, 0.06f } },
                                   { "morph_speed", { 0.5f, 1.5f } },
                                   { "morph_depth", { 0.4f, 0.7f } },
                                   { "wet", { 0.45f, 0.7f } } } },
        { "tremolo", { { "rate", { 0.03f, 0.15f } }, { "depth", { 0.15f, 0.35f } } } },
        { "harmonic_tremolo", { { "rate", { 0.05f, 0.15f } }, { "depth", { 0.2f, 0.4f } } } },
        { "polyrhythm_tremolo",
          { { "base_rate", { 0.03f, 0.12f } }, { "depth", { 0.2f, 0.4f } }, { "preset_index", { 0.0f, 11.0f } } } },
        { "breathing", { { "breath_rate", { 0.06f, 0.2f } }, { "depth", { 0.25f, 0.5f } } } },
        { "micro_drift", { { "detune_cents", { 1.5f, 3.0f } },
                           { "tremolo_depth", { 0.005f, 0.012f } },
                           { "intensity", { 0.6f, 0.85f } } } },
        { "temporal_evolution", { { "filter_period_sec", { 80.0f, 280.0f } }, { "amplitude_period_sec", { 40.0f, 110.0f } } } },
        { "ring_mod", { { "frequency", { 30.0f, 150.0f } }, { "depth", { 0.2f, 0.4f } }, { "wet", { 0.2f, 0.35f } } } },
        { "pitch", { { "semitones", { -12.0f, 12.0f } } } },
        { "pitch_drift", { { "drift_amount", { 8.0f, 18.0f } }, { "drift_rate", { 0.03f, 0.1f } } } },
        { "frequency_shifter",
          { { "shift_hz", { -8.0f, 8.0f } }, { "wet", { 0.3f, 0.6f } }, { "feedback", { 0.0f, 0.3f } } } },
        { "chord_layer", { { "voice_gain", { 0.25f, 0.5f } }, { "detune_cents", { 5.0f, 15.0f } } } },
        { "resonator", { { "resonance", { 0.75f, 0.88f } }, { "mix", { 0.2f, 0.5f } } } },
        { "formant", { { "intensity", { 0.3f, 0.5f } }, { "wet", { 0.3f, 0.5f } } } },
        { "tape_saturation", { { "drive", { 0.2f, 0.45f } },
                               { "warmth", { 0.4f, 0.7f } },
                               { "wow_depth", { 0.0005f, 0.003f } },
                               { "flutter_depth", { 0.0001f, 0.0008f } },
                               { "hiss_amount", { 0.0f, 0.01f } },
                               { "wet", { 0.7f, 0.9f } } } },
        { "bitcrush", { { "bits", { 6.0f, 14.0f } }, { "sample_hold", { 1.0f, 24.0f } }, { "wet", { 0.15f, 0.6f } } } },
        { "stutter", { { "probability", { 0.1f, 0.25f } },
                       { "repeats", { 2.0f, 4.0f } },
                       { "reverse_prob", { 0.0f, 0.15f } },
                       { "decay", { 0.1f, 0.35f } } } },
        { "glitch", { { "stutter_rate", { 0.3f, 1.2f } },
                      { "stutter_repeats", { 2.0f, 4.0f } },
                      { "micro_silence_rate", { 0.2f, 0.6f } },
                      { "micro_silence_ms", { 5.0f, 20.0f } },
                      { "reverse_rate", { 0.1f, 0.25f } },
                      { "wet", { 0.3f, 0.5f } } } },
        { "compressor", { { "threshold_db", { -24.0f, -12.0f } },
                          { "ratio", { 2.0f, 4.0f } },
                          { "attack_ms", { 15.0f, 50.0f } },
                          { "release_ms", { 100.0f, 300.0f } } } },
    };
    // The table is static and const, so the reference, and pointers to its entries, stay valid
    // until the program ends.
    return table;
}

// Looks up the module first and the parameter within its row second. Null is a normal answer and
// means that no narrower range is given: "eq_parametric" has no row at all, while "highpass" has
// one that names only "cutoff".
const std::pair<float, float>* catalog::findRandomRange (const std::string& moduleId, const std::string& paramId)
{
    // Bound by reference on purpose: with a copy, the pointer returned below would dangle as soon
    // as the function ends.
    const auto& table = randomRangeOverrides();
    const auto row = table.find (moduleId);
    // This check must come before row->second is read, because the end iterator refers to no row.
    if (row == table.end())
        return nullptr;
    // The search stays inside this module's row, since parameter names repeat between modules with
    // different ranges: "wet" is 0.4 to 0.75 for "reverb" but 0.2 to 0.35 for "ring_mod".
    const auto entry = row->second.find (paramId);
    // Points at the pair inside the table, so the caller reads it in place and must not free it.
    return entry != row->second.end() ? &entry->second : nullptr;
}
} // namespace vantelo
