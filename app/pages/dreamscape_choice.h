#pragma once
// The rules of the Dreamscape page that need no window: one choice of style and sliders
// and the ways between it and a factory row, a saved preset and a run; what a saved preset
// stores, what its card shows, which modules the chain preview lists, the style glyphs,
// and the seed texts. The controller turns these into window rows.

#include "model/data_models.h"
#include "model/slider_ranges.h"
#include "store/preset_manager.h"

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace vantelo::dreamscape
{
/** A saved chain preset applied to the Dreamscape page: its next generation runs this chain. */
struct ActiveChainPreset
{
    std::string id;
    std::string name;
    std::vector<ChainItem> chain;
    uint32_t seed = 0;
    double targetDuration = 0.0; // minutes
};

/** One Dreamscape choice: a style and the four sliders, in the page's own numbers (the
    window's sliders are floats; the Duration is in minutes). A factory row, a saved preset,
    the page and a run each hold one in their own types; the functions below are the one
    way between them, so each copy is said once. */
struct DreamscapeChoice
{
    std::string styleId;
    float chaos = 0.0f;
    float brightness = 0.0f;
    float stretchIntensity = 0.0f;
    float minutes = 0.0f;
};

/** The id of the style at a position of the style grid; "lumineux" when there is none. */
std::string styleIdAt (int styleIndex);

/** What choosing a factory row sets. */
DreamscapeChoice choiceOf (const FactoryPresetDef& row);

/** What applying a saved Dreamscape preset sets, its Duration within the page's range. */
DreamscapeChoice choiceOf (const CustomPresetDef& preset);

/** What a Dreamscape generation runs with: the sliders cut toward zero (as a saved preset
    stores them) and the minutes the Duration's readout shows. */
struct DreamscapeRun
{
    std::string styleId;
    std::string presetId; // the factory row chosen, or ""
    int chaos = 0;
    int brightness = 0;
    int intensity = 0;
    float minutes = 0.0f;
};
DreamscapeRun runOf (const DreamscapeChoice& choice, std::string presetId);

/** The glyph a result card shows for a style; "" for any id without one. */
std::string styleIcon (std::string_view styleId);

/** A stored date as a card shows it: the day alone of the store's full form. */
std::string cardDate (const std::string& date);

/** A seed text read as the save dialog reads it: leading blanks skipped, the leading
    decimal digits taken (the rest ignored), cut to its low 32 bits; 0 when the text does
    not begin with a number or the number does not fit in 64 bits. */
uint32_t seed32FromText (const std::string& text);

/** One new Dreamscape seed: 1 to 2^64 - 1, from a generator seeded by the device. */
uint64_t drawDreamscapeSeed (std::random_device& device);

/** A preset's duration kept inside a slider's range. */
float clampMinutes (double minutes, SliderRange range);

/** Minutes as the Duration readouts show them: the single-precision slider value rounded
    to a tenth, halves away from zero. A run and a saved preset take this value, so what
    the page reads is what runs and what is stored. */
double shownMinutes (double minutes);

/** The minutes a run is given for a slider value: the shown minutes as the nearest float
    not below them, so the result is never a sample short of what the readout promised
    (1.3 min gives 1:18, not 1:17). */
float runMinutes (double minutes);

/** What the Dreamscape page saves: the chain preset when one is applied (so the stored
    preset is what the dialog listed), else the style and the three sliders; the Duration
    as its readout shows it, either way. */
CustomPresetDef dreamscapePreset (const DreamscapeChoice& choice, const ActiveChainPreset* chainPreset = nullptr);

/** What the Custom page saves: its chain (bypassed items included), seed and duration. */
CustomPresetDef customPreset (const std::vector<ChainItem>& chain, const std::string& seedText, float duration);

/** The module ids the chain preview lists, and whether it shows the random note instead.
    A chain preset lists its bypassed items too, flagged, so the preview can show that they
    will not run. */
struct PreviewModules
{
    std::vector<std::string> modules;
    std::vector<bool> bypassed; // one flag per entry of `modules`
    bool isRandom = false;
};
PreviewModules previewModules (const ActiveChainPreset* chainPreset, int styleIndex);

/** The three kinds of saved preset, and what choosing one does. */
enum class SavedKind
{
    chain, // applied to the Dreamscape page as a chain preset
    dreamscape, // sets the style and springs the sliders
    seedOnly // an older kind: its chain is rebuilt from the seed and opened in Custom
};
SavedKind savedKind (const CustomPresetDef& preset);

/** The chain a seed-only preset stands for (its item ids start at 0). */
std::vector<ChainItem> chainOfSeedPreset (const CustomPresetDef& preset);
} // namespace vantelo::dreamscape
