// The Dreamscape styles and factory presets as the user sees them. The engine keeps its
// own tables that decide the sound; these hold the ids, display texts, the module pills
// of each style and what its stretch-intensity slider drives. The pills must name the
// chain the engine runs for the style, module for module in its order, with the low-pass
// the engine adds to a chain that has no filter: the catalog tests hold every style and
// factory preset to the engine's plan.

#include "model/catalog_tables.h"
#include "model/data_models.h"

#include <utility>

namespace vantelo
{
namespace
{
// Every style starts from this one: its macro slider drives paulstretch's stretch_factor from 3 to
// 100. A chain without paulstretch, such as Spectral's, has to replace these values through
// withMacro, or the slider would name a module that is not among the pills.
StyleDef style (const char* id, const char* name, const char* description, std::vector<std::string> modules)
{
    StyleDef s;
    s.id = id;
    s.name = name;
    s.description = description;
    // The list arrives by value, so the braces written at the call become a temporary whose
    // strings are moved into the style instead of being copied again.
    s.modules = std::move (modules);
    s.macroModule = "paulstretch";
    s.macroParam = "stretch_factor";
    s.macroLabel = "Stretch";
    // These ends equal kStretchRange in slider_ranges.h but are written out as whole numbers here,
    // so a change to one needs the same change to the other.
    s.macroMin = 3;
    s.macroMax = 100;
    s.macroUnit = "x";
    return s;
}

// Takes a finished style and replaces all six macro fields in one go, so that no stretch default
// is left beside another module's parameter. The module passed in must be one of the style's own
// pills; Spectral, for instance, passes spectral_blur, the third of its five.
StyleDef withMacro (StyleDef s, const char* module, const char* param, const char* label, int min, int max, const char* unit)
{
    s.macroModule = module;
    s.macroParam = param;
    s.macroLabel = label;
    s.macroMin = min;
    s.macroMax = max;
    s.macroUnit = unit;
    return s;
}

// The order of the push_backs is the order allStyles() hands out, with Random first. An id and its
// display name may differ ("lumineux" is shown as "Luminous"), and the preset rows refer to the
// id, so a name can be reworded freely while a new id must also be entered in the rows that use
// it.
std::vector<StyleDef> buildStyles()
{
    std::vector<StyleDef> styles;
    // Random has no pills because its module list is empty, and isRandom marks it for callers. It
    // still carries the stretch macro that style() sets. It is held in a local because the flag
    // can only be set after style() has returned.
    auto random = style ("random", "Random", "Random selection - chaos controls effect count", {});
    random.isRandom = true;
    styles.push_back (std::move (random));

    styles.push_back (style ("lumineux",
                             "Luminous",
                             "Celestial cathedral textures - shimmer, sacred resonances",
                             { "paulstretch", "lowpass", "chord_layer", "resonator", "shimmer_reverb", "stereo_width" }));
    // Two factory rows share this style with very different stretches: abyss uses 35 and
    // infinite_drone uses 100, the top of the macro's range. A change to these pills therefore
    // concerns both.
    styles.push_back (style ("sombre",
                             "Dark",
                             "Dark and deep atmospheres - heavy bass, menacing",
                             { "paulstretch", "lowpass", "spectral_blur", "reverb", "breathing" }));
    styles.push_back (style ("chaud",
                             "Warm",
                             "Warm and organic drones - tape, slow breathing",
                             { "paulstretch", "lowpass", "tape_saturation", "formant", "breathing", "reverb" }));
    styles.push_back (style ("spatial",
                             "Spatial",
                             "Cosmic and spatial ambiances - infinite drones",
                             { "paulstretch", "temporal_evolution", "lowpass", "delay", "reverb", "stereo_width" }));
    // Tape saturation stands before the low-pass here but after it in Warm. The order of the pills
    // carries meaning, so the lists must not be sorted or made uniform.
    styles.push_back (style ("vintage",
                             "Vintage",
                             "Nostalgic lo-fi ambient - worn cassette, analog warmth",
                             { "paulstretch", "tape_saturation", "lowpass", "bitcrush", "chorus", "reverb" }));
    styles.push_back (style ("choral",
                             "Choral",
                             "Choral and vocal textures - formants, cathedral",
                             { "paulstretch", "lowpass", "formant", "reverb", "stereo_width", "breathing" }));
    styles.push_back (style ("minimal",
                             "Minimal",
                             "Minimalist ambient - few effects, real spaces",
                             { "paulstretch", "lowpass", "reverb", "breathing", "compressor" }));
    styles.push_back (style ("aquatique",
                             "Aquatic",
                             "Underwater and aquatic sounds - modulated filters",
                             { "paulstretch", "lowpass", "phaser", "chorus", "delay", "reverb" }));
    // The chain opens with spectral_freeze and holds no paulstretch, so the slider drives the blur
    // instead, from 1 to 10 with an empty unit. The frozen_time row relies on this range: its 1 is
    // the lowest step here, but would lie below the 3 of the default stretch macro.
    styles.push_back (withMacro (style ("spectral",
                                        "Spectral",
                                        "Advanced spectral processing - crystalline Dizizezid-style freeze",
                                        { "spectral_freeze", "lowpass", "spectral_blur", "shimmer_reverb", "stereo_width" }),
                                 "spectral_blur",
                                 "blur_amount",
                                 "Blur Amount",
                                 1,
                                 10,
                                 ""));
    // This is the longest chain of the catalog, with ten modules. Bitcrush sits in the middle of
    // it, ahead of the temporal and spatial modules.
    styles.push_back (style ("evolutif",
                             "Evolving",
                             "Sound mutation - spectral morphing, harmonic shift",
                             { "paulstretch",
                               "lowpass",
                               "spectral_morph",
                               "harmonic_shift",
                               "bitcrush",
                               "temporal_evolution",
                               "breathing",
                               "delay",
                               "reverb",
                               "stereo_width" }));
    // No factory row names this style, nor nuage or cristallin, so a change to these three touches
    // no preset.
    styles.push_back (style ("resonant",
                             "Resonant",
                             "Harmonic resonances - resonators, rich harmonics",
                             { "paulstretch", "lowpass", "harmonic_shift", "resonator", "chord_layer", "reverb" }));
    // Another chain without paulstretch. Its slider sets the shimmer_amount of the next-to-last
    // module in percent, from 5 to 70, and the 30 of the synthwave_dreams row is read on that
    // scale rather than as a stretch of 30x.
    styles.push_back (withMacro (
        style (
            "retro",
            "Retro",
            "80s synthwave ambiances - dreamy spectral freeze",
            { "spectral_freeze", "tape_saturation", "lowpass", "spectral_blur", "chorus", "delay", "shimmer_reverb", "stereo_width" }),
        "shimmer_reverb",
        "shimmer_amount",
        "Glow",
        5,
        70,
        "%"));
    // The blur comes before the low-pass here, while Cloud has the two the other way round;
    // otherwise their lists differ only in having reverb or delay before the shimmer.
    styles.push_back (style ("brumeux",
                             "Foggy",
                             "Dense sound fog - spectral blur, infinite reverbs",
                             { "paulstretch", "spectral_blur", "lowpass", "reverb", "shimmer_reverb", "stereo_width" }));
    styles.push_back (
        style ("pulsant",
               "Pulsing",
               "Cosmic pulsations - slow tremolo, shimmer",
               { "paulstretch", "lowpass", "harmonic_tremolo", "polyrhythm_tremolo", "shimmer_reverb", "stereo_width" }));
    styles.push_back (
        style ("alien",
               "Alien",
               "Alien sounds - frequency shift, ring mod, glitch",
               { "paulstretch", "lowpass", "spectral_morph", "frequency_shifter", "ring_mod", "glitch", "delay", "reverb" }));
    styles.push_back (style ("nuage",
                             "Cloud",
                             "Dense sound clouds - diffuse ethereal textures",
                             { "paulstretch", "lowpass", "spectral_blur", "delay", "shimmer_reverb", "stereo_width" }));
    styles.push_back (style ("organique",
                             "Organic",
                             "Organic evolving textures - long breathing and warmth",
                             { "paulstretch", "lowpass", "temporal_evolution", "tape_saturation", "breathing", "reverb" }));
    styles.push_back (style ("drone_profond",
                             "Deep Drone",
                             "Deep drones with phase-locking - enhanced Dizizezid stretch",
                             { "paulstretch", "lowpass", "tape_saturation", "breathing", "reverb", "stereo_width" }));
    // The high-pass already counts as this chain's filter, so no low-pass pill is listed. Among
    // the styles with a fixed chain it is the only one without a low-pass.
    styles.push_back (style ("cristallin",
                             "Crystalline",
                             "Crystalline sparkling textures - high shimmer + harmonics",
                             { "paulstretch", "highpass", "harmonic_shift", "shimmer_reverb", "delay", "stereo_width" }));
    // The slider drives the second module of the chain, and its range starts at 0, unlike the
    // other macros, whose lowest values are 1, 3 or 5. The dna_splice row sets 65 on this scale.
    styles.push_back (withMacro (
        style ("chimera",
               "Chimera",
               "Spectral DNA fusion - cross-synthesis and morphing hybrid textures",
               { "spectral_freeze", "spectral_crosssynth", "spectral_morph", "lowpass", "shimmer_reverb", "stereo_width" }),
        "spectral_crosssynth",
        "morph_depth",
        "Fusion",
        0,
        100,
        "%"));
    // Drives the same module, parameter and range as Spectral's macro and differs only in the
    // label the user sees. The ancient_chant row's 5 is thus a middle value, not a small stretch.
    styles.push_back (withMacro (
        style ("sacred",
               "Sacred",
               "Ancient ritual drones - resonator harmonics shaped by vocal formants",
               { "spectral_freeze", "lowpass", "resonator", "formant", "spectral_blur", "reverb", "breathing", "stereo_width" }),
        "spectral_blur",
        "blur_amount",
        "Halo",
        1,
        10,
        ""));
    return styles;
}

// Turns a table of plain literals into the preset list, keeping the order of the rows. A new row
// must name a style id from buildStyles() and give a stretchIntensity inside that style's macro
// range: 1 to 10 for spectral and sacred, 5 to 70 for retro, 0 to 100 for chimera and 3 to 100 for
// the others.
std::vector<FactoryPresetDef> buildPresets()
{
    // The rows fill these fields by position. Swapping two neighbours of the same type, such as
    // chaos and brightness, still compiles, so check a new row column by column.
    struct Row
    {
        const char* id;
        const char* name;
        const char* description;
        const char* styleId;
        // Chaos fits 0 to 100 and brightness -100 to 100, as in kChaosRange and kBrightnessRange.
        // The third number has no fixed scale, since its meaning comes from the macro of the row's
        // style.
        int chaos, brightness, stretchIntensity;
        float targetDuration;
    };
    const Row rows[] = {
        { "dreamy_voice", "Dreamy Voice", "Ethereal voices and floating choral textures", "choral", 40, 20, 20, 3.0f },
        { "deep_space", "Deep Space", "Interstellar journeys and cosmic ambiances", "spatial", 60, -30, 25, 4.0f },
        { "tape_memories", "Tape Memories", "Lo-fi nostalgia and analog warmth", "vintage", 50, -10, 15, 2.5f },
        { "cathedral", "Cathedral", "Celestial reverberations and divine light", "lumineux", 35, 40, 30, 3.5f },
        { "abyss", "Abyss", "Dark depths and menacing atmospheres", "sombre", 70, -50, 35, 4.0f },
        { "pure_silence", "Pure Silence", "Pure minimalism and contemplative spaces", "minimal", 10, -15, 50, 4.0f },
        { "warm_embrace", "Warm Embrace", "Fireplace warmth and enveloping drones", "chaud", 20, -15, 35, 4.0f },
        { "infinite_drone", "Infinite Drone", "Extreme 100x drone - maximum stretch for meditation", "sombre", 30, -40, 100, 10.0f },
        { "frozen_time", "Frozen Time", "Crystalline pad - Dizizezid-style spectral freeze", "spectral", 15, -15, 1, 8.0f },
        { "deep_ocean", "Deep Ocean", "Deep sea dive and abyssal pressures", "aquatique", 30, -85, 50, 5.0f },
        { "dense_fog", "Dense Fog", "Foggy layers 60x - drowned landscapes", "brumeux", 25, -40, 65, 6.0f },
        { "synthwave_dreams", "Synthwave Dreams", "Crystalline 80s pads - Blade Runner neons", "retro", 35, 20, 30, 4.0f },
        { "sound_mutation", "Sound Mutation", "Radical metamorphosis - spectral morphing", "evolutif", 50, -20, 70, 7.0f },
        { "alien_contact", "Alien Contact", "Corrupted transmissions and glitched signals", "alien", 70, -15, 45, 5.0f },
        { "cosmic_pulse", "Cosmic Pulse", "Slow majestic pulsations in spatial immensity", "pulsant", 40, 15, 40, 5.0f },
        { "deteriorating_memories",
          "Deteriorating Memories",
          "Tape loop erosion - analog decay and vintage haze",
          "vintage",
          75,
          -20,
          40,
          5.0f },
        { "harmonic_healing",
          "Harmonic Healing",
          "Deep resonant drones for meditation (EXTREME stretch)",
          "drone_profond",
          5,
          10,
          100,
          10.0f },
        { "forest_breathing",
          "Forest Breathing",
          "Organic nature-inspired warmth - gentle breathing textures",
          "organique",
          20,
          -5,
          60,
          6.0f },
        { "dna_splice", "DNA Splice", "Organic mutation - spectral hybridization of two sound identities", "chimera", 55, 0, 65, 5.0f },
        { "ancient_chant", "Ancient Chant", "Eternal ritual drone - formant resonance through spectral haze", "sacred", 15, 5, 5, 10.0f },
    };

    std::vector<FactoryPresetDef> presets;
    // The values are again passed by position, so a field added or moved in Row has to be matched
    // here and in the order FactoryPresetDef expects.
    for (const auto& r : rows)
        presets.push_back ({ r.id, r.name, r.description, r.styleId, r.chaos, r.brightness, r.stretchIntensity, r.targetDuration });
    return presets;
}
} // namespace

// The list is built on the first call and then kept until the program ends. The language makes
// that first call build it once even when several threads arrive together, and because the vector
// is const, references and pointers into it stay valid.
const std::vector<StyleDef>& Models::allStyles()
{
    static const std::vector<StyleDef> styles = buildStyles();
    return styles;
}

const StyleDef* Models::findStyle (std::string_view id)
{
    return catalog::findById (allStyles(), id);
}

// Built on first use like the styles, but independent of them: a preset holds only the id of its
// style, so neither list has to exist before the other.
const std::vector<FactoryPresetDef>& Models::allPresets()
{
    static const std::vector<FactoryPresetDef> presets = buildPresets();
    return presets;
}

const FactoryPresetDef* Models::findPreset (std::string_view id)
{
    return catalog::findById (allPresets(), id);
}
} // namespace vantelo
