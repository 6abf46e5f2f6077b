#pragma once
// Small stateless helpers of the controller: result names, file names, texts, the WAV size
// estimate and the fingerprint of a Custom chain. No side effects; any thread.

#include "model/data_models.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vantelo::ControllerUtils
{
/** Bytes of a 24-bit WAV of that length, header included. */
uint64_t estimatedWavBytes (float seconds, int sampleRate, int channels);
/** Progress only moves forward (equal values are taken). */
bool shouldUpdateProgress (float next, float stored);
/** "spectral_freeze" -> "Spectral Freeze". */
std::string prettyModuleName (const std::string& moduleId);
/** "<input stem>_<tag>_<number>_<low 24 bits as 6 hex digits>". */
std::string resultDisplayName (const std::string& inputFileName, const std::string& tag, uint64_t number);
/** The part of a result's name after the input's stem: "_<tag>_<number>_<hex>", what tells
    two results of one input apart. */
std::string resultNameTail (const std::string& tag, uint64_t number);
/** "m:ss" of the whole seconds (toward zero). */
std::string formatDuration (float seconds);
/** "vantelo_<ms>_<counter>.wav". */
std::string tempOutputFilename (int64_t ms, int counter);
/** Fingerprint of module ids, order, bypass flags and parameter values to 1/1000; 0 for
    an empty chain, never 0 otherwise. */
uint32_t computeChainHash (const std::vector<ChainItem>& chain);
} // namespace vantelo::ControllerUtils
