pragma Singleton
import QtQuick

// Module, category and tier pictures: one table, so a module looks the same in every view.
// Every lookup matches its key exactly and falls back to the ring.
QtObject {
    readonly property var module_table: ({
        "paulstretch": "arrows_left_right",
        "spectral_freeze": "snowflake",
        "lowpass": "sliders_horizontal",
        "highpass": "sliders_horizontal",
        "eq_parametric": "sliders_vertical",
        "reverb": "two_bars",
        "shimmer_reverb": "sparkle_outline",
        "delay": "repeat_arrows",
        "stereo_width": "speaker_loud",
        "chorus": "waveform",
        "tremolo": "waveform",
        "harmonic_tremolo": "waveform",
        "formant": "waveform",
        "phaser": "sine_wave",
        "spectral_blur": "cloud_fog_outline",
        "spectral_morph": "cycle_arrows",
        "spectral_gate": "grid",
        "bitcrusher": "grid",
        "bitcrush": "grid",
        "stutter": "grid",
        "spectral_crosssynth": "merge_arrow",
        "polyrhythm_tremolo": "metronome",
        "resonator": "metronome",
        "breathing": "wind",
        "micro_drift": "heartbeat",
        "temporal_evolution": "clock_arrow",
        "ring_mod": "broken_ring",
        "pitch": "arrows_down_up",
        "pitch_drift": "looped_line",
        "harmonic_shift": "music_note",
        "frequency_shifter": "arrow_up_right",
        "chord_layer": "music_notes",
        "tape_saturation": "cassette",
        "wavefolder": "tornado",
        "glitch": "bolt",
        "compressor": "arrows_to_line",
        "gate": "arrows_to_line",
        "normalize": "speaker_outline",
        "fade_in_out": "falling_chart",
        "fade": "falling_chart",
        "reverse": "u_turn_arrow",
        "gain": "gauge"
    })
    readonly property var category_table: ({
        "TIME STRETCH": "arrows_left_right",
        "FILTER": "sliders_horizontal",
        "SPATIAL": "two_bars",
        "SPECTRAL": "waveform",
        "MODULATION": "waveform",
        "PITCH": "music_note",
        "DISTORTION": "bolt",
        "DYNAMICS": "arrows_to_line",
        "UTILITY": "falling_chart"
    })
    readonly property var tier_titles: ["SOURCE", "SHAPE", "COLOR", "SPATIAL", "MASTER"]

    function lookup(table, key, fallback) {
        return Object.prototype.hasOwnProperty.call(table, key) ? table[key] : fallback
    }
    function icon(id) { return lookup(module_table, String(id), "ring") }
    function category_icon(category) { return lookup(category_table, String(category), "ring") }
    function tier_label(tier) {
        return (tier >= -1 && tier <= 3 && tier === Math.floor(tier)) ? tier_titles[tier + 1] : ""
    }
}
