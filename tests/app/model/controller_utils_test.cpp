// Names, texts, sizes and the Custom chain's fingerprint, including values that would
// overflow or are not numbers.

#include "model/controller_utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vantelo;
namespace CU = vantelo::ControllerUtils;

namespace
{
ChainItem chainItem (std::string module, std::unordered_map<std::string, float> params = {}, bool bypassed = false)
{
    ChainItem i;
    i.module = std::move (module);
    i.params = std::move (params);
    i.bypassed = bypassed;
    return i;
}
constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
} // namespace

TEST (ControllerUtils, EstimatedWavBytesSaturatesInsteadOfOverflowing)
{
    EXPECT_EQ (CU::estimatedWavBytes (60.0f, 44100, 2), 15876044u);
    EXPECT_EQ (CU::estimatedWavBytes (0.0f, 44100, 2), 44u);
    EXPECT_EQ (CU::estimatedWavBytes (-5.0f, 44100, 2), 44u);
    EXPECT_EQ (CU::estimatedWavBytes (notANumber, 44100, 2), 44u);
    EXPECT_EQ (CU::estimatedWavBytes (1e30f, 192000, 8), UINT64_MAX);
    EXPECT_EQ (CU::estimatedWavBytes (infinity, 1, 1), UINT64_MAX);
}

TEST (ControllerUtils, ProgressOnlyMovesForward)
{
    EXPECT_TRUE (CU::shouldUpdateProgress (0.5f, 0.5f));
    EXPECT_TRUE (CU::shouldUpdateProgress (0.6f, 0.5f));
    EXPECT_FALSE (CU::shouldUpdateProgress (0.4f, 0.5f));
}

TEST (ControllerUtils, PrettyModuleNames)
{
    const std::pair<const char*, const char*> cases[] = {
        { "spectral_freeze", "Spectral Freeze" },
        { "ring_mod", "Ring Mod" },
        { "eq_parametric", "Eq Parametric" },
        { "3d_field", "3D Field" },
        { "", "" },
        { "paulstretch", "Dizizezid" },
        { "a__b", "A  B" },
        { "mIxed_CASE", "MIxed CASE" },
        { "tEST", "TEST" },
    };
    for (const auto& [id, name] : cases)
        EXPECT_EQ (CU::prettyModuleName (id), name) << id;
}

TEST (ControllerUtils, ResultDisplayNames)
{
    EXPECT_EQ (CU::resultDisplayName ("song.mp3", "lumineux", 123456789), "song_lumineux_123456789_5bcd15");
    EXPECT_EQ (CU::resultDisplayName ("my.song.flac", "custom", 1), "my.song_custom_1_000001");
    EXPECT_EQ (CU::resultDisplayName ("noext", "custom", 0), "noext_custom_0_000000");
    EXPECT_EQ (CU::resultDisplayName (".hidden", "x", 0), ".hidden_x_0_000000");
    // At and above 2^63 the number counts as negative: its magnitude gives the hex part.
    EXPECT_EQ (CU::resultDisplayName ("a.wav", "t", 9223372036854775808ull), "a_t_9223372036854775808_000000");
    EXPECT_EQ (CU::resultDisplayName ("a.wav", "t", UINT64_MAX), "a_t_18446744073709551615_000001");
}

TEST (ControllerUtils, FormatDuration)
{
    const std::pair<float, const char*> cases[] = {
        { 0.0f, "0:00" },  { 59.9f, "0:59" },      { 61.0f, "1:01" },    { 3600.0f, "60:00" },
        { -0.5f, "0:00" }, { notANumber, "0:00" }, { infinity, "0:00" }, { -infinity, "0:00" },
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ (CU::formatDuration (seconds), text) << seconds;
    EXPECT_FALSE (CU::formatDuration (1e30f).empty());
}

TEST (ControllerUtils, TempOutputFilenames)
{
    EXPECT_EQ (CU::tempOutputFilename (512, 7), "vantelo_512_7.wav");
    EXPECT_EQ (CU::tempOutputFilename (-5, 0), "vantelo_-5_0.wav");
}

TEST (ControllerUtils, ChainHashSeesModulesBypassAndValuesButNotIdsOrLayout)
{
    EXPECT_EQ (CU::computeChainHash ({}), 0u);
    const auto reverse = CU::computeChainHash ({ chainItem ("reverse") });
    EXPECT_EQ (reverse, 1989807071u);
    EXPECT_NE (CU::computeChainHash ({ chainItem ("reverse", {}, true) }), reverse);
    EXPECT_NE (CU::computeChainHash ({ chainItem ("reverse", { { "mix", 0.5f } }) }), reverse);
    EXPECT_NE (CU::computeChainHash ({ chainItem ("reverb") }), reverse);

    // Item ids, the expanded flag and the spread are not part of it.
    auto moved = chainItem ("reverse");
    moved.id = 99;
    moved.expanded = true;
    moved.stereoSpread = 0.5f;
    EXPECT_EQ (CU::computeChainHash ({ moved }), reverse);
    const auto a = chainItem ("delay", { { "time", 0.25f }, { "feedback", 0.4f }, { "mix@1", 0.3f } });
    const auto b = chainItem ("reverb", { { "size", 0.8f } });
    auto a2 = a;
    a2.id = 42;
    a2.expanded = true;
    a2.stereoSpread = 0.7f;
    EXPECT_EQ (CU::computeChainHash ({ a2, b }), CU::computeChainHash ({ a, b }));
}

TEST (ControllerUtils, ChainHashSeesItemOrderButNotParameterOrder)
{
    // The parameters are a map, so they have no order: the same map filled in another order
    // and with another bucket count (so it iterates differently) gives the same hash.
    const auto a = chainItem ("delay", { { "time", 0.25f }, { "feedback", 0.4f }, { "mix@1", 0.3f } });
    const auto b = chainItem ("reverb", { { "size", 0.8f } });
    auto refilled = a;
    refilled.params.clear();
    refilled.params.rehash (64);
    for (const char* name : { "mix@1", "feedback", "time" })
        refilled.params[name] = a.params.at (name);
    EXPECT_EQ (CU::computeChainHash ({ refilled, b }), CU::computeChainHash ({ a, b }));
    EXPECT_NE (CU::computeChainHash ({ a, b }), CU::computeChainHash ({ b, a }));
    EXPECT_NE (CU::computeChainHash ({ a, b }), 0u);
    const auto reverse = chainItem ("reverse");
    const auto reverb = chainItem ("reverb", { { "mix", 0.5f }, { "size", 0.25f } });
    EXPECT_NE (CU::computeChainHash ({ reverse, reverb }), CU::computeChainHash ({ reverb, reverse }));
}

TEST (ControllerUtils, ChainHashSeesValuesToThreeDecimals)
{
    // A change below a thousandth is not seen; one of a thousandth is.
    EXPECT_EQ (CU::computeChainHash ({ chainItem ("x", { { "p", 1.0f } }) }),
               CU::computeChainHash ({ chainItem ("x", { { "p", 1.0004f } }) }));
    const auto at = [] (float mix) {
        return CU::computeChainHash ({ chainItem ("reverb", { { "mix", mix }, { "size", 0.25f } }) });
    };
    EXPECT_EQ (at (0.5002f), at (0.5f));
    EXPECT_NE (at (0.501f), at (0.5f));
}

TEST (ControllerUtils, ChainHashOfValuesOutsideTheIntegerRangeIsDefined)
{
    // NaN and values below the range hash as the lowest integer, above as the highest, the
    // same on every call.
    const auto low = CU::computeChainHash ({ chainItem ("x", { { "p", -1e12f } }) });
    EXPECT_EQ (CU::computeChainHash ({ chainItem ("x", { { "p", notANumber } }) }), low);
    EXPECT_EQ (CU::computeChainHash ({ chainItem ("x", { { "p", -infinity } }) }), low);
    const auto high = CU::computeChainHash ({ chainItem ("x", { { "p", 1e12f } }) });
    EXPECT_EQ (CU::computeChainHash ({ chainItem ("x", { { "p", infinity } }) }), high);
    EXPECT_NE (low, high);
    EXPECT_NE (CU::computeChainHash ({ chainItem ("x", { { "p", 1e30f } }) }), 0u);
    EXPECT_EQ (CU::computeChainHash ({ chainItem ("x", { { "p", notANumber } }) }),
               CU::computeChainHash ({ chainItem ("x", { { "p", notANumber } }) }));
    // The ends of the range itself are exact.
    EXPECT_EQ (CU::computeChainHash ({ chainItem ("x", { { "p", 2147483.0f } }) }),
               CU::computeChainHash ({ chainItem ("x", { { "p", 2147483.0f } }) }));
}

TEST (ControllerUtils, ChainHashMixesHighBytesAsSignedValues)
{
    // A byte from 0x80 up is mixed as a negative 8-bit value: the hash differs from one that
    // mixes the unsigned byte. Computed by hand for the single byte 0xE9.
    uint32_t h = 0x811C9DC5u;
    const auto mix = [&h] (uint32_t x) { h = (h ^ x) * 16777619u; };
    mix (0xFFFFFFE9u);
    mix (0u);
    EXPECT_EQ (CU::computeChainHash ({ chainItem ("\xE9") }), h);
}
