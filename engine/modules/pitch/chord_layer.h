#pragma once

#include "core/module_base.h"

#include <array>
#include <vector>

namespace vantelo
{
/** One chord: semitone offsets from the input pitch, one voice per interval. */
struct ChordType
{
    const char* name;
    std::vector<int> intervals;
};

/** The chord table; the row index is the chord index. */
extern const std::array<ChordType, 16> CHORD_TYPES;

/**
    Layers one pitch-shifted voice per chord interval over the dry signal. Each voice is
    the input shifted by a two-stage cubic resampling round trip (so it keeps the input's
    length and timing), detuned at random by up to detune_cents, scaled by voice_gain and
    added; a peak limit closes the call.
*/
class ChordLayerModule : public ModuleBase
{
public:
    ModuleResult process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                          const ModuleProgressFn& progress) override;
    const char* name() const override { return "chord_layer"; }
    const char* description() const override { return "Chord layer - ajoute des harmoniques pour creer des accords"; }
    std::span<const ParamSpec> parameters() const override;
};
} // namespace vantelo
