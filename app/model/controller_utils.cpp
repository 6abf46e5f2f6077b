/*
 * Builds result and file names, formats durations, estimates WAV sizes and fingerprints chains.
 * The functions share no state and need no order of calls. A full result name is the input's stem
 * plus the text from resultNameTail, so both forms stay in step. The fingerprint follows the
 * chain's order but sorts each item's parameters by name, so equal chains give equal values.
 */
#include "model/controller_utils.h"

#include "model/data_models.h"
#include "vantelo/fnv1a.h"
#include "vantelo/saturate.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace vantelo::ControllerUtils
{
uint64_t estimatedWavBytes (float seconds, int sampleRate, int channels)
{
    // Multiplying in float keeps large inputs from overflowing int. For example, 10 s at 48000 Hz
    // in 2 channels gives 2880000 bytes, or 2880044 with the header.
    const float bytes = static_cast<float> (sampleRate) * seconds * static_cast<float> (channels) * 3.0f;
    // Negative, NaN and too large products must not reach an undefined conversion.
    constexpr uint64_t header = 44;
    if (! (bytes > 0.0f))
        return header;
    // The literal is 2^64, the first value that no longer fits in uint64_t.
    if (bytes >= 18446744073709551616.0f)
        return UINT64_MAX;
    const uint64_t data = static_cast<uint64_t> (bytes);
    return data > UINT64_MAX - header ? UINT64_MAX : data + header;
}

bool shouldUpdateProgress (float next, float stored)
{
    return next >= stored;
}

std::string prettyModuleName (const std::string& id)
{
    return Models::moduleDisplayName (id);
}

std::string resultDisplayName (const std::string& inputFileName, const std::string& tag, uint64_t number)
{
    return std::filesystem::path (inputFileName).stem().string() + resultNameTail (tag, number);
}

std::string resultNameTail (const std::string& tag, uint64_t number)
{
    // The absolute value as a signed number, taken in unsigned arithmetic so 2^63 is defined.
    const uint64_t magnitude = (number >> 63) != 0 ? ~number + 1 : number;
    char hex[16];
    // The mask keeps the text at six digits. A number of 2^64 - 1 has magnitude 1, so the name
    // ends in "_000001" while its decimal part still reads 18446744073709551615.
    std::snprintf (hex, sizeof (hex), "%06" PRIx64, magnitude & 0xFFFFFFu);
    return "_" + tag + "_" + std::to_string (number) + "_" + hex;
}

std::string formatDuration (float seconds)
{
    const int64_t t = std::isfinite (seconds) ? saturateToInt64 (seconds) : 0;
    char text[48];
    std::snprintf (text, sizeof (text), "%" PRId64 ":%02d", t / 60, static_cast<int> (std::llabs (t % 60)));
    return text;
}

std::string tempOutputFilename (int64_t ms, int counter)
{
    return "vantelo_" + std::to_string (ms) + "_" + std::to_string (counter) + ".wav";
}

uint32_t computeChainHash (const std::vector<ChainItem>& chain)
{
    if (chain.empty())
        return 0;
    Fnv1a fnv;
    // Bytes are mixed as signed 8-bit values widened to 32 bits, one step each.
    const auto mixText = [&fnv] (const std::string& text) {
        // The signed char cast makes the result independent of whether plain char is signed: byte
        // 0xE9 is mixed as 0xFFFFFFE9 either way.
        for (const char c : text)
            fnv.addWord (static_cast<uint32_t> (static_cast<int32_t> (static_cast<signed char> (c))));
    };
    for (const auto& item : chain)
    {
        mixText (item.module);
        fnv.addWord (item.bypassed ? 1u : 0u);
        std::vector<const std::pair<const std::string, float>*> params;
        params.reserve (item.params.size());
        for (const auto& entry : item.params)
            params.push_back (&entry);
        // An unordered_map has no fixed iteration order; without this sort, equal chains could
        // hash differently.
        std::sort (params.begin(), params.end(), [] (const auto* a, const auto* b) { return a->first < b->first; });
        for (const auto* entry : params)
        {
            mixText (entry->first);
            fnv.addWord (static_cast<uint32_t> (saturatedThousandths (entry->second)));
        }
    }
    return fnv.hash != 0 ? fnv.hash : 1u;
}
} // namespace vantelo::ControllerUtils
