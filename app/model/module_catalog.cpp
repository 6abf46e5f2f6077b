// The module catalog: the 37 modules a user can put into a Custom chain, with the
// parameters their engine modules declare. The table order is part of the chain code
// format (a code names a module by its position here), so rows must never be reordered.

#include "model/catalog_tables.h"
#include "model/data_models.h"

#include "vantelo/module_parameters.h"

#include <utility>

namespace vantelo
{
namespace
{
/** The editor's view of a parameter the engine declares; a "%" value shows its
    fraction times 100, or as a share of a small maximum. */
ModuleParameterDef editorView (const ParamSpec& spec)
{
    ModuleParameterDef p;
    p.id = spec.id;
    p.label = spec.label;
    p.defaultValue = spec.defaultValue;
    p.minValue = spec.range.min;
    p.maxValue = spec.range.max;
    // The unit also steers displayScale below. With "%" the scale is 100, so 0.35 shows as 35;
    // with another unit it is 1. shareOfMax overrides both and needs a nonzero maximum: 0.02 gives
    // 100 / 0.02 = 5000, and 0.01 shows as 50.
    p.unit = spec.unit;
    // drawParameter divides by the step, so a parameter with a range to draw from needs a nonzero
    // one. The step times displayScale also decides how many decimals formatParamDisplay shows.
    p.step = spec.step;
    // The order carries meaning: formatParamDisplay rounds value - minValue to an index, so the
    // first label belongs to minValue. With a minimum of 0, the value 2 gives 2.5, cut to index 2.
    p.options.assign (spec.options.begin(), spec.options.end());
    // single precision on purpose: the shown texts depend on it
    p.displayScale = spec.shareOfMax ? 100.0f / spec.range.max : (p.unit == "%" ? 100.0f : 1.0f);
    return p;
}

// Fills the table in call order, one row per add. The rows give the id, description, category,
// tier and weight; the parameters and conflicts are looked up by the id, so it must be spelled as
// in those tables.
std::vector<EffectModuleDef> buildModules()
{
    using C = ModuleCategory;
    using T = ChainTier;
    std::vector<EffectModuleDef> modules;

    // The parameters are the ones the engine's module declares for an editor, in its order.
    auto add = [&modules] (const char* id, const char* description, C category, T tier, int weight) {
        EffectModuleDef m;
        m.id = id;
        m.description = description;
        m.category = category;
        // A generated chain is sorted by tier, and modules of the same tier keep the order they
        // were drawn in.
        m.tier = tier;
        // A seeded draw enters the module this many times in its list, so among the same
        // candidates weight 3 is three times as likely as weight 1. Zero or less keeps it from
        // being drawn. Changing a weight changes the chains that existing seeds give.
        m.weight = weight;
        // A parameter that is not shown gets no entry in a chain item and no draw. A draw over a
        // nonempty range takes two generator steps, so showing, hiding or moving a parameter can
        // shift all later draws of a seed.
        for (const auto& spec : moduleParameters (id))
            if (spec.shown())
                m.params.push_back (editorView (spec));
        // A module without a row keeps an empty conflict set. The seeded draw reads conflictMap
        // itself and looks only at the candidate's own row, so a pair must stand in both rows to
        // be kept apart whichever is drawn first.
        if (auto it = catalog::conflictMap().find (m.id); it != catalog::conflictMap().end())
            m.conflicts.insert (it->second.begin(), it->second.end());
        modules.push_back (std::move (m));
    };

    add ("paulstretch", "Extreme time-stretching (12-100x) via FFT phase randomization", C::timeStretch, T::source, 3);
    add ("spectral_freeze", "Freeze spectral content into infinite drones", C::timeStretch, T::source, 1);
    add ("lowpass", "IIR low-pass filter with optional LFO modulation", C::filter, T::shape, 2);
    add ("highpass", "IIR high-pass filter", C::filter, T::shape, 1);
    add ("eq_parametric", "4-band parametric equalizer", C::filter, T::shape, 1);
    add ("reverb", "Freeverb reverb with LFO on wet mix", C::spatial, T::spatial, 3);
    add ("shimmer_reverb", "Shimmer reverb (pitch shift octave up + feedback)", C::spatial, T::spatial, 3);
    add ("delay", "Echo/delay with feedback", C::spatial, T::spatial, 2);
    add ("stereo_width", "Haas-effect stereo enhancement", C::spatial, T::spatial, 2);
    // Category and tier are independent: chorus is named under Spatial, but a generated chain
    // places it with the color modules.
    add ("chorus", "Chorus effect (modulated delay)", C::spatial, T::color, 3);
    add ("phaser", "Phaser (allpass cascade)", C::spatial, T::color, 2);
    add ("spectral_blur", "Time-frequency blurring", C::spectral, T::shape, 2);
    add ("spectral_morph", "Morphing between spectral frames", C::spectral, T::shape, 2);
    add ("spectral_gate", "Spectral gating", C::spectral, T::shape, 1);
    add ("spectral_crosssynth", "Spectral cross-synthesis", C::spectral, T::color, 1);
    add ("tremolo", "Amplitude modulation", C::modulation, T::color, 1);
    add ("harmonic_tremolo", "Frequency-aware tremolo", C::modulation, T::color, 1);
    add ("polyrhythm_tremolo", "Polyrhythmic modulation", C::modulation, T::color, 2);
    add ("breathing", "Organic amplitude variation", C::modulation, T::spatial, 2);
    add ("micro_drift", "Sub-audible micro-detuning", C::modulation, T::master, 1);
    add ("temporal_evolution", "Time-based parameter evolution", C::modulation, T::shape, 3);
    add ("ring_mod", "Ring modulation", C::modulation, T::color, 1);
    add ("pitch", "Pitch shifting (Rubber Band)", C::pitch, T::shape, 1);
    add ("pitch_drift", "Organic pitch variation via LFO", C::pitch, T::color, 2);
    add ("harmonic_shift", "Harmonic shift quantized to musical scales", C::pitch, T::shape, 2);
    add ("frequency_shifter", "Frequency shifting (phase vocoder)", C::pitch, T::shape, 1);
    add ("chord_layer", "Layer harmonic chords on top", C::pitch, T::color, 2);
    add ("resonator", "Sympathetic resonance bank", C::pitch, T::color, 1);
    add ("formant", "Vowel formant filters (A, E, I, O, U)", C::pitch, T::color, 1);
    add ("tape_saturation", "Analog tape saturation with wow/flutter", C::distortion, T::shape, 3);
    add ("bitcrush", "Bit-depth reduction", C::distortion, T::shape, 1);
    add ("stutter", "Stuttering/glitch buffer effects", C::distortion, T::color, 1);
    add ("glitch", "Random glitch effects", C::distortion, T::color, 1);
    add ("compressor", "Dynamic range compressor", C::dynamics, T::master, 2);
    add ("normalize", "Loudness normalization", C::dynamics, T::master, 1);
    add ("fade", "Fade in/out", C::utility, T::master, 1);
    // The last row, at index 36. A further module goes after it so that the positions above hold.
    // It also joins the seeded pool unless excludedFromGeneration names it, and a longer weighted
    // list can change what existing seeds draw.
    add ("reverse", "Time reversal", C::utility, T::color, 1);

    return modules;
}
} // namespace

const std::vector<EffectModuleDef>& Models::allModules()
{
    // Built on the first call and kept until the program ends, so the module pointers that the
    // seeded draw collects from it stay valid. The language runs the initializer once even if
    // several threads make the first call together.
    static const std::vector<EffectModuleDef> modules = buildModules();
    return modules;
}

// The caller must check for null: generateFromLegacySeed skips a style's module that is not found
// and takes no generator steps for it.
const EffectModuleDef* Models::findModule (std::string_view id)
{
    return catalog::findById (allModules(), id);
}

// Null covers both a parameter that is not found and one without a random range of its own; for
// either, the caller falls back to the parameter's whole range.
const ParamRange* catalog::findRandomRange (std::string_view moduleId, std::string_view paramId)
{
    const auto* spec = findParameter (moduleParameters (moduleId), paramId);
    // The pointer reaches into the parameter's spec, so it is valid only as long as that spec is.
    return spec != nullptr && spec->ownRandomRange ? &spec->random : nullptr;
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
    // Reached only by a value outside the enum, such as one cast from an integer.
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
    // Here such a value gives an empty subtitle, while its name reads "Unknown".
    return {};
}

std::string tierName (ChainTier tier)
{
    switch (tier)
    {
        case ChainTier::source: return "Source";
        case ChainTier::shape: return "Shape";
        case ChainTier::color: return "Color";
        // The same text as the category's name, so the text alone does not tell a tier from a
        // category.
        case ChainTier::spatial: return "Spatial";
        case ChainTier::master: return "Master";
    }
    return "Unknown";
}
} // namespace vantelo
