// The built-in style, factory-preset and brightness tables. Every range map is filled
// entry by entry in the order written here, which fixes the order the chain runner
// draws in.

#include "generation/style_tables.h"

#include <initializer_list>

namespace vantelo
{
namespace
{
/** One parameter's range; a single value fixes the parameter. */
struct Entry
{
    // A fixed parameter is a range whose ends meet: { "order", 2 } becomes 2..2. The tables write
    // plain int and double literals, which list initialisation accepts for float because they are
    // constants that fit; a runtime int or double in the same place is a narrowing conversion and
    // needs a cast.
    Entry (const char* n, float value) : name (n), min (value), max (value) {}
    // Nothing checks or swaps the ends, so an entry must be written low to high; a reversed pair
    // would go into the map as it stands.
    Entry (const char* n, float lo, float hi) : name (n), min (lo), max (hi) {}

    const char* name;
    float min;
    float max;
};

// One module's row in a table. It is meant to live only inside a call to rangesOf: params refers
// to an array that the language keeps until the end of the calling expression, so a stored copy
// would be left pointing at nothing. rangesOf copies the names and numbers into the map before it
// returns.
struct ModuleEntries
{
    const char* module;
    std::initializer_list<Entry> params;
};

/** Builds a range map by inserting each module's parameters one at a time, in order. */
ParamRangeMap rangesOf (std::initializer_list<ModuleEntries> modules)
{
    ParamRangeMap map;
    for (const auto& m : modules)
    {
        // Creates the module's entry on first sight. A module named twice in one table would
        // gather its parameters in one place, and one with an empty list would still get an entry.
        auto& params = map[m.module];
        // Plain assignment, so a parameter written twice in a module keeps the later range.
        for (const auto& e : m.params)
            params[e.name] = ParamRange { e.min, e.max };
    }
    return map;
}

// Names the parameter that the intensity control drives and its values at 0 and 100.
// planDreamscape maps the control linearly between them and writes the result as a fixed range
// over the style's own entry, before a preset is applied. For the spectral style, 1..10 on
// blur_amount gives 5.5 at intensity 50, in place of the 2..4 in its table. A style that does not
// call this keeps what EngineStyleData starts with.
void setIntensity (EngineStyleData& s, const char* module, const char* param, float lo, float hi)
{
    s.intensityModule = module;
    s.intensityParam = param;
    s.intensityMin = lo;
    s.intensityMax = hi;
}

// One built-in style: its id and the function that fills in its data. The maps are not built until
// a style is asked for: getStyleData compares ids and calls the one fill it needs, so a lookup
// pays for a single style and the static array holds just pointers.
struct StyleDef
{
    // Matched exactly, case included. A preset refers to its style by this id, so renaming one
    // means renaming it in kPresets too; otherwise the preset would get the fallback chain of
    // getStyleData.
    const char* id;
    // A lambda without captures converts to this pointer; one that captures does not compile here.
    // It receives freshly initialised data and sets only what differs. The random style sets its
    // flag alone, and planDreamscape then draws the chain with buildRandomChain.
    void (*fill) (EngineStyleData&);
};

// Table order is the order of the engine's style list.
const StyleDef kStyles[] = {
    { "random", [] (EngineStyleData& s) { s.isRandom = true; } },
    { "lumineux",
      [] (EngineStyleData& s) {
          // The entries below already hold each parameter the brightness bands would supply to
          // these modules, and the bands only fill gaps. For this style brightness therefore acts
          // through the cutoff alone.
          s.moduleChain = { "paulstretch", "lowpass", "chord_layer", "resonator", "shimmer_reverb", "stereo_width" };
          // A cutoff pair is the start of a calculation, not the final range. applyDreamscapeRules
          // takes its geometric centre, here sqrt (3000 x 6000), about 4243 Hz. With brightness
          // and chaos 0 and no raised floor the range becomes about 4243..4667 Hz, since the top
          // is kept at least 1.1 times the bottom. Chaos 100 spreads it by 20 percent each way, to
          // about 3394..5091 Hz.
          s.paramRanges = rangesOf ({
              { "paulstretch", { { "stretch_factor", 15, 50 } } },
              { "lowpass", { { "cutoff", 3000, 6000 }, { "resonance", 0.5, 0.7 }, { "order", 2 }, { "lfo_enabled", 0 } } },
              { "chord_layer", { { "chord_index", 13, 15 }, { "voice_gain", 0.5, 0.7 } } },
              { "resonator", { { "preset_index", 10, 11 }, { "octave", 2, 3 }, { "resonance", 0.7, 0.9 }, { "mix", 0.3, 0.5 } } },
              { "shimmer_reverb",
                { { "decay", 0.92, 0.96 },
                  { "shimmer_amount", 0.5, 0.7 },
                  { "damping", 0.4, 0.6 },
                  { "wet", 0.6, 0.8 },
                  { "pre_delay_ms", 50, 100 } } },
              { "stereo_width", { { "width", 1.8, 2.5 }, { "haas_delay_ms", 25, 40 }, { "movement", 0.3, 0.5 } } },
          });
      } },
    { "sombre",
      [] (EngineStyleData& s) {
          s.moduleChain = { "paulstretch", "lowpass", "spectral_blur", "reverb", "breathing" };
          // The cutoff top of 800 Hz is below the 2000 Hz limit in applyDreamscapeRules, which
          // makes this a dark chain: a dark input does not raise its cutoff floor. The centre is
          // sqrt (60 x 800), about 219 Hz. Brightness -100 divides it by 3 to about 73 Hz, still
          // above the 60 Hz base floor.
          s.paramRanges = rangesOf ({
              { "paulstretch", { { "stretch_factor", 15, 80 } } },
              { "lowpass", { { "cutoff", 60, 800 }, { "resonance", 0.1, 0.4 } } },
              { "spectral_blur", { { "blur_amount", 2, 4 }, { "time_blur", 1.5, 2.2 }, { "wet", 0.4, 0.6 } } },
              { "reverb", { { "room_size", 0.7, 0.9 }, { "damping", 0.5, 0.7 }, { "wet", 0.4, 0.6 } } },
              { "breathing", { { "depth", 0.15, 0.25 }, { "warmth", 0, 0.05 }, { "breath_rate", 0.03, 0.08 } } },
          });
      } },
    { "chaud",
      [] (EngineStyleData& s) {
          s.moduleChain = { "paulstretch", "lowpass", "tape_saturation", "formant", "breathing", "reverb" };
          // A cutoff top of exactly 2000 Hz still counts as dark, because the test is "at or
          // below". Raising it even slightly would let a dark input lift the floor to as much as
          // 2500 Hz, above this whole range.
          s.paramRanges = rangesOf ({
              { "paulstretch", { { "stretch_factor", 20, 40 } } },
              { "lowpass", { { "cutoff", 800, 2000 }, { "resonance", 0.1, 0.25 }, { "order", 2 } } },
              { "tape_saturation",
                { { "drive", 0.5, 0.75 }, { "warmth", 0.6, 0.85 }, { "wow_depth", 0.001, 0.003 }, { "wet", 0.7, 0.9 } } },
              { "formant", { { "vowel_index", 3, 4 }, { "intensity", 0.35, 0.55 }, { "brightness", 0.3, 0.5 } } },
              { "breathing",
                { { "breath_rate", 0.03, 0.06 },
                  { "depth", 0.2, 0.35 },
                  { "asymmetry", 0.4, 0.5 },
                  { "drift", 0.15, 0.3 },
                  { "humanize", 0.3, 0.5 },
                  { "warmth", 0.2, 0.4 } } },
              { "reverb", { { "room_size", 0.6, 0.85 }, { "damping", 0.5, 0.7 }, { "wet", 0.5, 0.7 } } },
          });
      } },
    { "spatial",
      [] (EngineStyleData& s) {
          s.moduleChain = { "paulstretch", "temporal_evolution", "lowpass", "delay", "reverb", "stereo_width" };
          // Flags are written as fixed ranges like other parameters: feedback_lfo_enabled becomes
          // 1..1, lfo_enabled and wet_lfo_enabled 0..0. The 1500 Hz cutoff top makes this a dark
          // chain; its centre is about 671 Hz.
          s.paramRanges = rangesOf ({
              { "paulstretch", { { "stretch_factor", 25, 60 } } },
              { "temporal_evolution",
                { { "evolution_speed", 0.003, 0.008 },
                  { "brightness_depth", 0.15, 0.3 },
                  { "filter_depth", 0.2, 0.4 },
                  { "amplitude_depth", 0.1, 0.25 } } },
              { "lowpass", { { "cutoff", 300, 1500 }, { "resonance", 0.05, 0.15 }, { "order", 2 }, { "lfo_enabled", 0 } } },
              { "delay",
                { { "delay_time", 1.5, 2.5 },
                  { "feedback", 0.6, 0.75 },
                  { "wet", 0.3, 0.45 },
                  { "feedback_lfo_enabled", 1 },
                  { "feedback_lfo_rate", 0.02, 0.08 },
                  { "feedback_lfo_depth", 0.15, 0.3 } } },
              { "reverb", { { "room_size", 0.85, 0.95 }, { "damping", 0.4, 0.6 }, { "wet", 0.55, 0.75 }, { "wet_lfo_enabled", 0 } } },
              { "stereo_width",
                { { "width", 1.8, 2.5 }, { "haas_delay_ms", 25, 40 }, { "movement", 0.3, 0.5 }, { "movement_rate", 0.15, 0.3 } } },
          });
      } },
    { "vintage",
      [] (EngineStyleData& s) {
          s.moduleChain = { "paulstretch", "tape_saturation", "lowpass", "bitcrush", "chorus", "reverb" };
          // The low-pass has no resonance entry, a gap that brightness -50 and below fills with
          // 0.3..0.6. The 4000 Hz top keeps the chain out of the dark group, so a dark input
          // counts: a centroid of 2000 Hz asks for a floor of 3000 Hz, gets the 2500 Hz cap, and
          // at brightness 0 moves the cutoff centre from about 2191 to 2500 Hz.
          s.paramRanges = rangesOf ({
              { "paulstretch", { { "stretch_factor", 12, 20 } } },
              { "tape_saturation",
                { { "drive", 0.3, 0.45 },
                  { "warmth", 0.6, 0.75 },
                  { "tape_speed", 2 },
                  { "wow_depth", 0.002, 0.004 },
                  { "flutter_depth", 0.0005, 0.001 },
                  { "hiss_amount", 0.02, 0.03 },
                  { "wet", 0.8, 0.9 } } },
              { "lowpass", { { "cutoff", 1200, 4000 }, { "order", 2 }, { "lfo_enabled", 0 } } },
              { "bitcrush", { { "bits", 12, 14 }, { "wet", 0.3, 0.45 } } },
              { "chorus", { { "rate", 0.08, 0.15 }, { "depth", 0.01, 0.025 }, { "wet", 0.2, 0.35 } } },
              { "reverb", { { "room_size", 0.5, 0.7 }, { "damping", 0.6, 0.8 }, { "wet", 0.4, 0.55 }, { "wet_lfo_enabled", 0 } } },
          });
      } },
    { "choral",
      [] (EngineStyleData& s) {
          s.moduleChain = { "paulstretch", "lowpass", "formant", "reverb", "stereo_width", "breathing" };
          // A range may run below zero: formant_shift goes from -20 to 20 and is copied as
          // written. A cutoff needs positive ends, because its centre is the square root of their
          // product; here sqrt (1500 x 4000), about 2449 Hz.
          s.paramRanges = rangesOf ({
              { "paulstretch", { { "stretch_factor", 20, 35 } } },
              { "lowpass", { { "cutoff", 1500, 4000 }, { "resonance", 0.02, 0.05 }, { "order", 4 } } },
              { "formant",
                { { "intensity", 0.4, 0.6 },
                  { "wet", 0.5, 0.7 },
                  { "formant_shift", -20, 20 },
                  { "vowel_index", 0 },
                  { "brightness", 0.6, 0.8 },
                  { "max_formant_freq", 2500, 3500 } } },
              { "reverb", { { "room_size", 0.6, 0.85 }, { "wet", 0.4, 0.6 }, { "damping", 0.4, 0.6 } } },
              { "stereo_width", { { "width", 1.2, 2 }, { "high_width", 0.6, 1 } } },
              { "breathing", { { "depth", 0.2, 0.4 }, { "breath_rate", 0.08, 0.15 }, { "warmth", 0, 0.03 } } },
          });
      } },
    { "minimal",
      [] (EngineStyleData& s) {
          s.moduleChain = { "paulstretch", "lowpass", "reverb", "breathing", "compressor" };
          // The cutoff pair is the same 2000..5000 that addLowpass and the fallback in
          // getStyleData use, so with equal controls and input the three give the same range: a
          // centre of about 3162 Hz, and about 3162..3479 Hz at chaos 0 and brightness 0.
          s.paramRanges = rangesOf ({
              { "paulstretch", { { "stretch_factor", 10, 20 } } },
              { "lowpass", { { "cutoff", 2000, 5000 }, { "resonance", 0, 0.05 }, { "order", 2 }, { "lfo_enabled", 0 } } },
              { "reverb", { { "room_size", 0.6, 0.85 }, { "damping", 0.3, 0.5 }, { "wet", 0.4, 0.6 }, { "wet_lfo_enabled", 0 } } },
              { "breathing",
                { { "breath_rate", 0.04, 0.08 },
                  { "depth", 0.2, 0.35 },
                  { "asymmetry", 0.4, 0.5 },
                  { "drift", 0.1, 0.25 },
                  { "humanize", 0.2, 0.4 },
                  { "warmth", 0, 0.1 } } },
              { "compressor", { { "ratio", 2, 4 }, { "threshold_db", -20, -10 } } },
          });
      } },
    { "aquatique",
      [] (EngineStyleData& s) {
          s.moduleChain = { "paulstretch", "lowpass", "phaser", "chorus", "delay", "reverb" };
          // The table leaves two gaps for the brightness bands: the low-pass has no resonance and
          // the reverb no damping. Brightness -50 and below supplies 0.3..0.6 and 0.6..0.9; 50 and
          // above supplies damping 0.2..0.5 and leaves resonance open. The 2000 Hz cutoff top just
          // counts as dark.
          s.paramRanges = rangesOf ({
              { "paulstretch", { { "stretch_factor", 20, 40 } } },
              { "lowpass", { { "cutoff", 800, 2000 } } },
              { "phaser", { { "rate", 0.05, 0.2 }, { "depth", 0.5, 0.8 } } },
              { "chorus", { { "rate", 0.1, 0.3 }, { "depth", 0.008, 0.02 } } },
              { "delay", { { "delay_time", 0.3, 0.8 }, { "feedback", 0.4, 0.6 } } },
              { "reverb", { { "room_size", 0.7, 0.9 } } },
          });
      } },
    { "spectral",
      [] (EngineStyleData& s) {
          // The source is spectral_freeze, so a positive duration replaces the freeze_duration
          // entry: 5 minutes fixes it at 300 s. The 2..5 in the table stands only when the
          // requested duration is not positive.
          s.moduleChain = { "spectral_freeze", "lowpass", "spectral_blur", "shimmer_reverb", "stereo_width" };
          // The low end is 1, not 0, so intensity 0 still leaves some blur_amount. The knob value
          // replaces the 2..4 below at each setting.
          setIntensity (s, "spectral_blur", "blur_amount", 1, 10);
          // The input's upper edge can outweigh the table. At brightness 50 the centre is 2049 x
          // sqrt (3), about 3550 Hz, but for an input that is not dark and has its edge at 10060
          // Hz the floor is 60 + 10000 x 0.5 = 5060 Hz. The floor wins, and chaos 0 gives
          // 5060..5566 Hz.
          s.paramRanges = rangesOf ({
              { "spectral_freeze",
                { { "freeze_duration", 2, 5 },
                  { "spectral_smoothing", 0.01, 0.06 },
                  { "spectral_tilt", 0.4, 0.7 },
                  { "phase_smoothing", 0 },
                  { "spectral_floor", 0.02, 0.08 },
                  { "drift_speed", 0.2, 0.5 },
                  { "organic", 0.3, 0.6 },
                  { "breathe_depth", 0.3, 0.6 } } },
              { "lowpass", { { "cutoff", 1200, 3500 }, { "resonance", 0, 0.05 }, { "order", 2 }, { "lfo_enabled", 0 } } },
              { "spectral_blur", { { "blur_amount", 2, 4 }, { "wet", 0.5, 0.8 } } },
              { "shimmer_reverb", { { "shimmer_amount", 0.15, 0.3 }, { "damping", 0.5, 0.7 } } },
          });
      } },
    { "evolutif",
      [] (EngineStyleData& s) {
          // reverb and stereo_width are in the chain without an entry in the table. The brightness
          // bands give reverb its room_size and damping at -50 and below or at 50 and above, and
          // the sound_mutation preset brings its own reverb row; no band supplies stereo_width.
          s.moduleChain = { "paulstretch",        "lowpass",   "spectral_morph", "harmonic_shift", "bitcrush",
                            "temporal_evolution", "breathing", "delay",          "reverb",         "stereo_width" };
          // breathing leaves out warmth, which brightness -50 and below supplies as 0.05..0.2. The
          // same band also lists breath_rate and depth, but those are given here and so keep the
          // style's values.
          s.paramRanges = rangesOf ({
              { "paulstretch", { { "stretch_factor", 30, 70 } } },
              { "lowpass", { { "cutoff", 2000, 5000 }, { "resonance", 0.05, 0.15 }, { "order", 2 } } },
              { "spectral_morph", { { "morph_curve", 0.8, 1.5 }, { "smoothness", 0.5, 0.8 }, { "wet", 0.4, 0.7 } } },
              { "harmonic_shift", { { "scale_index", 0, 13 }, { "octave_shift", -1, 1 }, { "interval_index", 0, 4 } } },
              { "bitcrush", { { "bits", 10, 14 }, { "sample_hold", 1, 2 }, { "wet", 0.15, 0.35 }, { "analog_filter", 0.3, 0.6 } } },
              { "temporal_evolution", { { "evolution_speed", 0.02, 0.08 }, { "filter_depth", 0.4, 0.7 } } },
              { "breathing", { { "breath_rate", 0.03, 0.1 }, { "depth", 0.3, 0.5 } } },
              { "delay", { { "delay_time", 0.5, 1.5 }, { "feedback", 0.4, 0.6 } } },
          });
      } },
    { "resonant",
      [] (EngineStyleData& s) {
          s.moduleChain = { "paulstretch", "lowpass", "harmonic_shift", "resonator", "chord_layer", "reverb" };
          // The cutoff centre is exactly sqrt (2000 x 4500) = 3000 Hz, which makes the rescaling
          // easy to check. At brightness 0 and with no raised floor, chaos 0 gives 3000..3300 Hz.
          // Chaos 10 gives a bottom of 2940 and a top of 3234, still set by the 1.1 rule, as 1.02
          // x 3000 is only 3060. Chaos 100 gives 2400..3600 Hz.
          s.paramRanges = rangesOf ({
              { "paulstretch", { { "stretch_factor", 15, 30 } } },
              { "lowpass", { { "cutoff", 2000, 4500 }, { "resonance", 0.1, 0.3 }, { "order", 2 } } },
              { "harmonic_shift", { { "scale_index", 0, 5 }, { "octave_shift", -1, 1 } } },
              { "resonator", { { "preset_index", 5, 10 }, { "resonance", 0.7, 0.9 }, { "mix", 0.4, 0.6 } } },
              { "chord_layer", { { "chord_index", 0, 5 }, { "voice_gain", 0.5, 0.7 } } },
              { "reverb", { { "room_size", 0.6, 0.85 }, { "damping", 0.4, 0.65 }, { "wet", 0.4, 0.6 } } },
          });
      } },
    { "retro",
      [] (EngineStyleData& s) {
          s.moduleChain = { "spectral_freeze", "tape_saturation", "lowpass",        "spectral_blur",
                            "chorus",          "delay",           "shimmer_reverb", "stereo_width" };
          // Intensity 50 gives 0.375, inside the table's 0.2..0.4 for shimmer_amount, while 100
          // gives 0.7, well above it. The table's range does not limit the knob.
          setIntensity (s, "shimmer_reverb", "shimmer_amount", 0.05, 0.7);
          // freeze_duration 300..480 holds only when no positive duration is asked for; 6 minutes
          // would fix it at 360 s.
          s.paramRanges = rangesOf ({
              { "spectral_freeze",
                { { "freeze_duration", 300, 480 },
                  { "freeze_position", 0.2, 0.6 },
                  { "capture_width", 3, 6 },
                  { "spectral_smoothing", 0.01, 0.06 },
                  { "spectral_tilt", 0.08, 0.2 },
                  { "magnitude_drift", 0.4, 0.6 },
                  { "spectral_floor", 0, 0.02 },
                  { "drift_speed", 0.3, 0.5 },
                  { "organic", 0.4, 0.6 },
                  { "breathe_depth", 0.4, 0.7 },
                  { "phase_smoothing", 0 } } },
              { "tape_saturation",
                { { "drive", 0.15, 0.28 },
                  { "warmth", 0.5, 0.7 },
                  { "wow_depth", 0.001, 0.0025 },
                  { "flutter_depth", 0.0003, 0.0006 },
                  { "hiss_amount", 0.003, 0.008 },
                  { "wet", 0.5, 0.7 } } },
              { "lowpass", { { "cutoff", 1200, 3500 }, { "resonance", 0, 0.08 }, { "order", 2 }, { "lfo_enabled", 0 } } },
              { "spectral_blur", { { "blur_amount", 0.8, 1.5 }, { "time_blur", 0.4, 0.8 }, { "wet", 0.25, 0.4 } } },
              { "chorus", { { "rate", 0.12, 0.28 }, { "depth", 0.2, 0.38 }, { "voices", 4, 5 }, { "wet", 0.35, 0.5 } } },
              { "delay",
                { { "delay_time", 0.35, 0.55 },
                  { "feedback", 0.38, 0.52 },
                  { "wet", 0.28, 0.42 },
                  { "feedback_lfo_enabled", 1 },
                  { "feedback_lfo_rate", 0.03, 0.08 },
                  { "feedback_lfo_depth", 0.12, 0.22 } } },
              { "shimmer_reverb",
                { { "decay", 0.7, 0.85 },
                  { "shimmer_amount", 0.2, 0.4 },
                  { "damping", 0.4, 0.55 },
                  { "wet", 0.45, 0.6 },
                  { "pre_delay_ms", 30, 55 },
                  { "modulation_rate", 0.04, 0.09 },
                  { "modulation_depth", 0.1, 0.18 } } },
              { "stereo_width", { { "width", 1.4, 1.8 }, { "movement", 0.12, 0.24 }, { "movement_rate", 0.03, 0.08 } } },
          });
      } },
    { "brumeux",
      [] (EngineStyleData& s) {
          // Style chains are used as written, with two space modules here. The rule that adds a
          // reverb belongs to random chains; the one module a style chain can gain is a low-pass,
          // and only when it has neither filter.
          s.moduleChain = { "paulstretch", "spectral_blur", "lowpass", "reverb", "shimmer_reverb", "stereo_width" };
          // lfo_enabled is fixed at 1 here, and the dense_fog preset relies on it: that preset
          // replaces lfo_rate and lfo_depth without repeating the flag.
          s.paramRanges = rangesOf ({
              { "paulstretch", { { "stretch_factor", 40, 80 }, { "window_size_sec", 0.4, 0.7 } } },
              { "spectral_blur", { { "blur_amount", 3, 4.5 }, { "time_blur", 2, 4 }, { "wet", 0.5, 0.7 } } },
              { "lowpass",
                { { "cutoff", 800, 2000 },
                  { "resonance", 0.2, 0.5 },
                  { "order", 2 },
                  { "lfo_enabled", 1 },
                  { "lfo_rate", 0.015, 0.04 },
                  { "lfo_depth", 0.2, 0.35 } } },
              { "reverb", { { "room_size", 0.85, 0.95 }, { "damping", 0.5, 0.65 }, { "wet", 0.5, 0.7 }, { "wet_lfo_enabled", 0 } } },
              { "shimmer_reverb",
                { { "shimmer_amount", 0.25, 0.4 },
                  { "decay", 0.7, 0.85 },
                  { "damping", 0.5, 0.65 },
                  { "wet", 0.5, 0.65 },
                  { "modulation_rate", 0.03, 0.08 },
                  { "modulation_depth", 0.05, 0.12 } } },
              { "stereo_width", { { "width", 1.5, 2 }, { "movement", 0.15, 0.3 }, { "movement_rate", 0.02, 0.06 } } },
          });
      } },
    { "pulsant",
      [] (EngineStyleData& s) {
          // harmonic_tremolo and polyrhythm_tremolo stand side by side, a pair that the conflict
          // table of the random chains keeps apart. That table is consulted for random picks only,
          // so chains written here may combine such modules.
          s.moduleChain = { "paulstretch", "lowpass", "harmonic_tremolo", "polyrhythm_tremolo", "shimmer_reverb", "stereo_width" };
          // The 6000 Hz cutoff top leaves the dark-input floor active, but that floor is capped at
          // 2500 Hz. At brightness 0 and chaos 0 it cannot reach the centre of about 4243 Hz, so
          // it changes nothing there.
          s.paramRanges = rangesOf ({
              { "paulstretch", { { "stretch_factor", 20, 45 } } },
              { "lowpass", { { "cutoff", 3000, 6000 }, { "resonance", 0, 0.1 }, { "order", 2 } } },
              { "harmonic_tremolo", { { "rate", 0.08, 0.25 }, { "depth", 0.35, 0.55 } } },
              { "polyrhythm_tremolo", { { "preset_index", 0, 3 }, { "base_rate", 0.1, 0.3 }, { "depth", 0.2, 0.4 } } },
              { "shimmer_reverb",
                { { "decay", 0.75, 0.9 },
                  { "shimmer_amount", 0.25, 0.45 },
                  { "damping", 0.35, 0.5 },
                  { "wet", 0.45, 0.65 },
                  { "modulation_rate", 0.02, 0.06 } } },
              { "stereo_width", { { "width", 1.6, 2.2 }, { "movement", 0.15, 0.3 }, { "movement_rate", 0.02, 0.06 } } },
          });
      } },
    { "alien",
      [] (EngineStyleData& s) {
          s.moduleChain = { "paulstretch", "lowpass", "spectral_morph", "frequency_shifter",
                            "ring_mod",    "glitch",  "delay",          "reverb" };
          // The reverb has no damping entry, so brightness decides it: 0.6..0.9 at -50 and below,
          // 0.2..0.5 at 50 and above. Its room_size is set here, and the bands leave that alone.
          s.paramRanges = rangesOf ({
              { "paulstretch", { { "stretch_factor", 25, 50 } } },
              { "lowpass", { { "cutoff", 1500, 4000 }, { "resonance", 0.1, 0.25 }, { "order", 2 } } },
              { "spectral_morph", { { "morph_curve", 1.2, 2 }, { "wet", 0.5, 0.7 } } },
              { "frequency_shifter",
                { { "shift_hz", 20, 80 }, { "wet", 0.4, 0.6 }, { "lfo_enabled", 1 }, { "lfo_rate", 0.03, 0.1 }, { "lfo_depth", 15, 40 } } },
              { "ring_mod",
                { { "frequency", 120, 300 },
                  { "depth", 0.4, 0.6 },
                  { "wet", 0.15, 0.3 },
                  { "waveform", 0, 2 },
                  { "lfo_enabled", 1 },
                  { "lfo_rate", 0.02, 0.08 },
                  { "lfo_depth", 0.15, 0.3 } } },
              { "glitch",
                { { "stutter_rate", 0.35, 0.65 },
                  { "stutter_length_ms", 30, 100 },
                  { "stutter_repeats", 2, 4 },
                  { "micro_silence_rate", 0.2, 0.5 },
                  { "micro_silence_ms", 10, 40 },
                  { "reverse_rate", 0.1, 0.3 },
                  { "reverse_length_ms", 80, 200 },
                  { "wet", 0.2, 0.35 } } },
              { "delay",
                { { "delay_time", 0.4, 1 },
                  { "feedback", 0.5, 0.7 },
                  { "feedback_lfo_enabled", 1 },
                  { "feedback_lfo_rate", 0.04, 0.1 } } },
              { "reverb", { { "room_size", 0.6, 0.85 }, { "wet", 0.4, 0.6 }, { "wet_lfo_rate", 0.03, 0.08 } } },
          });
      } },
    { "nuage",
      [] (EngineStyleData& s) {
          s.moduleChain = { "paulstretch", "lowpass", "spectral_blur", "delay", "shimmer_reverb", "stereo_width" };
          // The dark-chain test looks at the 3000 Hz top, not at the centre of about 1897 Hz, so a
          // dark input still raises the floor. A centroid of 1400 Hz gives 1.5 x 1400 = 2100 Hz,
          // and at brightness 0 and chaos 0 the range becomes 2100..2310 Hz.
          s.paramRanges = rangesOf ({
              { "paulstretch", { { "stretch_factor", 20, 50 }, { "window_size_sec", 0.4, 0.8 } } },
              { "lowpass", { { "cutoff", 1200, 3000 }, { "resonance", 0.3, 0.6 } } },
              { "spectral_blur", { { "blur_amount", 1, 2.5 }, { "time_blur", 0.5, 1.5 }, { "wet", 0.3, 0.5 } } },
              { "delay", { { "delay_time", 0.2, 0.5 }, { "feedback", 0.3, 0.5 }, { "wet", 0.2, 0.35 } } },
              { "shimmer_reverb",
                { { "shimmer_amount", 0.4, 0.6 }, { "pre_delay_ms", 30, 60 }, { "decay", 0.75, 0.9 }, { "wet", 0.5, 0.7 } } },
              { "stereo_width", { { "width", 1.5, 2.5 }, { "movement", 0.2, 0.4 } } },
          });
      } },
    { "organique",
      [] (EngineStyleData& s) {
          // reverb has no row below, and breathing has no warmth. Brightness -50 and below fills
          // both, with reverb room_size 0.7..0.95 and damping 0.6..0.9; 50 and above fills the
          // reverb only.
          s.moduleChain = { "paulstretch", "lowpass", "temporal_evolution", "tape_saturation", "breathing", "reverb" };
          s.paramRanges = rangesOf ({
              { "paulstretch", { { "stretch_factor", 15, 40 }, { "window_size_sec", 0.3, 0.6 } } },
              { "lowpass", { { "cutoff", 1500, 3500 }, { "resonance", 0.05, 0.15 }, { "order", 2 } } },
              { "temporal_evolution",
                { { "filter_period_sec", 120, 240 }, { "amplitude_period_sec", 60, 120 }, { "filter_depth", 0.3, 0.5 } } },
              { "tape_saturation", { { "drive", 0.2, 0.4 }, { "warmth", 0.5, 0.7 } } },
              { "breathing", { { "breath_rate", 0.03, 0.08 }, { "depth", 0.2, 0.4 }, { "humanize", 0.3, 0.5 } } },
          });
      } },
    { "drone_profond",
      [] (EngineStyleData& s) {
          s.moduleChain = { "paulstretch", "lowpass", "tape_saturation", "breathing", "reverb", "stereo_width" };
          // The cutoff centre is exactly sqrt (300 x 1200) = 600 Hz: 600..660 Hz at chaos 0 and
          // 480..720 Hz at chaos 100, both at brightness 0. The chain counts as dark, so a dark
          // input leaves these figures alone. stereo_width has no row and no brightness band to
          // fill it.
          s.paramRanges = rangesOf ({
              { "paulstretch", { { "stretch_factor", 40, 80 }, { "phase_locking", 1 }, { "phase_lock_threshold", 0.15, 0.25 } } },
              { "lowpass", { { "cutoff", 300, 1200 }, { "resonance", 0.3, 0.6 }, { "lfo_rate", 0.02, 0.08 } } },
              { "tape_saturation", { { "drive", 0.3, 0.5 }, { "warmth", 0.6, 0.8 }, { "hiss_amount", 0, 0.005 } } },
              { "breathing", { { "breath_rate", 0.02, 0.06 }, { "depth", 0.3, 0.5 } } },
              { "reverb", { { "room_size", 0.8, 0.95 }, { "damping", 0.4, 0.6 } } },
          });
      } },
    { "cristallin",
      [] (EngineStyleData& s) {
          // The high-pass counts as this chain's filter, so applyDreamscapeRules adds no low-pass.
          // Removing it here would bring one in right after paulstretch.
          s.moduleChain = { "paulstretch", "highpass", "harmonic_shift", "shimmer_reverb", "delay", "stereo_width" };
          // The high-pass centre is sqrt (60 x 400), about 155 Hz, kept within 10..4000 Hz. Unlike
          // a low-pass it has no minimum width: chaos 0 makes both ends equal, and chaos 100 gives
          // about 124..186 Hz. The floor taken from the input's tone does not apply to it;
          // brightness 100 triples the centre to about 465 Hz.
          s.paramRanges = rangesOf ({
              { "paulstretch", { { "stretch_factor", 15, 35 }, { "window_size_sec", 0.2, 0.5 } } },
              { "highpass", { { "cutoff", 60, 400 }, { "resonance", 0, 0.1 }, { "order", 2 } } },
              { "harmonic_shift", { { "octave_shift", 1, 2 } } },
              { "shimmer_reverb", { { "shimmer_amount", 0.5, 0.7 }, { "pre_delay_ms", 40, 70 }, { "modulation_rate", 0.1, 0.25 } } },
              { "delay", { { "delay_time", 0.3, 0.6 }, { "feedback", 0.4, 0.6 } } },
          });
      } },
    { "chimera",
      [] (EngineStyleData& s) {
          s.moduleChain = { "spectral_freeze", "spectral_crosssynth", "spectral_morph",
                            "lowpass",         "shimmer_reverb",      "stereo_width" };
          // With the ends 0 and 1 the control reads as a percentage: intensity 55 fixes
          // morph_depth at 0.55, in place of the 0.45..0.65 below.
          setIntensity (s, "spectral_crosssynth", "morph_depth", 0, 1);
          // spectral_smoothing appears under two modules without a clash, because parameter names
          // are keys within their own module's map. Changing one row leaves the other as it is.
          s.paramRanges = rangesOf ({
              { "spectral_freeze",
                { { "freeze_duration", 180, 480 },
                  { "freeze_position", 0.1, 0.5 },
                  { "capture_width", 2, 6 },
                  { "spectral_smoothing", 0.01, 0.06 },
                  { "spectral_tilt", 0.15, 0.3 },
                  { "magnitude_drift", 0.4, 0.6 },
                  { "drift_speed", 0.5, 0.8 },
                  { "organic", 0.6, 0.9 },
                  { "breathe_depth", 0.2, 0.4 },
                  { "spectral_floor", 0.03, 0.1 },
                  { "phase_smoothing", 0 } } },
              { "spectral_crosssynth",
                { { "carrier_position", 0.1, 0.3 },
                  { "modulator_position", 0.6, 0.9 },
                  { "blend", 0.5, 0.7 },
                  { "morph_speed", 1.3, 2 },
                  { "morph_depth", 0.45, 0.65 },
                  { "spectral_smoothing", 0.01, 0.06 },
                  { "wet", 0.55, 0.75 } } },
              { "spectral_morph", { { "morph_curve", 1, 2 }, { "smoothness", 0.5, 0.7 }, { "wet", 0.5, 0.7 } } },
              { "lowpass", { { "cutoff", 2500, 6000 }, { "resonance", 0.1, 0.25 }, { "order", 2 } } },
              { "shimmer_reverb",
                { { "decay", 0.7, 0.85 }, { "shimmer_amount", 0.15, 0.3 }, { "damping", 0.5, 0.7 }, { "wet", 0.4, 0.6 } } },
              { "stereo_width", { { "width", 1.6, 2.3 }, { "movement", 0.3, 0.5 } } },
          });
      } },
    { "sacred",
      [] (EngineStyleData& s) {
          // The chain has neither filter, so applyDreamscapeRules puts a low-pass between
          // spectral_freeze and resonator, with 2000..5000 Hz as the cutoff to rescale. That
          // happens after the brightness bands are applied, so their low-pass resonance does not
          // reach it and it keeps the default 0..0.1.
          s.moduleChain = { "spectral_freeze", "resonator", "formant", "spectral_blur", "reverb", "breathing", "stereo_width" };
          // Intensity 20 gives 1 + 9 x 0.2 = 2.8, already above the 1..2.5 in the table, which the
          // knob value replaces.
          setIntensity (s, "spectral_blur", "blur_amount", 1, 10);
          // The 600 s top of freeze_duration equals the cap that applyDreamscapeRules puts on a
          // freeze set from the duration: 12 minutes asks for 720 s and gets 600 s.
          s.paramRanges = rangesOf ({
              { "spectral_freeze",
                { { "freeze_duration", 240, 600 },
                  { "freeze_position", 0.15, 0.6 },
                  { "capture_width", 6, 18 },
                  { "spectral_smoothing", 0.01, 0.06 },
                  { "spectral_tilt", 0.3, 0.5 },
                  { "magnitude_drift", 0.3, 0.5 },
                  { "drift_speed", 0.08, 0.15 },
                  { "organic", 0.2, 0.4 },
                  { "breathe_depth", 0.7, 0.95 },
                  { "spectral_floor", 0.04, 0.1 },
                  { "phase_smoothing", 0 } } },
              { "resonator",
                { { "preset_index", 10, 11 },
                  { "octave", 2, 3 },
                  { "resonance", 0.85, 0.95 },
                  { "mix", 0.4, 0.6 },
                  { "brightness", 0.5, 0.8 } } },
              { "formant",
                { { "vowel_index", 0, 4 },
                  { "intensity", 0.7, 0.9 },
                  { "wet", 0.7, 0.85 },
                  { "brightness", 0.6, 0.8 },
                  { "formant_shift", -30, 30 },
                  { "max_formant_freq", 2500, 3500 } } },
              { "spectral_blur", { { "blur_amount", 1, 2.5 }, { "time_blur", 0.5, 1.5 }, { "wet", 0.3, 0.5 } } },
              { "reverb", { { "room_size", 0.88, 0.96 }, { "damping", 0.4, 0.6 }, { "wet", 0.5, 0.65 } } },
              { "breathing",
                { { "breath_rate", 0.02, 0.04 }, { "depth", 0.35, 0.55 }, { "humanize", 0.4, 0.6 }, { "warmth", 0.2, 0.4 } } },
              { "stereo_width", { { "width", 1.3, 1.8 }, { "movement", 0.1, 0.2 } } },
          });
      } },
};

// One factory preset: a style and the ranges laid over it. planDreamscape writes them after the
// style's table and the intensity value, one parameter at a time, so a preset's entry wins over
// both and what it leaves out stays as it was. The freeze length, the brightness gaps and the
// cutoff rescaling come later and still apply.
struct PresetDef
{
    const char* id;
    const char* style; ///< the style the preset builds on
    // Builds a new map at each call, so changing the result does not touch the table. Like
    // StyleDef::fill, it takes only lambdas without captures.
    ParamRangeMap (*overrides)();
};

// Table order is the order of the engine's factory preset list.
const PresetDef kPresets[] = {
    { "dreamy_voice",
      "choral",
      [] {
          // Replaces the cutoff and keeps the resonance and order of choral. The centre falls from
          // about 2449 to about 1960 Hz, yet the 3200 Hz top keeps the chain out of the dark
          // group: a dark input with its centroid at 1500 Hz raises the floor to 2250 Hz.
          return rangesOf ({
              { "lowpass", { { "cutoff", 1200, 3200 } } },
          });
      } },
    { "deep_space", "spatial", [] { return ParamRangeMap {}; } },
    { "tape_memories",
      "vintage",
      [] {
          // A wider pair does not give a wider result. The rescaling keeps only the centre, here
          // about 2912 Hz against 2191 Hz for vintage, and takes the width from chaos. To shift a
          // preset's filter, change the product of the two ends.
          return rangesOf ({
              { "lowpass", { { "cutoff", 1600, 5300 } } },
          });
      } },
    { "cathedral",
      "lumineux",
      [] {
          // Lowers the centre from about 4243 to about 3041 Hz; at chaos 0 and brightness 0 that
          // is about 3041..3345 Hz.
          return rangesOf ({
              { "lowpass", { { "cutoff", 2150, 4300 } } },
          });
      } },
    { "abyss",
      "sombre",
      [] {
          // The centre, sqrt (120 x 1600) or about 438 Hz, is twice that of sombre. The 1600 Hz
          // top keeps the chain dark; a top above 2000 Hz would let dark inputs raise the floor.
          return rangesOf ({
              { "lowpass", { { "cutoff", 120, 1600 } } },
          });
      } },
    { "pure_silence",
      "minimal",
      [] {
          // Overrides may add parameters as well as replace them: window_size_sec, attack_ms and
          // release_ms have no entry in minimal and are created when planDreamscape assigns them.
          // The low-pass keeps the style's resonance, order and lfo_enabled.
          return rangesOf ({
              { "paulstretch", { { "stretch_factor", 40, 60 }, { "window_size_sec", 0.6, 1 } } },
              { "lowpass", { { "cutoff", 2500, 6200 } } },
              { "reverb", { { "room_size", 0.8, 0.95 }, { "damping", 0.4, 0.6 }, { "wet", 0.65, 0.8 } } },
              { "breathing",
                { { "breath_rate", 0.025, 0.045 },
                  { "depth", 0.25, 0.4 },
                  { "asymmetry", 0.35, 0.45 },
                  { "drift", 0.15, 0.3 },
                  { "humanize", 0.25, 0.45 },
                  { "warmth", 0, 0.05 } } },
              { "compressor",
                { { "ratio", 1.5, 2 }, { "threshold_db", -12, -6 }, { "attack_ms", 80, 150 }, { "release_ms", 300, 500 } } },
          });
      } },
    { "warm_embrace",
      "chaud",
      [] {
          // vowel_index narrows from the 3..4 of chaud to a fixed 4. breathing names neither drift
          // nor humanize, so those keep 0.15..0.3 and 0.3..0.5 from the style.
          return rangesOf ({
              { "paulstretch", { { "stretch_factor", 30, 45 }, { "window_size_sec", 0.5, 0.8 } } },
              { "lowpass", { { "cutoff", 750, 1700 }, { "resonance", 0.05, 0.15 }, { "order", 2 } } },
              { "tape_saturation",
                { { "drive", 0.15, 0.3 },
                  { "warmth", 0.3, 0.5 },
                  { "wow_depth", 0.001, 0.0025 },
                  { "flutter_depth", 0.0005, 0.001 },
                  { "hiss_amount", 0, 0.01 },
                  { "wet", 0.6, 0.75 } } },
              { "formant", { { "vowel_index", 4 }, { "intensity", 0.2, 0.35 }, { "brightness", 0.15, 0.25 } } },
              { "breathing",
                { { "breath_rate", 0.015, 0.03 }, { "depth", 0.15, 0.25 }, { "asymmetry", 0.4, 0.5 }, { "warmth", 0.05, 0.15 } } },
              { "reverb", { { "room_size", 0.5, 0.65 }, { "damping", 0.75, 0.9 }, { "wet", 0.4, 0.55 } } },
          });
      } },
    { "infinite_drone",
      "sombre",
      [] {
          // asymmetry, drift and humanize are new to the breathing row of sombre; its
          // spectral_blur row stays untouched. The centre is about 374 Hz, and the 1400 Hz top
          // keeps the chain dark.
          return rangesOf ({
              { "lowpass", { { "cutoff", 100, 1400 } } },
              { "reverb", { { "room_size", 0.85, 0.95 }, { "damping", 0.5, 0.7 }, { "wet", 0.5, 0.7 } } },
              { "breathing",
                { { "breath_rate", 0.015, 0.025 },
                  { "depth", 0.1, 0.2 },
                  { "asymmetry", 0.45, 0.55 },
                  { "drift", 0.05, 0.15 },
                  { "humanize", 0.05, 0.15 },
                  { "warmth", 0, 0.05 } } },
          });
      } },
    { "frozen_time",
      "spectral",
      [] {
          // blur_amount is the parameter the spectral style hands to the intensity control. The
          // preset is applied after the knob, so 0.5..1 holds at any intensity; leaving that entry
          // out would give the control back its effect. freeze_duration is the opposite case: a
          // positive duration comes later and wins, so 8 minutes fixes it at 480 s.
          return rangesOf ({
              { "spectral_freeze",
                { { "freeze_duration", 450, 510 },
                  { "freeze_position", 0.2, 0.7 },
                  { "capture_width", 3, 6 },
                  { "spectral_smoothing", 0.01, 0.06 },
                  { "spectral_tilt", 0.05, 0.15 },
                  { "phase_smoothing", 0 },
                  { "spectral_floor", 0, 0.02 },
                  { "magnitude_drift", 0.05, 0.15 },
                  { "drift_speed", 0.3, 0.6 },
                  { "organic", 0.4, 0.7 },
                  { "breathe_depth", 0.5, 0.8 } } },
              { "lowpass", { { "cutoff", 1230, 3700 }, { "resonance", 0, 0.02 }, { "order", 2 }, { "lfo_enabled", 0 } } },
              { "spectral_blur", { { "blur_amount", 0.5, 1 }, { "time_blur", 0.3, 0.6 }, { "wet", 0.2, 0.3 } } },
              { "shimmer_reverb",
                { { "decay", 0.7, 0.85 },
                  { "shimmer_amount", 0.15, 0.25 },
                  { "damping", 0.5, 0.65 },
                  { "wet", 0.45, 0.6 },
                  { "pre_delay_ms", 30, 60 },
                  { "modulation_rate", 0.03, 0.08 },
                  { "modulation_depth", 0.15, 0.25 } } },
              { "stereo_width", { { "width", 1.3, 1.5 }, { "movement", 0.1, 0.2 }, { "movement_rate", 0.02, 0.05 } } },
          });
      } },
    { "deep_ocean",
      "aquatique",
      [] {
          // Supplying resonance and damping closes the two gaps that aquatique leaves to the
          // brightness bands, so with this preset brightness changes neither. The cutoff centre is
          // exactly sqrt (600 x 1350) = 900 Hz, giving 900..990 Hz at chaos 0 and brightness 0.
          return rangesOf ({
              { "paulstretch", { { "stretch_factor", 35, 55 }, { "window_size_sec", 0.5, 0.8 } } },
              { "lowpass",
                { { "cutoff", 600, 1350 },
                  { "resonance", 0.15, 0.3 },
                  { "order", 2 },
                  { "lfo_enabled", 1 },
                  { "lfo_rate", 0.02, 0.05 },
                  { "lfo_depth", 0.1, 0.2 },
                  { "lfo_shape", 0 } } },
              { "phaser",
                { { "rate", 0.02, 0.05 },
                  { "depth", 0.3, 0.5 },
                  { "stages", 4, 6 },
                  { "feedback", 0.15, 0.3 },
                  { "wet", 0.3, 0.45 },
                  { "center_freq", 200, 400 } } },
              { "chorus", { { "rate", 0.03, 0.08 }, { "depth", 0.006, 0.012 }, { "voices", 3, 4 }, { "wet", 0.3, 0.45 } } },
              { "delay",
                { { "delay_time", 0.8, 1.5 },
                  { "feedback", 0.55, 0.7 },
                  { "wet", 0.35, 0.5 },
                  { "feedback_lfo_enabled", 1 },
                  { "feedback_lfo_rate", 0.02, 0.05 },
                  { "feedback_lfo_depth", 0.2, 0.35 } } },
              { "reverb",
                { { "room_size", 0.85, 0.95 },
                  { "damping", 0.7, 0.85 },
                  { "wet", 0.6, 0.75 },
                  { "wet_lfo_enabled", 1 },
                  { "wet_lfo_rate", 0.015, 0.04 },
                  { "wet_lfo_depth", 0.15, 0.25 } } },
          });
      } },
    { "dense_fog",
      "brumeux",
      [] {
          // The low-pass row leaves out order and lfo_enabled, which stay at the 2 and 1 set by
          // brumeux. Its centre is exactly sqrt (450 x 1800) = 900 Hz.
          return rangesOf ({
              { "paulstretch", { { "stretch_factor", 55, 75 }, { "window_size_sec", 0.6, 0.9 } } },
              { "spectral_blur", { { "blur_amount", 4, 7 }, { "time_blur", 3, 5 }, { "wet", 0.6, 0.8 } } },
              { "lowpass",
                { { "cutoff", 450, 1800 }, { "resonance", 0.05, 0.1 }, { "lfo_rate", 0.01, 0.025 }, { "lfo_depth", 0.1, 0.2 } } },
              { "reverb", { { "room_size", 0.9, 0.98 }, { "damping", 0.75, 0.9 }, { "wet", 0.6, 0.75 } } },
              { "shimmer_reverb",
                { { "shimmer_amount", 0.08, 0.15 },
                  { "decay", 0.7, 0.82 },
                  { "damping", 0.7, 0.85 },
                  { "wet", 0.35, 0.5 },
                  { "modulation_rate", 0.015, 0.035 } } },
              { "stereo_width", { { "width", 1.6, 1.9 }, { "movement", 0.1, 0.2 }, { "movement_rate", 0.015, 0.04 } } },
          });
      } },
    { "synthwave_dreams",
      "retro",
      [] {
          // shimmer_amount is what retro gives to the intensity control, and the preset's
          // 0.18..0.3 is written over the knob value, so it holds at any intensity. As in the
          // style itself, freeze_duration gives way to a positive duration.
          return rangesOf ({
              { "spectral_freeze",
                { { "freeze_duration", 300, 420 },
                  { "freeze_position", 0.2, 0.5 },
                  { "capture_width", 5, 7 },
                  { "spectral_smoothing", 0, 0.05 },
                  { "phase_smoothing", 0 },
                  { "spectral_tilt", 0.02, 0.05 },
                  { "magnitude_drift", 0.3, 0.5 },
                  { "spectral_floor", 0, 0.005 },
                  { "drift_speed", 0.05, 0.15 },
                  { "organic", 0.05, 0.15 },
                  { "breathe_depth", 0.3, 0.5 } } },
              { "tape_saturation",
                { { "drive", 0.1, 0.18 },
                  { "warmth", 0.6, 0.8 },
                  { "wow_depth", 0.0008, 0.0015 },
                  { "flutter_depth", 0.0002, 0.0004 },
                  { "hiss_amount", 0.001, 0.003 },
                  { "wet", 0.5, 0.7 } } },
              { "lowpass", { { "cutoff", 2100, 3400 }, { "resonance", 0, 0.03 }, { "order", 2 }, { "lfo_enabled", 0 } } },
              { "spectral_blur", { { "blur_amount", 1, 2 }, { "time_blur", 0.6, 1 }, { "wet", 0.35, 0.5 } } },
              { "chorus", { { "rate", 0.06, 0.15 }, { "depth", 0.005, 0.01 }, { "voices", 2, 3 }, { "wet", 0.25, 0.35 } } },
              { "delay",
                { { "delay_time", 0.25, 0.4 },
                  { "feedback", 0.25, 0.38 },
                  { "wet", 0.1, 0.18 },
                  { "feedback_lfo_enabled", 1 },
                  { "feedback_lfo_rate", 0.02, 0.05 },
                  { "feedback_lfo_depth", 0.06, 0.12 } } },
              { "shimmer_reverb",
                { { "decay", 0.6, 0.75 },
                  { "shimmer_amount", 0.18, 0.3 },
                  { "damping", 0.72, 0.85 },
                  { "wet", 0.08, 0.15 },
                  { "pre_delay_ms", 80, 120 },
                  { "modulation_rate", 0.012, 0.03 },
                  { "modulation_depth", 0.03, 0.06 } } },
              { "stereo_width", { { "width", 1.5, 1.9 }, { "movement", 0.08, 0.18 }, { "movement_rate", 0.015, 0.04 } } },
          });
      } },
    { "sound_mutation",
      "evolutif",
      [] {
          // The reverb row creates an entry that evolutif does not have, and with room_size and
          // damping present the brightness bands add nothing to it. bitcrush replaces bits and
          // wet, while sample_hold and analog_filter stay as the style set them.
          return rangesOf ({
              { "lowpass", { { "cutoff", 1440, 3600 } } },
              { "spectral_morph", { { "morph_curve", 0.8, 1.3 }, { "smoothness", 0.6, 0.8 }, { "wet", 0.4, 0.6 } } },
              { "harmonic_shift", { { "scale_index", 0, 7 }, { "octave_shift", -1, 1 }, { "interval_index", 0, 3 } } },
              { "bitcrush", { { "bits", 12, 14 }, { "wet", 0.15, 0.25 } } },
              { "delay", { { "feedback_lfo_rate", 0.04, 0.1 } } },
              { "reverb", { { "room_size", 0.7, 0.9 }, { "damping", 0.5, 0.7 }, { "wet_lfo_rate", 0.03, 0.08 } } },
          });
      } },
    { "alien_contact",
      "alien",
      [] {
          // There is no cutoff here, so the 1500..4000 of alien goes into the rescaling. The
          // glitch row replaces each range the style gives that module, and the delay's wet is
          // new.
          return rangesOf ({
              { "frequency_shifter", { { "shift_hz", 15, 60 }, { "wet", 0.3, 0.5 }, { "lfo_depth", 20, 40 } } },
              { "ring_mod", { { "frequency", 80, 180 }, { "depth", 0.3, 0.5 }, { "wet", 0.25, 0.4 }, { "waveform", 0, 1 } } },
              { "glitch",
                { { "stutter_rate", 1.5, 3 },
                  { "stutter_length_ms", 50, 150 },
                  { "stutter_repeats", 3, 6 },
                  { "micro_silence_rate", 0.8, 1.5 },
                  { "micro_silence_ms", 20, 80 },
                  { "reverse_rate", 0.3, 0.6 },
                  { "reverse_length_ms", 100, 300 },
                  { "wet", 0.7, 0.9 } } },
              { "delay", { { "wet", 0.3, 0.5 }, { "feedback", 0.4, 0.6 } } },
              { "reverb", { { "wet", 0.3, 0.45 }, { "room_size", 0.5, 0.7 } } },
          });
      } },
    { "cosmic_pulse",
      "pulsant",
      [] {
          // The centre is about 4879 Hz. Brightness 100 triples it to about 14637 Hz, and chaos
          // 100 then puts the top at about 17564 Hz, still under the 20000 Hz ceiling, so the
          // upper half of the spread is not cut off.
          return rangesOf ({
              { "lowpass", { { "cutoff", 3450, 6900 } } },
              { "harmonic_tremolo",
                { { "rate", 0.04, 0.12 },
                  { "depth", 0.25, 0.4 },
                  { "waveform", 0 },
                  { "low_depth", 1, 1.05 },
                  { "high_depth", 0.95, 1 },
                  { "phase_offset", 90, 120 } } },
              { "polyrhythm_tremolo", { { "preset_index", 0, 3 }, { "base_rate", 0.02, 0.06 }, { "depth", 0.15, 0.3 } } },
              { "shimmer_reverb", { { "decay", 0.7, 0.85 }, { "shimmer_amount", 0.2, 0.35 }, { "wet", 0.35, 0.5 } } },
              { "stereo_width", { { "width", 1.8, 2.5 } } },
          });
      } },
};

// Looks a preset up by exact id with a linear scan. The pointer refers to the static table, so it
// stays valid and must not be freed; nullptr means the id is unknown, and callers test for it
// before reading a field.
const PresetDef* findPreset (const std::string& presetId)
{
    for (const auto& p : kPresets)
        if (presetId == p.id)
            return &p;
    return nullptr;
}
} // namespace

// Returns a new copy of the style's data, which the caller may change freely. An unknown id is not
// an error: it gets the small default chain at the end, and nothing in the result marks it as a
// fallback. A caller that must tell the two apart has to check the id against getAllStyleNames
// first.
EngineStyleData getStyleData (const std::string& styleId)
{
    EngineStyleData s;
    for (const auto& style : kStyles)
    {
        if (styleId == style.id)
        {
            style.fill (s);
            return s;
        }
    }
    // The fallback for an unknown id. paulstretch and reverb get no ranges here, and the flag and
    // intensity fields keep their initial values.
    s.moduleChain = { "paulstretch", "lowpass", "reverb" };
    s.paramRanges = rangesOf ({ { "lowpass", { { "cutoff", 2000, 5000 }, { "resonance", 0, 0.1 }, { "order", 2 } } } });
    return s;
}

// Function-local statics: built once, thread-safely, on first use.
const std::vector<std::string>& getAllStyleNames()
{
    // The lambda is called at once, so the list can be const and is complete before another thread
    // can see it. The returned reference stays good for later calls, as the list is not rebuilt.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const auto& style : kStyles)
            list.emplace_back (style.id);
        return list;
    }();
    return names;
}

// An empty map has two meanings: the preset is unknown, or it is known and changes nothing, as
// deep_space does. getFactoryPresetStyle tells them apart, since it returns null only for an
// unknown id.
ParamRangeMap getFactoryPresetOverrides (const std::string& presetId)
{
    const PresetDef* preset = findPreset (presetId);
    return preset != nullptr ? preset->overrides() : ParamRangeMap {};
}

// Returns a pointer into the table, not to be freed. On null, planDreamscape keeps the style it
// was given, so an unknown preset changes neither the style nor the ranges.
const char* getFactoryPresetStyle (const std::string& presetId)
{
    const PresetDef* preset = findPreset (presetId);
    return preset != nullptr ? preset->style : nullptr;
}

// Same pattern as getAllStyleNames: built once in table order, so adding a preset in the middle of
// kPresets shifts the positions after it.
const std::vector<std::string>& getAllFactoryPresetIds()
{
    static const std::vector<std::string> ids = [] {
        std::vector<std::string> list;
        for (const auto& preset : kPresets)
            list.emplace_back (preset.id);
        return list;
    }();
    return ids;
}

// Suggests ranges for modules whatever the chain holds; applyDreamscapeRules skips modules that
// are not in it and adds a parameter only where the style and preset gave none. Reverb damping
// 0.6..0.9 thus reaches aquatique at -50 but not sombre, which has its own. The outer band must be
// tested before the inner one: -60 also satisfies the second test and would otherwise get its
// shorter list.
ParamRangeMap getBrightnessParamOverrides (int brightness)
{
    // Bands by integer bounds; the brightness is not limited, so any value lands in one.
    if (brightness < -49)
        return rangesOf ({
            { "lowpass", { { "resonance", 0.3, 0.6 } } },
            { "formant", { { "vowel_index", 3, 4 }, { "brightness", 0.2, 0.4 } } },
            { "breathing", { { "breath_rate", 0.03, 0.12 }, { "depth", 0.15, 0.3 }, { "warmth", 0.05, 0.2 } } },
            { "ring_mod", { { "frequency", 80, 200 }, { "depth", 0.1, 0.2 }, { "wet", 0.1, 0.25 } } },
            { "resonator", { { "preset_index", 7, 10 } } },
            { "reverb", { { "room_size", 0.7, 0.95 }, { "damping", 0.6, 0.9 } } },
            { "delay", { { "delay_time", 0.4, 0.8 }, { "feedback", 0.5, 0.8 } } },
        });
    // Covers -49 to -20. Only formant and breathing are listed, so a chain without them is
    // unchanged here apart from its cutoff.
    if (brightness < -19)
        return rangesOf ({
            { "formant", { { "vowel_index", 2, 4 } } },
            { "breathing", { { "breath_rate", 0.05, 0.15 } } },
        });
    // Unlike the weights, the parameter overrides have no band for 20 .. 49.
    if (brightness > 49)
        return rangesOf ({
            { "spectral_blur", { { "blur_amount", 0.5, 0.85 } } },
            { "resonator", { { "preset_index", 10, 11 } } },
            { "reverb", { { "room_size", 0.6, 0.9 }, { "damping", 0.2, 0.5 } } },
            { "formant", { { "vowel_index", 0, 2 }, { "brightness", 0.6, 0.9 } } },
        });
    // Covers -19 to 49: no gaps are filled, though brightness still scales the filter cutoffs.
    return {};
}

std::unordered_map<std::string, float> getBrightnessWeightAdjustments (int brightness)
{
    // lowpass goes from 3 to 7.5, rounded to 8, and highpass from 2 to 0.4, lifted to 1. The pool
    // total moves from 52 to 61, so the chance that lowpass wins the first draw rises from about
    // 5.8 to about 13 percent.
    if (brightness < -49)
        return { { "lowpass", 2.5f },        { "tape_saturation", 2.0f }, { "bitcrush", 1.8f },      { "formant", 2.0f },
                 { "spectral_morph", 1.5f }, { "breathing", 1.5f },       { "resonator", 1.3f },     { "shimmer_reverb", 0.2f },
                 { "highpass", 0.2f },       { "chord_layer", 0.3f },     { "spectral_blur", 0.5f }, { "harmonic_shift", 0.5f } };
    // Covers -49 to -20: lowpass becomes 5.4, rounded to 5, and tape_saturation 3.
    if (brightness < -19)
        return { { "lowpass", 1.8f },        { "tape_saturation", 1.5f }, { "formant", 1.5f },
                 { "shimmer_reverb", 0.5f }, { "highpass", 0.5f },        { "chord_layer", 0.7f } };
    // The tilt reverses: highpass and spectral_blur double to 4, and lowpass drops to 0.9, rounded
    // to 1. bitcrush, formant and pitch start at 1 and stay there, since 1 is the least a weight
    // can be.
    if (brightness > 49)
        return { { "highpass", 2.0f }, { "spectral_blur", 2.0f }, { "resonator", 1.8f },       { "stereo_width", 1.5f },
                 { "delay", 1.3f },    { "lowpass", 0.3f },       { "tape_saturation", 0.4f }, { "bitcrush", 0.2f },
                 { "formant", 0.3f },  { "pitch", 0.5f } };
    // Covers 20 to 49: highpass and spectral_blur become 3, lowpass 1.8 rounds to 2, and
    // tape_saturation 1.4 rounds to 1.
    if (brightness > 19)
        return {
            { "highpass", 1.5f }, { "spectral_blur", 1.5f }, { "lowpass", 0.6f }, { "tape_saturation", 0.7f }, { "bitcrush", 0.5f }
        };
    // From -19 to 19 the pool keeps its written weights.
    return {};
}
} // namespace vantelo
