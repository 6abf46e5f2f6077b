// The module catalog: the 37 modules a user can put into a Custom chain, with their
// parameter definitions. The table order is part of the chain code format (a code names
// a module by its position here), so rows must never be reordered or sorted.

#include "model/catalog_tables.h"
#include "model/data_models.h"

#include <utility>

namespace vantelo
{
namespace
{
    using Options = std::vector<std::string>;

    /** A numeric parameter; a "%" parameter shows its fraction times 100. */
    ModuleParameterDef param (const char* id, const char* label, float def, float min, float max,
                              const char* unit, float step)
    {
        ModuleParameterDef p;
        p.id = id;
        p.label = label;
        p.defaultValue = def;
        p.minValue = min;
        p.maxValue = max;
        p.unit = unit;
        p.step = step;
        p.displayScale = p.unit == "%" ? 100.0f : 1.0f;
        return p;
    }

    /** A "%" parameter whose small maximum shows as 100%. */
    ModuleParameterDef percentOfMax (const char* id, const char* label, float def, float min, float max,
                                     float step)
    {
        auto p = param (id, label, def, min, max, "%", step);
        p.displayScale = 100.0f / max; // single precision on purpose: the shown texts depend on it
        return p;
    }

    /** An enumerated parameter: option k stands for the value k. */
    ModuleParameterDef choice (const char* id, const char* label, float def, float max, Options options)
    {
        auto p = param (id, label, def, 0.0f, max, "", 1.0f);
        p.options = std::move (options);
        return p;
    }

    std::vector<EffectModuleDef> buildModules()
    {
        using C = ModuleCategory;
        using T = ChainTier;
        const Options lfoShapes { "Sine", "Triangle", "Square" };
        std::vector<EffectModuleDef> modules;

        auto add = [&modules] (const char* id, const char* description, C category, T tier, int weight,
                               std::vector<ModuleParameterDef> params)
        {
            EffectModuleDef m;
            m.id = id;
            m.description = description;
            m.category = category;
            m.tier = tier;
            m.weight = weight;
            m.params = std::move (params);
            if (auto it = catalog::conflictMap().find (m.id); it != catalog::conflictMap().end())
                m.conflicts.insert (it->second.begin(), it->second.end());
            modules.push_back (std::move (m));
        };

        add ("paulstretch", "Extreme time-stretching (12-100x) via FFT phase randomization",
             C::timeStretch, T::source, 3,
             { param ("stretch_factor", "Stretch Factor", 30, 12, 100, "x", 1),
               param ("window_size_sec", "Window Size", 0.35f, 0.1f, 2, "s", 0.05f),
               param ("phase_seed", "Phase Seed", 0, 0, 999999, "", 1) });

        add ("spectral_freeze", "Freeze spectral content into infinite drones", C::timeStretch, T::source, 1,
             { param ("freeze_position", "Freeze Position", 0.5f, 0.05f, 0.95f, "%", 0.01f),
               param ("freeze_duration", "Duration", 60, 2, 600, "s", 1),
               param ("capture_width", "Capture Width", 10, 2, 20, "", 1),
               param ("spectral_tilt", "Spectral Tilt", 0.5f, 0, 1, "%", 0.01f),
               param ("magnitude_drift", "Drift", 0.1f, 0.05f, 0.6f, "%", 0.01f),
               param ("drift_speed", "Drift Speed", 0.3f, 0, 1, "%", 0.01f),
               param ("organic", "Organic", 0.4f, 0, 1, "%", 0.01f),
               param ("breathe_depth", "Breathe Depth", 0.5f, 0, 1, "%", 0.01f),
               param ("spectral_smoothing", "Smoothing", 0.03f, 0, 0.1f, "%", 0.005f),
               param ("phase_smoothing", "Phase Smooth", 0.5f, 0, 1, "%", 0.01f),
               param ("spectral_floor", "Floor", 0.1f, 0, 0.3f, "%", 0.01f),
               param ("phase_seed", "Phase Seed", 0, 0, 999999, "", 1) });

        add ("lowpass", "IIR low-pass filter with optional LFO modulation", C::filter, T::shape, 2,
             { param ("cutoff", "Cutoff", 2000, 80, 8000, "Hz", 10),
               param ("resonance", "Resonance", 1, 0.5f, 2, "", 0.1f),
               param ("order", "Order", 2, 2, 2, "", 1),
               param ("lfo_enabled", "LFO", 0, 0, 1, "", 1),
               param ("lfo_rate", "LFO Rate", 0.1f, 0.02f, 0.3f, "Hz", 0.01f),
               param ("lfo_depth", "LFO Depth", 0.3f, 0.1f, 0.6f, "%", 0.01f),
               choice ("lfo_shape", "LFO Shape", 0, 2, lfoShapes) });

        add ("highpass", "IIR high-pass filter", C::filter, T::shape, 1,
             { param ("cutoff", "Cutoff", 200, 50, 4000, "Hz", 10),
               param ("resonance", "Resonance", 1, 0.3f, 2, "", 0.1f),
               param ("lfo_enabled", "LFO", 0, 0, 1, "", 1),
               param ("lfo_rate", "LFO Rate", 0.1f, 0.02f, 1, "Hz", 0.01f),
               param ("lfo_depth", "LFO Depth", 0.3f, 0.1f, 0.8f, "%", 0.01f),
               choice ("lfo_shape", "LFO Shape", 0, 2, lfoShapes) });

        add ("eq_parametric", "4-band parametric equalizer", C::filter, T::shape, 1,
             { param ("low_gain_db", "Low Gain", 0, -8, 6, "dB", 0.5f),
               param ("low_freq", "Low Freq", 150, 60, 300, "Hz", 10),
               param ("mid1_gain_db", "Mid1 Gain", 0, -8, 6, "dB", 0.5f),
               param ("mid1_freq", "Mid1 Freq", 1000, 300, 2000, "Hz", 10),
               param ("mid1_q", "Mid1 Q", 1.5f, 0.5f, 3, "", 0.1f),
               param ("mid2_gain_db", "Mid2 Gain", 0, -8, 6, "dB", 0.5f),
               param ("mid2_freq", "Mid2 Freq", 3000, 1000, 6000, "Hz", 10),
               param ("mid2_q", "Mid2 Q", 1.5f, 0.5f, 3, "", 0.1f),
               param ("high_gain_db", "High Gain", 0, -8, 6, "dB", 0.5f),
               param ("high_freq", "High Freq", 8000, 4000, 12000, "Hz", 100) });

        add ("reverb", "Freeverb reverb with LFO on wet mix", C::spatial, T::spatial, 3,
             { param ("room_size", "Room Size", 0.6f, 0.2f, 0.99f, "%", 0.01f),
               param ("damping", "Damping", 0.5f, 0.05f, 0.95f, "%", 0.01f),
               param ("wet", "Wet", 0.5f, 0.2f, 0.92f, "%", 0.01f),
               param ("wet_lfo_enabled", "Wet LFO", 0, 0, 1, "", 1),
               param ("wet_lfo_rate", "LFO Rate", 0.1f, 0.01f, 0.3f, "Hz", 0.01f),
               param ("wet_lfo_depth", "LFO Depth", 0.3f, 0.1f, 0.6f, "%", 0.01f),
               choice ("wet_lfo_shape", "LFO Shape", 0, 2, lfoShapes) });

        add ("shimmer_reverb", "Shimmer reverb (pitch shift octave up + feedback)", C::spatial, T::spatial, 3,
             { param ("decay", "Decay", 0.85f, 0.7f, 0.96f, "%", 0.01f),
               param ("shimmer_amount", "Shimmer", 0.5f, 0.15f, 0.7f, "%", 0.01f),
               param ("damping", "Damping", 0.5f, 0.3f, 0.7f, "%", 0.01f),
               param ("wet", "Wet", 0.7f, 0.5f, 0.9f, "%", 0.01f),
               param ("pre_delay_ms", "Pre-Delay", 40, 20, 100, "ms", 1),
               param ("modulation_rate", "Mod Rate", 0.15f, 0.05f, 0.3f, "Hz", 0.01f),
               param ("modulation_depth", "Mod Depth", 0.05f, 0, 0.18f, "%", 0.01f) });

        add ("delay", "Echo/delay with feedback", C::spatial, T::spatial, 2,
             { param ("delay_time", "Delay Time", 0.5f, 0.05f, 3, "s", 0.01f),
               param ("feedback", "Feedback", 0.5f, 0.1f, 0.85f, "%", 0.01f),
               param ("wet", "Wet", 0.5f, 0.2f, 0.9f, "%", 0.01f),
               param ("feedback_lfo_enabled", "FB LFO", 0, 0, 1, "", 1),
               param ("feedback_lfo_rate", "FB LFO Rate", 0.1f, 0.02f, 0.5f, "Hz", 0.01f),
               param ("feedback_lfo_depth", "FB LFO Depth", 0.2f, 0.1f, 0.5f, "%", 0.01f),
               choice ("feedback_lfo_shape", "FB LFO Shape", 0, 2, lfoShapes) });

        add ("stereo_width", "Haas-effect stereo enhancement", C::spatial, T::spatial, 2,
             { param ("haas_delay_ms", "Haas Delay", 15, 3, 40, "ms", 1),
               param ("haas_amount", "Amount", 0.3f, 0, 0.6f, "%", 0.01f),
               param ("movement", "Movement", 0.2f, 0, 0.5f, "%", 0.01f),
               param ("movement_rate", "Move Rate", 0.1f, 0.02f, 0.4f, "Hz", 0.01f) });

        add ("chorus", "Chorus effect (modulated delay)", C::spatial, T::color, 3,
             { param ("rate", "Rate", 0.15f, 0.02f, 0.3f, "Hz", 0.01f),
               percentOfMax ("depth", "Depth", 0.01f, 0.001f, 0.03f, 0.001f),
               param ("voices", "Voices", 3, 2, 6, "", 1),
               param ("wet", "Wet", 0.5f, 0.2f, 0.85f, "%", 0.01f) });

        add ("phaser", "Phaser (allpass cascade)", C::spatial, T::color, 2,
             { param ("rate", "Rate", 0.15f, 0.01f, 0.3f, "Hz", 0.01f),
               param ("depth", "Depth", 0.5f, 0.2f, 0.9f, "%", 0.01f),
               param ("stages", "Stages", 4, 2, 8, "", 1),
               param ("feedback", "Feedback", 0.3f, 0, 0.7f, "%", 0.01f),
               param ("wet", "Wet", 0.4f, 0.15f, 0.7f, "%", 0.01f),
               param ("center_freq", "Center Freq", 1000, 200, 2500, "Hz", 10) });

        add ("spectral_blur", "Time-frequency blurring", C::spectral, T::shape, 2,
             { param ("blur_amount", "Blur Amount", 2, 0.3f, 8, "", 0.1f),
               param ("time_blur", "Time Blur", 1.5f, 0.2f, 5, "s", 0.1f),
               param ("wet", "Wet", 0.5f, 0.2f, 0.9f, "%", 0.01f) });

        add ("spectral_morph", "Morphing between spectral frames", C::spectral, T::shape, 2,
             { param ("capture_pos_a", "Position A", 0.1f, 0, 0.3f, "%", 0.01f),
               param ("capture_pos_b", "Position B", 0.8f, 0.6f, 1, "%", 0.01f),
               param ("morph_curve", "Curve", 1, 0.5f, 2, "", 0.1f),
               param ("smoothness", "Smoothness", 0.8f, 0.6f, 0.95f, "%", 0.01f),
               param ("window_size", "Window Size", 0.25f, 0.15f, 0.4f, "s", 0.01f),
               param ("wet", "Wet", 0.5f, 0.3f, 0.7f, "%", 0.01f) });

        add ("spectral_gate", "Spectral gating", C::spectral, T::shape, 1,
             { param ("threshold_db", "Threshold", -40, -60, -20, "dB", 1),
               param ("attack_ms", "Attack", 10, 1, 50, "ms", 1),
               param ("release_ms", "Release", 200, 50, 500, "ms", 10),
               param ("frequency_smoothing", "Freq Smooth", 2, 0, 5, "", 0.1f),
               param ("knee_db", "Knee", 6, 3, 12, "dB", 1),
               param ("inverse", "Inverse", 0, 0, 1, "%", 0.01f),
               param ("wet", "Wet", 0.75f, 0.5f, 1, "%", 0.01f) });

        add ("spectral_crosssynth", "Spectral cross-synthesis", C::spectral, T::color, 1,
             { param ("carrier_position", "Carrier Pos", 0.2f, 0.1f, 0.4f, "%", 0.01f),
               param ("modulator_position", "Mod Pos", 0.7f, 0.5f, 0.9f, "%", 0.01f),
               param ("carrier_duration", "Carrier Dur", 2, 1, 3, "s", 0.1f),
               param ("modulator_duration", "Mod Dur", 1, 0.5f, 2, "s", 0.1f),
               param ("blend", "Blend", 0.5f, 0.3f, 0.7f, "%", 0.01f),
               param ("spectral_smoothing", "Smoothing", 0.03f, 0, 0.1f, "%", 0.005f),
               param ("morph_speed", "Morph Speed", 1, 0.3f, 2, "", 0.1f),
               param ("morph_depth", "Morph Depth", 0.65f, 0.4f, 0.9f, "%", 0.01f),
               param ("wet", "Wet", 0.65f, 0.3f, 0.9f, "%", 0.01f) });

        add ("tremolo", "Amplitude modulation", C::modulation, T::color, 1,
             { param ("rate", "Rate", 0.2f, 0.02f, 0.5f, "Hz", 0.01f),
               param ("depth", "Depth", 0.5f, 0.1f, 0.95f, "%", 0.01f),
               choice ("shape", "Shape", 0, 2, { "Sine", "Triangle", "Soft Sq." }) });

        add ("harmonic_tremolo", "Frequency-aware tremolo", C::modulation, T::color, 1,
             { param ("rate", "Rate", 0.2f, 0.05f, 0.4f, "Hz", 0.01f),
               param ("depth", "Depth", 0.5f, 0.3f, 0.8f, "%", 0.01f),
               param ("crossover_freq", "Crossover", 1000, 500, 2000, "Hz", 10),
               param ("phase_offset", "Phase Offset", 120, 90, 180, "°", 1),
               choice ("waveform", "Waveform", 0, 2, lfoShapes),
               param ("low_depth", "Low Depth", 1, 0.8f, 1.2f, "", 0.01f),
               param ("high_depth", "High Depth", 1, 0.8f, 1.2f, "", 0.01f) });

        add ("polyrhythm_tremolo", "Polyrhythmic modulation", C::modulation, T::color, 2,
             { choice ("preset_index", "Preset", 0, 11,
                       { "Simple", "Waltz", "African", "Fibonacci", "Prime", "Complex", "Reich", "Gamelan",
                         "Odd", "Golden", "Binaural", "Slow Drift" }),
               param ("base_rate", "Rate", 0.1f, 0.03f, 0.3f, "Hz", 0.01f),
               param ("depth", "Depth", 0.4f, 0.2f, 0.7f, "%", 0.01f),
               param ("drift", "Drift", 0.03f, 0, 0.1f, "%", 0.01f) });

        add ("breathing", "Organic amplitude variation", C::modulation, T::spatial, 2,
             { param ("breath_rate", "Rate", 0.15f, 0.05f, 0.3f, "Hz", 0.01f),
               param ("depth", "Depth", 0.4f, 0.2f, 0.6f, "%", 0.01f),
               param ("asymmetry", "Asymmetry", 0.5f, 0.3f, 0.7f, "%", 0.01f),
               param ("drift", "Drift", 0.1f, 0, 0.4f, "%", 0.01f),
               param ("warmth", "Warmth", 0.2f, 0, 0.5f, "%", 0.01f),
               param ("humanize", "Humanize", 0.2f, 0, 0.5f, "%", 0.01f) });

        add ("micro_drift", "Sub-audible micro-detuning", C::modulation, T::master, 1,
             { param ("detune_cents", "Detune", 2.5f, 1.5f, 4, "ct", 0.1f),
               percentOfMax ("tremolo_depth", "Tremolo", 0.01f, 0.005f, 0.02f, 0.001f),
               param ("stereo_shift_ms", "Stereo Shift", 0.3f, 0.1f, 0.5f, "ms", 0.01f),
               param ("intensity", "Intensity", 0.75f, 0.5f, 1, "%", 0.01f) });

        add ("temporal_evolution", "Time-based parameter evolution", C::modulation, T::shape, 3,
             { param ("filter_depth", "Filter Depth", 0.35f, 0.2f, 0.7f, "%", 0.01f),
               param ("amplitude_depth", "Amp Depth", 0.2f, 0.1f, 0.3f, "%", 0.01f),
               param ("filter_period_sec", "Filter Period", 120, 60, 300, "s", 10),
               param ("amplitude_period_sec", "Amp Period", 60, 30, 120, "s", 5) });

        add ("ring_mod", "Ring modulation", C::modulation, T::color, 1,
             { param ("frequency", "Frequency", 200, 20, 500, "Hz", 1),
               param ("depth", "Depth", 0.35f, 0.2f, 0.6f, "%", 0.01f),
               param ("wet", "Wet", 0.35f, 0.2f, 0.5f, "%", 0.01f),
               choice ("waveform", "Waveform", 0, 2, lfoShapes),
               param ("lfo_enabled", "LFO", 0, 0, 1, "", 1),
               param ("lfo_rate", "LFO Rate", 0.2f, 0.05f, 0.5f, "Hz", 0.01f),
               param ("lfo_depth", "LFO Depth", 0.2f, 0.1f, 0.3f, "%", 0.01f) });

        add ("pitch", "Pitch shifting (Rubber Band)", C::pitch, T::shape, 1,
             { param ("semitones", "Semitones", 0, -12, 12, "st", 1) });

        add ("pitch_drift", "Organic pitch variation via LFO", C::pitch, T::color, 2,
             { param ("drift_amount", "Drift", 15, 5, 25, "ct", 1),
               param ("drift_rate", "Rate", 0.08f, 0.02f, 0.15f, "Hz", 0.01f),
               choice ("drift_shape", "Shape", 0, 2, { "Sine", "Random", "Perlin" }),
               param ("complexity", "Complexity", 2, 1, 3, "", 1) });

        add ("harmonic_shift", "Harmonic shift quantized to musical scales", C::pitch, T::shape, 2,
             { choice ("scale_index", "Scale", 0, 13,
                       { "Major", "Minor", "Dorian", "Phrygian", "Lydian", "Mixolydian", "Locrian", "Pent. Maj",
                         "Pent. Min", "Blues", "Harm. Min", "Mel. Min", "Whole Tone", "Diminished" }),
               param ("octave_shift", "Octave", 0, -2, 2, "", 1),
               choice ("interval_index", "Interval", 3, 6, { "Root", "2nd", "3rd", "4th", "5th", "6th", "7th" }) });

        add ("frequency_shifter", "Frequency shifting (phase vocoder)", C::pitch, T::shape, 1,
             { param ("shift_hz", "Shift", 5, -50, 50, "Hz", 0.5f),
               param ("wet", "Wet", 0.5f, 0.3f, 0.8f, "%", 0.01f),
               param ("feedback", "Feedback", 0.2f, 0, 0.5f, "%", 0.01f) });

        add ("chord_layer", "Layer harmonic chords on top", C::pitch, T::color, 2,
             { choice ("chord_index", "Chord", 0, 15,
                       { "Fifth", "Octave", "Oct. Down", "Fifths", "Major", "Minor", "Sus2", "Sus4", "Add9",
                         "Min Add9", "7th", "Maj7", "Min7", "Ambient", "Drone", "Shimmer" }),
               param ("voice_gain", "Voice Gain", 0.5f, 0.15f, 0.85f, "%", 0.01f),
               param ("detune_cents", "Detune", 10, 0, 30, "ct", 1) });

        add ("resonator", "Sympathetic resonance bank", C::pitch, T::color, 1,
             { choice ("preset_index", "Preset", 0, 11,
                       { "Fifth", "Octaves", "Major", "Minor", "Sus4", "Power", "Harmonics", "Subharm.", "Gamelan",
                         "Bells", "Drone", "Ethereal" }),
               choice ("root_index", "Root Note", 0, 11,
                       { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" }),
               param ("octave", "Octave", 3, 1, 5, "", 1),
               param ("resonance", "Resonance", 0.85f, 0.7f, 0.95f, "%", 0.01f),
               param ("brightness", "Brightness", 1, 0.3f, 2, "", 0.01f),
               param ("mix", "Mix", 0.4f, 0.1f, 0.8f, "%", 0.01f) });

        add ("formant", "Vowel formant filters (A, E, I, O, U)", C::pitch, T::color, 1,
             { choice ("vowel_index", "Vowel", 0, 7, { "A", "E", "I", "O", "U", "AE", "OE", "OU" }),
               param ("intensity", "Intensity", 0.5f, 0.3f, 0.8f, "%", 0.01f),
               param ("formant_shift", "Formant Shift", 0, -200, 200, "Hz", 5),
               param ("wet", "Wet", 0.6f, 0.4f, 0.9f, "%", 0.01f) });

        add ("tape_saturation", "Analog tape saturation with wow/flutter", C::distortion, T::shape, 3,
             { param ("drive", "Drive", 0.4f, 0.15f, 0.75f, "%", 0.01f),
               param ("warmth", "Warmth", 0.5f, 0.3f, 0.85f, "%", 0.01f),
               choice ("tape_speed", "Tape Speed", 1, 2, { "Slow", "Normal", "Fast" }),
               percentOfMax ("wow_depth", "Wow", 0.001f, 0, 0.007f, 0.0001f),
               percentOfMax ("flutter_depth", "Flutter", 0.0003f, 0, 0.0015f, 0.0001f),
               percentOfMax ("hiss_amount", "Hiss", 0.005f, 0, 0.03f, 0.001f),
               param ("wet", "Wet", 0.8f, 0.6f, 0.95f, "%", 0.01f) });

        add ("bitcrush", "Bit-depth reduction", C::distortion, T::shape, 1,
             { param ("bits", "Bit Depth", 6, 2, 16, "bit", 1),
               param ("sample_hold", "Sample Hold", 8, 1, 64, "x", 1),
               param ("wet", "Wet", 0.5f, 0.1f, 1, "%", 0.01f),
               param ("analog_filter", "Analog Filter", 0.5f, 0.1f, 0.95f, "%", 0.01f),
               param ("dither", "Dither", 0.1f, 0, 0.5f, "%", 0.01f) });

        add ("stutter", "Stuttering/glitch buffer effects", C::distortion, T::color, 1,
             { param ("slice_ms", "Slice", 80, 20, 200, "ms", 5),
               param ("probability", "Probability", 0.3f, 0.1f, 0.5f, "%", 0.01f),
               param ("repeats", "Repeats", 4, 2, 8, "", 1),
               param ("reverse_prob", "Reverse Prob", 0.1f, 0, 0.5f, "%", 0.01f),
               param ("decay", "Decay", 0.2f, 0, 0.5f, "%", 0.01f),
               choice ("mode", "Mode", 0, 2, { "Normal", "Reverse", "Alternate" }) });

        add ("glitch", "Random glitch effects", C::distortion, T::color, 1,
             { param ("stutter_rate", "Stutter Rate", 1.5f, 0.3f, 3, "Hz", 0.1f),
               param ("stutter_length_ms", "Stutter Len", 80, 20, 150, "ms", 5),
               param ("stutter_repeats", "Repeats", 3, 2, 6, "", 1),
               param ("micro_silence_rate", "Silence Rate", 0.5f, 0.2f, 1.5f, "Hz", 0.1f),
               param ("micro_silence_ms", "Silence Len", 20, 5, 50, "ms", 1),
               param ("reverse_rate", "Reverse Rate", 0.3f, 0.1f, 0.5f, "%", 0.01f),
               param ("reverse_length_ms", "Reverse Len", 150, 50, 300, "ms", 10),
               param ("wet", "Wet", 0.5f, 0.3f, 0.7f, "%", 0.01f) });

        add ("compressor", "Dynamic range compressor", C::dynamics, T::master, 2,
             { param ("threshold_db", "Threshold", -20, -30, -6, "dB", 1),
               param ("ratio", "Ratio", 4, 2, 6, ":1", 0.5f),
               param ("attack_ms", "Attack", 20, 5, 100, "ms", 1),
               param ("release_ms", "Release", 150, 50, 500, "ms", 10),
               param ("makeup_gain_db", "Makeup Gain", 0, 0, 8, "dB", 0.5f),
               param ("knee_db", "Knee", 3, 0, 6, "dB", 0.5f) });

        add ("normalize", "Loudness normalization", C::dynamics, T::master, 1,
             { param ("target_db", "Target Level", -3, -6, -1, "dB", 0.5f) });

        add ("fade", "Fade in/out", C::utility, T::master, 1,
             { param ("fade_in", "Fade In", 1, 0, 3, "s", 0.1f),
               param ("fade_out", "Fade Out", 3, 0, 5, "s", 0.1f),
               param ("curve", "Curve", 1, 0.5f, 2, "", 0.1f) });

        add ("reverse", "Time reversal", C::utility, T::color, 1,
             { param ("partial", "Partial", 0, 0, 1, "%", 0.01f) });

        return modules;
    }
} // namespace

const std::vector<EffectModuleDef>& Models::allModules()
{
    static const std::vector<EffectModuleDef> modules = buildModules();
    return modules;
}

const EffectModuleDef* Models::findModule (std::string_view id)
{
    return catalog::findById (allModules(), id);
}

std::string categoryName (ModuleCategory category)
{
    switch (category)
    {
        case ModuleCategory::timeStretch: return "Time Stretch";
        case ModuleCategory::filter: return "Filter";
        case ModuleCategory::spatial: return "Spatial";
        case ModuleCategory::spectral: return "Spectral";
        case ModuleCategory::modulation: return "Modulation";
        case ModuleCategory::pitch: return "Pitch";
        case ModuleCategory::distortion: return "Distortion";
        case ModuleCategory::dynamics: return "Dynamics";
        case ModuleCategory::utility: return "Utility";
    }
    return "Unknown";
}

std::string categorySubtitle (ModuleCategory category)
{
    switch (category)
    {
        case ModuleCategory::timeStretch: return "Stretch & freeze time";
        case ModuleCategory::filter: return "Shape frequencies";
        case ModuleCategory::spatial: return "Space & depth";
        case ModuleCategory::spectral: return "FFT transformations";
        case ModuleCategory::modulation: return "Movement & variation";
        case ModuleCategory::pitch: return "Pitch & harmony";
        case ModuleCategory::distortion: return "Lo-fi & texture";
        case ModuleCategory::dynamics: return "Volume & balance";
        case ModuleCategory::utility: return "Fade & reverse";
    }
    return {};
}

std::string tierName (ChainTier tier)
{
    switch (tier)
    {
        case ChainTier::source: return "Source";
        case ChainTier::shape: return "Shape";
        case ChainTier::color: return "Color";
        case ChainTier::spatial: return "Spatial";
        case ChainTier::master: return "Master";
    }
    return "Unknown";
}
} // namespace vantelo
