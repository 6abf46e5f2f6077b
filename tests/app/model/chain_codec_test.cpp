// Chain codes: encoding, decoding, and rejecting everything that is not a code.

#include "model/chain_codec.h"
#include "app/model/chain_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

using namespace vantelo;

namespace
{
// Leaves the id, the expanded flag and the stereo spread at their ChainItem defaults, since the
// tests that use it look at those only after decoding.
ChainItem item (const char* module, std::unordered_map<std::string, float> params, bool bypassed = false)
{
    ChainItem i;
    i.module = module;
    i.params = std::move (params);
    i.bypassed = bypassed;
    return i;
}

// A character's position is its digit value: '0' is 0, 'A' is 10, 'a' is 36 and 'z' is 61. Upper
// case comes before lower case, and changing the order would change what a code means.
const std::string alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

/** The bytes of a code as the codec reads them (base 62, each leading "0" a zero byte). */
std::vector<uint8_t> codeBytes (const std::string& code)
{
    // Leading zeros add nothing to the number's value, so they are counted here and put back as
    // zero bytes at the end.
    size_t zeros = 0;
    while (zeros < code.size() && code[zeros] == '0')
        ++zeros;
    std::vector<uint8_t> big; // little-endian base 256
    for (size_t i = zeros; i < code.size(); ++i)
    {
        // Multiplies the number so far by 62 and adds the next digit. For "48" the 4 is stored
        // first, then 4 * 62 + 8 = 256 leaves byte 0 with carry 1, giving the bytes 01 00. The
        // find has no check for a miss, so the code must hold only characters of the alphabet.
        uint32_t carry = static_cast<uint32_t> (alphabet.find (code[i]));
        for (auto& b : big)
        {
            // At most 255 * 62 + 61 = 15871, so the carry stays at 61 or below and fits a byte.
            const uint32_t t = b * 62u + carry;
            b = static_cast<uint8_t> (t);
            carry = t >> 8;
        }
        while (carry != 0)
        {
            big.push_back (static_cast<uint8_t> (carry));
            carry >>= 8;
        }
    }
    std::vector<uint8_t> bytes (zeros, 0);
    bytes.insert (bytes.end(), big.rbegin(), big.rend());
    return bytes;
}

// The inverse of codeBytes: divides the number by 62 again and again, and each remainder is the
// next digit from the right. The bytes 01 00 give remainder 8 and quotient 4, then remainder 4,
// hence "48".
std::string bytesCode (const std::vector<uint8_t>& bytes)
{
    size_t zeros = 0;
    while (zeros < bytes.size() && bytes[zeros] == 0)
        ++zeros;
    // Only the part after the leading zeros is divided; an input of zeros alone leaves nothing and
    // gives just '0' characters.
    std::vector<uint8_t> n (bytes.begin() + static_cast<long> (zeros), bytes.end());
    std::string digits;
    while (! n.empty())
    {
        uint32_t rem = 0;
        std::vector<uint8_t> q;
        for (uint8_t b : n)
        {
            // The remainder is at most 61, so cur is at most 15871 and its quotient at most 255,
            // which fits one byte.
            const uint32_t cur = rem * 256u + b;
            // Drops leading zero bytes of the quotient. Without this n would never become empty
            // and the loop would not end.
            if (! q.empty() || cur / 62u != 0)
                q.push_back (static_cast<uint8_t> (cur / 62u));
            rem = cur % 62u;
        }
        digits.insert (digits.begin(), alphabet[rem]);
        n = q;
    }
    return std::string (zeros, '0') + digits;
}

// Bitwise CRC-8 with polynomial 0x31, initial value 0 and the high bit first. The single byte 0x01
// shifts up to 0x80 in seven steps, and the eighth turns it into 0x31. Computing it here lets the
// tests build codes that pass the check byte without going through the encoder.
uint8_t crc8 (const std::vector<uint8_t>& bytes, size_t n)
{
    uint8_t crc = 0;
    for (size_t i = 0; i < n; ++i)
    {
        crc ^= bytes[i];
        for (int b = 0; b < 8; ++b)
            crc = static_cast<uint8_t> ((crc & 0x80) ? (crc << 1) ^ 0x31 : crc << 1);
    }
    return crc;
}

/** A code with the given data bytes and a correct check byte. */
std::string withCrc (std::vector<uint8_t> data)
{
    data.push_back (crc8 (data, data.size()));
    return bytesCode (data);
}
} // namespace

TEST (ChainCodec, EncodesTheKnownExamples)
{
    const std::string normalize = ChainCodec::encode ({ item ("normalize", { { "target_db", -3.0f } }) }, 42);
    EXPECT_EQ (normalize, "K6cPiED08Zr3sdyq4uOFhyl");
    // Shows the bit layout. The first nibble, A, is the version; the next sixteen nibbles are the
    // seed, ending in 2A for 42; the low nibble of byte 8 is the item count, 1. The value -3.0,
    // 0xC0400000, starts in the low three bits of byte 11, so fields do not keep to byte
    // boundaries.
    EXPECT_EQ (codeBytes (normalize),
               (std::vector<uint8_t> {
                   0xA0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xA1, 0x88, 0x0C, 0x66, 0x02, 0x00, 0x00, 0x00, 0x6B }));

    const auto decoded = ChainCodec::decode (normalize);
    ASSERT_TRUE (decoded.has_value());
    EXPECT_EQ (decoded->seed, 42u);
    ASSERT_EQ (decoded->items.size(), 1u);
    // Decoded items are numbered from 1 in chain order.
    EXPECT_EQ (decoded->items[0].id, 1);
    EXPECT_EQ (decoded->items[0].module, "normalize");
    EXPECT_FALSE (decoded->items[0].bypassed);
    EXPECT_EQ (decoded->items[0].params, (std::unordered_map<std::string, float> { { "target_db", -3.0f } }));

    const std::string reverb = ChainCodec::encode ({ item ("reverb", { { "wet", 0.5f }, { "wet@1", 0.75f } }, true) }, 42);
    EXPECT_EQ (reverb, "1WGKzBknMtxqpqbTohDaCl4UHaBfQ");
    const auto back = ChainCodec::decode (reverb);
    ASSERT_TRUE (back.has_value());
    ASSERT_EQ (back->items.size(), 1u);
    EXPECT_TRUE (back->items[0].bypassed);
    EXPECT_EQ (back->items[0].params.at ("wet"), 0.5f);
    EXPECT_EQ (back->items[0].params.at ("wet@1"), 0.75f);
    // The spread is worked out from the gap between the channels: 0.75 - 0.5 = 0.25, which divided
    // by 0.72 and 0.4 gives about 0.868.
    EXPECT_NEAR (back->items[0].stereoSpread, 0.25f / 0.72f / 0.4f, 1e-6f);

    EXPECT_TRUE (ChainCodec::isUSeed (normalize));
    EXPECT_TRUE (ChainCodec::isUSeed (reverb));
}

TEST (ChainCodec, RoundTripsChainsOfEveryCatalogModule)
{
    Rng rng (77);
    const auto& modules = Models::allModules();
    // Includes zero, all bits set and the top bit alone, which would expose a seed that is cut
    // short or treated as signed. Twelve rounds use each of the six twice.
    const uint64_t seeds[] = { 0, 1, 42, 0xFFFFFFFFFFFFFFFFull, 0x8000000000000000ull, 0x0123456789ABCDEFull };
    // Runs on from round to round instead of restarting, so the 1 + 2 + ... + 12 = 78 items walk
    // through the catalog in order rather than repeating its first modules.
    size_t next = 0;
    for (int round = 0; round < 12; ++round)
    {
        std::vector<ChainItem> chain;
        const size_t length = 1 + static_cast<size_t> (round) % 15;
        // Each item gets id 50, a value that no decoded item can have here, since decoding numbers
        // them from 1 to at most 12.
        for (size_t i = 0; i < length; ++i)
            chain.push_back (fixtures::randomItem (modules[next++ % modules.size()], rng, 50));
        const uint64_t seed = seeds[static_cast<size_t> (round) % std::size (seeds)];

        const auto code = ChainCodec::encode (chain, seed);
        ASSERT_FALSE (code.empty());
        EXPECT_TRUE (ChainCodec::isUSeed (code));
        const auto decoded = ChainCodec::decode (code);
        ASSERT_TRUE (decoded.has_value()) << code;
        EXPECT_EQ (decoded->seed, seed);
        ASSERT_EQ (decoded->items.size(), chain.size());
        for (size_t i = 0; i < chain.size(); ++i)
        {
            const auto& got = decoded->items[i];
            SCOPED_TRACE (chain[i].module);
            EXPECT_EQ (got.id, static_cast<int> (i + 1));
            EXPECT_EQ (got.module, chain[i].module);
            EXPECT_EQ (got.bypassed, chain[i].bypassed);
            EXPECT_FALSE (got.expanded);
            // The random spread set by the fixture is not expected back. Decoding infers it from
            // the parameters, so the expected value is inferred from the original item in the same
            // way.
            EXPECT_EQ (got.stereoSpread, Models::isSpatialModule (got.module) ? Models::inferStereoSpread (chain[i]) : 0.0f);
            ASSERT_EQ (got.params.size(), chain[i].params.size());
            // Comparing bit patterns is stricter than comparing floats: it also tells 0.0 from
            // -0.0.
            for (const auto& [name, value] : chain[i].params)
                EXPECT_EQ (std::bit_cast<uint32_t> (got.params.at (name)), std::bit_cast<uint32_t> (value)) << name;
        }
    }
}

// The item count has four bits, so 15 items pass and 16 do not. An unknown module such as
// "stretch" voids the whole code rather than being skipped, because the result would be a
// different chain.
TEST (ChainCodec, RefusesChainsItCannotCarryWhole)
{
    EXPECT_EQ (ChainCodec::encode ({}, 1), "");
    EXPECT_EQ (ChainCodec::encode (std::vector<ChainItem> (16, item ("reverb", {})), 1), "");
    EXPECT_NE (ChainCodec::encode (std::vector<ChainItem> (15, item ("reverb", {})), 1), "");
    EXPECT_EQ (ChainCodec::encode ({ item ("reverb", {}), item ("stretch", {}) }, 1), "");

    // More than 63 carried entries cannot be counted in the field: no code at all.
    ChainItem crowded = item ("reverb", {});
    const char* names[] = { "stretch_factor", "window_size_sec", "phase_seed", "freeze_position", "freeze_duration" };
    for (const auto& module : Models::allModules())
        for (const auto& def : module.params)
            crowded.params[def.id] = 1.0f;
    for (const char* n : names)
        crowded.params[n] = 1.0f;
    // Parameter names shared by several modules collapse to one key in the map, so this confirms
    // that enough distinct names remain to exceed the limit.
    ASSERT_GT (crowded.params.size(), 63u);
    EXPECT_EQ (ChainCodec::encode ({ crowded }, 1), "");
}

// Unlike an unknown module, an unknown key does not void the code. "feedback@1" is dropped because
// there is no left value "feedback" beside it, "wet@2" because only "@1" marks a right channel,
// and "custom" and "a@b" because they name no catalog parameter.
TEST (ChainCodec, LeavesOutKeysItCannotCarry)
{
    const auto code = ChainCodec::encode (
        { item (
            "delay",
            { { "wet", 0.4f }, { "feedback@1", 0.3f }, { "wet@2", 0.1f }, { "custom", 5.0f }, { "a@b", 1.0f }, { "width", 0.7f } }) },
        9);
    const auto decoded = ChainCodec::decode (code);
    ASSERT_TRUE (decoded.has_value());
    EXPECT_EQ (decoded->items[0].params, (std::unordered_map<std::string, float> { { "wet", 0.4f }, { "width", 0.7f } }));
}

TEST (ChainCodec, CarriesTheLongestPossibleCode)
{
    // 15 items of 63 entries that all carry a right value: the length limit must admit it.
    std::vector<ChainItem> chain;
    std::vector<std::string> names;
    for (const auto& module : Models::allModules())
        for (const auto& def : module.params)
            if (std::find (names.begin(), names.end(), def.id) == names.end())
                names.push_back (def.id);
    // Needed before the loop below, which reads names[0] to names[62].
    ASSERT_GE (names.size(), 63u);
    for (int i = 0; i < 15; ++i)
    {
        ChainItem full = item ("reverse", {});
        for (size_t n = 0; n < 63; ++n)
        {
            // This is the largest finite float; one more in the bit pattern would be infinity,
            // which the codec does not carry.
            full.params[names[n]] = std::bit_cast<float> (0x7F7FFFFFu); // all-ones mantissa bits
            full.params[names[n] + "@1"] = -1.0f;
        }
        chain.push_back (full);
    }
    // The values alone need 15 * 63 * 2 * 32 = 60480 bits, and a character holds just under 6 of
    // them, so the code runs past 10000 characters.
    const auto code = ChainCodec::encode (chain, ~0ull);
    ASSERT_FALSE (code.empty());
    EXPECT_LT (code.size(), 16000u);
    const auto decoded = ChainCodec::decode (code);
    ASSERT_TRUE (decoded.has_value());
    EXPECT_EQ (decoded->items.size(), 15u);
    // 63 left values and 63 right values, so none were lost in the last item.
    EXPECT_EQ (decoded->items[14].params.size(), 126u);
    EXPECT_TRUE (ChainCodec::isUSeed (code));
}

TEST (ChainCodec, RejectsMalformedTexts)
{
    const std::string valid = ChainCodec::encode ({ item ("normalize", { { "target_db", -3.0f } }) }, 42);
    // Without its check byte the data can be edited and sealed again by withCrc. A refusal is then
    // due to the edited field and not to a stale check byte.
    auto data = codeBytes (valid);
    data.pop_back();

    auto mutated = [&] (size_t byte, uint8_t value) {
        auto d = data;
        d[byte] = value;
        return withCrc (d);
    };

    // Texts that are not even shaped like a code.
    std::vector<std::string> notCodes = {
        "",
        "0",
        "K6cPiED08Zr3sdyq4uOFhy l",
        "K6cPiED08Zr3sdyq4uOFhy-",
        "0" + valid, // the first byte becomes zero
        valid.substr (0, valid.size() - 1), // truncated
        mutated (0, 0x90), // version 9
        std::string (20000, 'z'), // far longer than any code
    };
    {
        auto corrupt = valid;
        // The code ends in 'l', and 'm' is the next digit, so the number grows by one: the last
        // byte goes from 0x6B to 0x6C and the data bytes stay as they were.
        corrupt.back() = corrupt.back() == 'l' ? 'm' : 'l'; // wrong check byte
        notCodes.push_back (corrupt);
    }
    for (const auto& text : notCodes)
    {
        EXPECT_FALSE (ChainCodec::decode (text).has_value()) << text.substr (0, 40);
        EXPECT_FALSE (ChainCodec::isUSeed (text)) << text.substr (0, 40);
    }

    // Texts with a sound header whose items are wrong: isUSeed does not look at items.
    std::vector<std::string> badItems = {
        withCrc ({ data.begin(), data.begin() + 10 }), // cut inside the first item
        mutated (8, 0xA0), // count 0 (low nibble of byte 8)
        mutated (9, 0x94), // module index 37
    };
    {
        // Parameter index 149: the index takes bits 85..92, the low 3 bits of byte 10
        // and the high 5 of byte 11.
        auto d = data;
        const uint32_t index = 149;
        // 149 is 10010101 in binary: the high bits 100 go here and the low bits 10101, shifted up
        // by three, into byte 11. The masks keep the neighbouring fields, which are the entry
        // count's low bits here and the start of the value in byte 11.
        d[10] = static_cast<uint8_t> ((d[10] & 0xF8) | (index >> 5));
        d[11] = static_cast<uint8_t> ((d[11] & 0x07) | ((index & 0x1Fu) << 3));
        badItems.push_back (withCrc (d));

        // The same edit naming the last index, 148, is a valid code.
        d[11] = static_cast<uint8_t> ((d[11] & 0x07) | ((148u & 0x1Fu) << 3));
        // Byte 10 needs no second edit, because 148 >> 5 is 4 just as for 149.
        const auto last = ChainCodec::decode (withCrc (d));
        ASSERT_TRUE (last.has_value());
        EXPECT_EQ (last->items[0].params.count ("segment_duration"), 1u);
    }
    for (const auto& text : badItems)
    {
        // The two calls must disagree here: a positive isUSeed does not promise that decode will
        // succeed.
        EXPECT_FALSE (ChainCodec::decode (text).has_value()) << text;
        EXPECT_TRUE (ChainCodec::isUSeed (text)) << text;
    }

    EXPECT_FALSE (ChainCodec::isUSeed (""));
    EXPECT_FALSE (ChainCodec::isUSeed ("K6c"));
    EXPECT_FALSE (ChainCodec::isUSeed ("0" + valid));
    // The version and check byte are right, so only the length can refuse it: version, seed and
    // count already fill nine bytes before the check byte.
    EXPECT_FALSE (ChainCodec::isUSeed (withCrc ({ 0xA0, 0, 0, 0, 0, 0, 0, 0 }))); // 9 bytes in all
}

TEST (ChainCodec, DoesNotPassOnNonFiniteValues)
{
    // Covers a bad left value with a good right one, a good left value with a bad right one, and a
    // bad value standing alone.
    ChainItem odd = item (
        "reverb",
        { { "wet", NAN }, { "wet@1", 0.6f }, { "damping", 0.4f }, { "damping@1", INFINITY }, { "room_size", -INFINITY } });
    const auto decoded = ChainCodec::decode (ChainCodec::encode ({ odd }, 3));
    ASSERT_TRUE (decoded.has_value());
    // The right value of a dropped parameter goes with it: alone it could not be shared on.
    EXPECT_EQ (decoded->items[0].params, (std::unordered_map<std::string, float> { { "damping", 0.4f } }));

    // What decodes encodes back to the same chain, also when a pasted code held a value
    // that is not finite (this one was found by fuzzing).
    const std::string pasted[] = {
        "IsBVJHDIWnbAgmGo1Zn8QEOBQnNfycPWT7CgzSQula5NBCNNlT3elJMSQXhRqQv0R8ot8XtDtoOCpxI8zidQ9Zo1Zn8QEOBQnNfy"
        "cPWT7CgzSQula5NBCNNlTHdiAn1YeQaxcKIBBUkYeQa8cKIBBUJ4",
        ChainCodec::encode ({ odd }, 3).c_str(),
    };
    for (const auto& text : pasted)
    {
        const auto first = ChainCodec::decode (text);
        ASSERT_TRUE (first.has_value()) << text;
        // The first decode may drop values, but a second pass must change nothing more. A NaN that
        // slipped through would fail the comparison below, as it never equals itself.
        const auto second = ChainCodec::decode (ChainCodec::encode (first->items, first->seed));
        ASSERT_TRUE (second.has_value()) << text;
        for (size_t i = 0; i < first->items.size(); ++i)
            EXPECT_EQ (second->items[i].params, first->items[i].params) << text << " item " << i;
    }
}

TEST (ChainCodec, SurvivesRandomGarbage)
{
    // The fixed seed repeats the same texts on each run, so a failure can be reproduced.
    Rng rng (5);
    for (int i = 0; i < 3000; ++i)
    {
        std::string text;
        // Zero is included, so the empty text is tried too.
        const auto length = uniformInt (rng, 0, 60);
        for (int64_t c = 0; c < length; ++c)
            text.push_back (static_cast<char> (uniformInt (rng, 1, 255)));
        EXPECT_FALSE (ChainCodec::decode (text).has_value());
        EXPECT_FALSE (ChainCodec::isUSeed (text));

        // Alphanumeric noise passes the alphabet; a 1 in 256 chance passes the check byte.
        std::string digits;
        for (int64_t c = 0; c < length; ++c)
            digits.push_back (alphabet[static_cast<size_t> (uniformInt (rng, 0, 61))]);
        const auto decoded = ChainCodec::decode (digits);
        // Noise that happens to decode is no failure; what matters is that no infinite or NaN
        // value comes out of it.
        if (decoded)
        {
            for (const auto& it : decoded->items)
                for (const auto& [name, value] : it.params)
                    EXPECT_TRUE (std::isfinite (value));
        }
        // The result is ignored because either answer is allowed; the call only has to return.
        ChainCodec::isUSeed (digits);
    }
}

// Replaces one character at a time with each of the 61 others, 23 * 61 = 1403 texts in all. A
// check byte alone would let through about one in 256, some five or six, hence a bound of 10
// instead of zero.
TEST (ChainCodec, DecodesNothingFromABitFlippedCode)
{
    const std::string valid = ChainCodec::encode ({ item ("normalize", { { "target_db", -3.0f } }) }, 42);
    int accepted = 0;
    for (size_t pos = 0; pos < valid.size(); ++pos)
        for (char c : alphabet)
        {
            if (c == valid[pos])
                continue;
            auto text = valid;
            text[pos] = c;
            accepted += ChainCodec::decode (text).has_value();
        }
    // One typed character changes the bytes; the check byte catches nearly every case.
    EXPECT_LT (accepted, 10);
}
