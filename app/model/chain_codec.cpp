// The chain code format. Field by field, most significant bit first:
//   version (4, always 10), seed high half (32), seed low half (32), item count (4, 1..15),
//   per item: module index (6), bypassed (1), parameter count (6),
//     per parameter in ascending index: parameter index (8), value bits (32),
//     right flag (1) and, when set, the right-channel value bits (32).
// The bits fill bytes from the top, a CRC-8 byte follows, and the bytes are written in
// base 62 with each leading zero byte as one "0". Both index lists are part of the
// format: reordering either changes the meaning of every existing code.

#include "model/chain_codec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <unordered_map>

namespace vantelo::ChainCodec
{
namespace
{
constexpr uint32_t formatVersion = 10;
constexpr int maxItems = 15;
constexpr int maxEntries = 63;

// Rejecting longer texts up front keeps a pasted wall of text from costing
// quadratic base conversion time. The longest code is 15 items of 63 entries that
// all carry a right value, 8658 bytes; log2(62) > 5.954 bounds its digit count.
constexpr size_t maxCodeBytes = (72 + maxItems * (13 + maxEntries * (41 + 32)) + 7) / 8 + 1;
constexpr size_t maxCodeChars = maxCodeBytes * 8 * 1000 / 5954 + 1;

constexpr std::string_view alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

const std::vector<std::string>& canonicalModules()
{
    static const std::vector<std::string> ids = [] {
        std::vector<std::string> list;
        for (const auto& module : Models::allModules())
            list.push_back (module.id);
        return list;
    }();
    return ids;
}

const std::vector<std::string>& canonicalParams()
{
    static const std::vector<std::string> names {
        "stretch_factor",
        "window_size_sec",
        "phase_seed",
        "freeze_position",
        "freeze_duration",
        "capture_width",
        "spectral_tilt",
        "magnitude_drift",
        "drift_speed",
        "organic",
        "breathe_depth",
        "spectral_smoothing",
        "phase_smoothing",
        "spectral_floor",
        "cutoff",
        "resonance",
        "order",
        "lfo_enabled",
        "lfo_rate",
        "lfo_depth",
        "lfo_shape",
        "low_gain_db",
        "low_freq",
        "mid1_gain_db",
        "mid1_freq",
        "mid1_q",
        "mid2_gain_db",
        "mid2_freq",
        "mid2_q",
        "high_gain_db",
        "high_freq",
        "room_size",
        "damping",
        "wet",
        "wet_lfo_enabled",
        "wet_lfo_rate",
        "wet_lfo_depth",
        "wet_lfo_shape",
        "decay",
        "shimmer_amount",
        "pre_delay_ms",
        "modulation_rate",
        "modulation_depth",
        "delay_time",
        "feedback",
        "feedback_lfo_enabled",
        "feedback_lfo_rate",
        "feedback_lfo_depth",
        "feedback_lfo_shape",
        "haas_delay_ms",
        "haas_amount",
        "movement",
        "movement_rate",
        "rate",
        "depth",
        "voices",
        "stages",
        "center_freq",
        "blur_amount",
        "time_blur",
        "capture_pos_a",
        "capture_pos_b",
        "morph_curve",
        "smoothness",
        "window_size",
        "threshold_db",
        "attack_ms",
        "release_ms",
        "frequency_smoothing",
        "knee_db",
        "inverse",
        "carrier_position",
        "modulator_position",
        "carrier_duration",
        "modulator_duration",
        "blend",
        "morph_speed",
        "morph_depth",
        "shape",
        "crossover_freq",
        "phase_offset",
        "waveform",
        "low_depth",
        "high_depth",
        "preset_index",
        "base_rate",
        "drift",
        "breath_rate",
        "asymmetry",
        "warmth",
        "humanize",
        "detune_cents",
        "tremolo_depth",
        "stereo_shift_ms",
        "intensity",
        "filter_depth",
        "amplitude_depth",
        "filter_period_sec",
        "amplitude_period_sec",
        "frequency",
        "semitones",
        "drift_amount",
        "drift_rate",
        "drift_shape",
        "complexity",
        "scale_index",
        "octave_shift",
        "interval_index",
        "shift_hz",
        "chord_index",
        "voice_gain",
        "root_index",
        "octave",
        "brightness",
        "mix",
        "vowel_index",
        "formant_shift",
        "drive",
        "tape_speed",
        "wow_depth",
        "flutter_depth",
        "hiss_amount",
        "bits",
        "sample_hold",
        "analog_filter",
        "dither",
        "slice_ms",
        "probability",
        "repeats",
        "reverse_prob",
        "mode",
        "stutter_rate",
        "stutter_length_ms",
        "stutter_repeats",
        "micro_silence_rate",
        "micro_silence_ms",
        "reverse_rate",
        "reverse_length_ms",
        "ratio",
        "makeup_gain_db",
        "target_db",
        "fade_in",
        "fade_out",
        "curve",
        "partial",
        "width",
        "high_width",
        "max_formant_freq",
        "segment_duration",
    };
    return names;
}

const std::unordered_map<std::string, int>& paramIndexMap()
{
    static const std::unordered_map<std::string, int> map = [] {
        std::unordered_map<std::string, int> m;
        const auto& names = canonicalParams();
        for (size_t i = 0; i < names.size(); ++i)
            m.emplace (names[i], static_cast<int> (i));
        return m;
    }();
    return map;
}

// CRC-8, polynomial 0x31, initial value 0, not reflected, no final XOR.
const std::array<uint8_t, 256>& crc8Table()
{
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> t {};
        for (int i = 0; i < 256; ++i)
        {
            auto crc = static_cast<uint8_t> (i);
            for (int bit = 0; bit < 8; ++bit)
                crc = static_cast<uint8_t> ((crc & 0x80) != 0 ? (crc << 1) ^ 0x31 : crc << 1);
            t[static_cast<size_t> (i)] = crc;
        }
        return t;
    }();
    return table;
}

uint8_t crc8 (const uint8_t* data, size_t size)
{
    const auto& table = crc8Table();
    uint8_t crc = 0;
    for (size_t i = 0; i < size; ++i)
        crc = table[crc ^ data[i]];
    return crc;
}

class BitWriter
{
public:
    void write (uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i)
        {
            if (used == 0)
                bytes.push_back (0);
            if (((value >> i) & 1u) != 0)
                bytes.back() = static_cast<uint8_t> (bytes.back() | (0x80u >> used));
            used = (used + 1) % 8;
        }
    }

    std::vector<uint8_t> bytes;

private:
    int used = 0; // bits already used in the last byte
};

class BitReader
{
public:
    BitReader (const uint8_t* d, size_t n) : data (d), size (n) {}

    /** The next bits (1 to 32), most significant first; 0 and the failed flag when
            the data end first. */
    uint32_t readBits (int n)
    {
        if (n <= 0)
            return 0;
        uint32_t value = 0;
        for (int i = 0; i < n; ++i)
        {
            if (bytePos >= size)
            {
                failed = true;
                return 0;
            }
            value = (value << 1) | ((data[bytePos] >> (7 - bitPos)) & 1u);
            if (++bitPos == 8)
            {
                bitPos = 0;
                ++bytePos;
            }
        }
        return value;
    }

    bool failed = false;

private:
    const uint8_t* data;
    size_t size;
    size_t bytePos = 0;
    int bitPos = 0;
};

// Base conversion works on 32-bit limbs, five base-62 digits at a time (62^5 < 2^32).
constexpr uint32_t digitsPerChunk = 5;
constexpr uint32_t chunkBase = 62u * 62u * 62u * 62u * 62u;

std::string bytesToBase62 (const std::vector<uint8_t>& bytes)
{
    size_t zeros = 0;
    while (zeros < bytes.size() && bytes[zeros] == 0)
        ++zeros;

    // Big-endian limbs of the bytes after the leading zeros.
    std::vector<uint32_t> limbs ((bytes.size() - zeros + 3) / 4, 0);
    for (size_t i = zeros; i < bytes.size(); ++i)
    {
        const size_t fromEnd = bytes.size() - 1 - i;
        limbs[limbs.size() - 1 - fromEnd / 4] |= static_cast<uint32_t> (bytes[i]) << (8 * (fromEnd % 4));
    }

    std::string digits; // least significant first
    size_t first = 0;
    while (first < limbs.size())
    {
        uint64_t remainder = 0;
        for (size_t i = first; i < limbs.size(); ++i)
        {
            const uint64_t current = (remainder << 32) | limbs[i];
            limbs[i] = static_cast<uint32_t> (current / chunkBase);
            remainder = current % chunkBase;
        }
        for (uint32_t d = 0; d < digitsPerChunk; ++d)
        {
            digits.push_back (alphabet[remainder % 62]);
            remainder /= 62;
        }
        while (first < limbs.size() && limbs[first] == 0)
            ++first;
    }
    while (! digits.empty() && digits.back() == '0')
        digits.pop_back();
    std::reverse (digits.begin(), digits.end());
    return std::string (zeros, '0') + digits;
}

int digitValue (char c)
{
    const auto pos = alphabet.find (c);
    return pos == std::string_view::npos ? -1 : static_cast<int> (pos);
}

/** The bytes a text stands for; none at all for a character outside the alphabet
        or for a text longer than any code. */
std::vector<uint8_t> base62ToBytes (std::string_view text)
{
    if (text.size() > maxCodeChars)
        return {};
    size_t zeros = 0;
    while (zeros < text.size() && text[zeros] == '0')
        ++zeros;

    std::vector<uint32_t> limbs; // little-endian
    for (size_t pos = zeros; pos < text.size(); pos += digitsPerChunk)
    {
        const size_t end = std::min (text.size(), pos + digitsPerChunk);
        uint64_t multiplier = 1;
        uint64_t carry = 0;
        for (size_t i = pos; i < end; ++i)
        {
            const int v = digitValue (text[i]);
            if (v < 0)
                return {};
            multiplier *= 62;
            carry = carry * 62 + static_cast<uint64_t> (v);
        }
        for (auto& limb : limbs)
        {
            const uint64_t t = limb * multiplier + carry;
            limb = static_cast<uint32_t> (t);
            carry = t >> 32;
        }
        if (carry != 0)
            limbs.push_back (static_cast<uint32_t> (carry));
    }

    std::vector<uint8_t> bytes (zeros, 0);
    bool leading = true;
    for (size_t i = limbs.size(); i-- > 0;)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
        {
            const auto byte = static_cast<uint8_t> (limbs[i] >> shift);
            if (leading && byte == 0)
                continue;
            leading = false;
            bytes.push_back (byte);
        }
    }
    return bytes;
}

/** The data bytes of a text whose check byte matches, else nothing. */
std::optional<std::vector<uint8_t>> checkedBytes (std::string_view text)
{
    auto bytes = base62ToBytes (text);
    if (bytes.size() < 2 || crc8 (bytes.data(), bytes.size() - 1) != bytes.back())
        return std::nullopt;
    bytes.pop_back();
    return bytes;
}

std::optional<float> finiteFromBits (uint32_t bits)
{
    const auto value = std::bit_cast<float> (bits);
    if (! std::isfinite (value))
        return std::nullopt; // NaN or infinity must not reach the modules
    return value;
}
} // namespace

std::string encode (const std::vector<ChainItem>& chain, uint64_t seed)
{
    if (chain.empty() || chain.size() > static_cast<size_t> (maxItems))
        return {};

    const auto& modules = canonicalModules();
    const auto& indexes = paramIndexMap();

    BitWriter out;
    out.write (formatVersion, 4);
    out.write (static_cast<uint32_t> (seed >> 32), 32);
    out.write (static_cast<uint32_t> (seed), 32);
    out.write (static_cast<uint32_t> (chain.size()), 4);

    for (const auto& item : chain)
    {
        const auto found = std::find (modules.begin(), modules.end(), item.module);
        const auto moduleIndex = found - modules.begin();
        if (found == modules.end() || moduleIndex > 63)
            return {};

        std::vector<std::pair<int, const std::string*>> entries;
        for (const auto& [name, value] : item.params)
        {
            if (name.find ('@') != std::string::npos)
                continue; // right-channel values ride along with their parameter
            if (const auto it = indexes.find (name); it != indexes.end())
                entries.emplace_back (it->second, &name);
        }
        // The count field holds at most 63; a longer item would decode differently.
        if (entries.size() > static_cast<size_t> (maxEntries))
            return {};
        std::sort (entries.begin(), entries.end());

        out.write (static_cast<uint32_t> (moduleIndex), 6);
        out.write (item.bypassed ? 1u : 0u, 1);
        out.write (static_cast<uint32_t> (entries.size()), 6);
        for (const auto& [index, name] : entries)
        {
            out.write (static_cast<uint32_t> (index), 8);
            out.write (std::bit_cast<uint32_t> (item.params.at (*name)), 32);
            const auto right = item.params.find (*name + "@1");
            out.write (right != item.params.end() ? 1u : 0u, 1);
            if (right != item.params.end())
                out.write (std::bit_cast<uint32_t> (right->second), 32);
        }
    }

    auto bytes = std::move (out.bytes);
    bytes.push_back (crc8 (bytes.data(), bytes.size()));
    return bytesToBase62 (bytes);
}

std::optional<DecodeResult> decode (std::string_view text)
{
    const auto bytes = checkedBytes (text);
    if (! bytes)
        return std::nullopt;

    BitReader in (bytes->data(), bytes->size());
    if (in.readBits (4) != formatVersion)
        return std::nullopt;
    DecodeResult result;
    result.seed = static_cast<uint64_t> (in.readBits (32)) << 32;
    result.seed |= in.readBits (32);
    const auto count = in.readBits (4);
    if (in.failed || count == 0)
        return std::nullopt;

    const auto& modules = canonicalModules();
    const auto& names = canonicalParams();
    for (uint32_t i = 1; i <= count; ++i)
    {
        const auto moduleIndex = in.readBits (6);
        if (moduleIndex >= modules.size())
            return std::nullopt;

        ChainItem item;
        item.id = static_cast<int> (i);
        item.module = modules[moduleIndex];
        item.bypassed = in.readBits (1) != 0;
        const auto entries = in.readBits (6);
        for (uint32_t e = 0; e < entries; ++e)
        {
            const auto paramIndex = in.readBits (8);
            if (paramIndex >= names.size())
                return std::nullopt;
            const auto& name = names[paramIndex];
            // A value that is not finite is not carried, exactly as chain JSON drops it.
            // A right value rides along with its parameter: when the left one is dropped,
            // so is the right, or the decoded chain would hold a right value alone, which
            // no code can carry and a shared copy would silently lose.
            const auto left = finiteFromBits (in.readBits (32));
            const auto right = in.readBits (1) != 0 ? finiteFromBits (in.readBits (32)) : std::nullopt;
            if (left)
                item.params[name] = *left;
            if (left && right)
                item.params[name + "@1"] = *right;
        }
        if (in.failed)
            return std::nullopt; // never a partial chain

        if (Models::isSpatialModule (item.module))
            item.stereoSpread = Models::inferStereoSpread (item);
        result.items.push_back (std::move (item));
    }
    return result;
}

bool isUSeed (std::string_view text)
{
    if (text.size() <= 3)
        return false;
    const auto bytes = checkedBytes (text);
    // Ten bytes or more always hold the version and the whole seed.
    if (! bytes || bytes->size() + 1 < 10)
        return false;
    BitReader in (bytes->data(), bytes->size());
    return in.readBits (4) == formatVersion;
}
} // namespace vantelo::ChainCodec
