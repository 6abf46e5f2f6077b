#pragma once
// The engine's built-in Dreamscape data: per style the module chain and the parameter
// ranges the chain runner draws from, the factory presets' range overrides, and the
// brightness overrides and module weights.
//
// The chain runner draws a module's parameters in the iteration order of its range table
// (core/param_table.h), which depends on the order its entries were added in. Every table
// here therefore adds its entries one by one in a fixed order; reordering an entry changes
// the sound of a seed.

#include "core/engine_types.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace vantelo
{
/** One style's record: its chain, its ranges and the parameter the intensity control sets. */
struct EngineStyleData
{
    std::vector<std::string> moduleChain;
    /** Drawn as they stand: a style's range may reach past its module's editor range. */
    ParamRangeMap paramRanges;
    bool isRandom = false; ///< the chain is drawn by buildRandomChain instead
    std::string intensityModule = "paulstretch";
    std::string intensityParam = "stretch_factor";
    float intensityMin = 3.0f; ///< value at intensity 0
    float intensityMax = 100.0f; ///< value at intensity 100
};

/** The record of a style id (exact, case-sensitive match); unknown ids get a plain
    paulstretch -> lowpass -> reverb record. Built afresh on each call. */
EngineStyleData getStyleData (const std::string& styleId);

/** The 22 style ids in table order, built once and kept until the program ends. */
const std::vector<std::string>& getAllStyleNames();

/** The range overrides of a factory preset; empty for ids without entries. */
ParamRangeMap getFactoryPresetOverrides (const std::string& presetId);

/** The style a factory preset builds on, or nullptr for an id that is not a factory preset. */
const char* getFactoryPresetStyle (const std::string& presetId);

/** The 15 factory preset ids in table order, built once and kept until the program ends. */
const std::vector<std::string>& getAllFactoryPresetIds();

/** Extra parameter ranges for a brightness (-100 dark .. 100 bright; not limited). */
ParamRangeMap getBrightnessParamOverrides (int brightness);

/** Factors on the random chain pool's module weights for a brightness. */
std::unordered_map<std::string, float> getBrightnessWeightAdjustments (int brightness);
} // namespace vantelo
