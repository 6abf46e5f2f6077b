// The C interface's pure functions: seed packing, memory estimate and the id lists.

#include "vantelo_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>

// The round trip returns the clamped values, not the arguments: 150, -150 and 600 come back as
// 100, -100 and 511, while the generator uses its full 32 bits.
TEST (SeedPacking, ClampsEachFieldAndRoundTrips)
{
    // Each argument lies past its field's limit or fills it, so a missing clamp would spill into
    // the next field. Brightness is stored with 100 added, so -150 clamps to -100 and is packed as
    // 0.
    const uint64_t seed = vantelo_encode_seed (150, -150, 600, 0xffffffffu);
    EXPECT_EQ (seed & 0x7f, 100u);
    EXPECT_EQ ((seed >> 7) & 0xff, 0u);
    EXPECT_EQ ((seed >> 15) & 0x1ff, 511u);
    EXPECT_EQ ((seed >> 24) & 0xffffffffu, 0xffffffffu);
    // The four fields take 7 + 8 + 9 + 32 = 56 bits, which leaves the top byte zero.
    EXPECT_EQ (seed >> 56, 0u);

    int chaos = 0, brightness = 0, intensity = 0;
    uint32_t generator = 0;
    vantelo_decode_seed (seed, &chaos, &brightness, &intensity, &generator);
    EXPECT_EQ (chaos, 100);
    EXPECT_EQ (brightness, -100);
    EXPECT_EQ (intensity, 511);
    EXPECT_EQ (generator, 0xffffffffu);
}

TEST (SeedPacking, NeutralFieldsAreNotZeroAndDecodingDoesNotClamp)
{
    // Neutral brightness is stored as 100, and 100 << 7 = 12800.
    EXPECT_EQ (vantelo_encode_seed (0, 0, 0, 0), 12800u);
    // Adding the offset of 100 before clamping would overflow int here; clamped first, the value
    // is 100 and packs as 200.
    EXPECT_EQ (vantelo_encode_seed (0, 2147483647, 0, 0), 200u << 7); // no overflow before the clamp

    int brightness = 0;
    // The encoder stops at 200, but the eight-bit field can hold 255, which decodes to 255 - 100 =
    // 155. Null outputs are skipped, so a caller can ask for one field.
    vantelo_decode_seed (uint64_t { 255 } << 7, nullptr, &brightness, nullptr, nullptr);
    EXPECT_EQ (brightness, 155);
}

TEST (MemoryEstimate, MatchesKnownFigures)
{
    // The figures fit 200 MB plus 120 times the float audio in MiB, cut to an integer: 48000 * 2 *
    // 10 * 4 bytes are 3.66 MiB, which gives 439.45 + 200, so 639.
    EXPECT_EQ (vantelo_estimate_peak_memory_mb (48000, 2, 10.0f), 639);
    EXPECT_EQ (vantelo_estimate_peak_memory_mb (44100, 2, 60.0f), 2622);
    EXPECT_EQ (vantelo_estimate_peak_memory_mb (44100, 1, 0.0f), 200);
    EXPECT_EQ (vantelo_available_memory_mb(), 4096);
    // Absurd lengths saturate instead of wrapping into a small, "safe" figure.
    EXPECT_EQ (vantelo_estimate_peak_memory_mb (192000, 2, 1e30f), std::numeric_limits<int>::max());
    // Unlike 1e30 seconds, this length still fits a 64-bit sample count, so it checks the final
    // narrowing to int.
    EXPECT_EQ (vantelo_estimate_peak_memory_mb (48000, 2, 1e12f), std::numeric_limits<int>::max());
    // NaN gets the same base figure as a length of zero.
    EXPECT_EQ (vantelo_estimate_peak_memory_mb (44100, 2, std::nanf ("")), 200);
}

TEST (IdLists, IndexesAndBounds)
{
    // Valid indexes run from 0 to the count less one; the count itself and -1 both give null.
    EXPECT_EQ (vantelo_get_module_count(), 38);
    EXPECT_EQ (vantelo_get_module_name (-1), nullptr);
    EXPECT_EQ (vantelo_get_module_name (38), nullptr);
    EXPECT_STREQ (vantelo_get_module_name (0), "paulstretch");
    EXPECT_STREQ (vantelo_get_module_name (8), "shimmer_reverb");

    EXPECT_EQ (vantelo_get_style_count(), 22);
    EXPECT_STREQ (vantelo_get_style_name (0), "random");
    EXPECT_STREQ (vantelo_get_style_name (21), "sacred");
    EXPECT_EQ (vantelo_get_style_name (22), nullptr);

    EXPECT_EQ (vantelo_get_factory_preset_count(), 15);
    EXPECT_STREQ (vantelo_get_factory_preset_id (0), "dreamy_voice");
    EXPECT_STREQ (vantelo_get_factory_preset_id (14), "cosmic_pulse");
    EXPECT_EQ (vantelo_get_factory_preset_id (-1), nullptr);
}

TEST (IdLists, ModuleNameStringBelongsToItsThread)
{
    // The pointer is kept across the other thread's call: with one buffer shared by all threads,
    // it would then read "fade".
    const char* here = vantelo_get_module_name (1);
    std::string there;
    // The name is copied inside the thread, since storage owned by a thread ends with it.
    std::thread ([&] { there = vantelo_get_module_name (2); }).join();
    EXPECT_STREQ (here, "reverse");
    EXPECT_EQ (there, "fade");
}

TEST (Lifetime, FreshEngineDefaultsAndNullDestroy)
{
    vantelo_engine_destroy (nullptr);
    VanteloEngine* engine = vantelo_engine_create();
    ASSERT_NE (engine, nullptr);
    EXPECT_STREQ (vantelo_engine_version(), "0.5.1");
    EXPECT_TRUE (vantelo_engine_validate_fft());
    EXPECT_EQ (vantelo_get_sample_rate (engine), 44100);
    EXPECT_EQ (vantelo_get_num_channels (engine), 1);
    EXPECT_EQ (vantelo_get_num_samples (engine), 0);
    EXPECT_EQ (vantelo_get_duration (engine), 0.0f);
    float peaks[4];
    EXPECT_EQ (vantelo_get_waveform_peaks (engine, peaks, 4), 0);
    EXPECT_EQ (vantelo_get_output_waveform_peaks (engine, peaks, 4), 0);
    EXPECT_EQ (vantelo_get_output_channel_data (engine, 0), nullptr);
    EXPECT_EQ (vantelo_get_output_num_channels (engine), 0);
    EXPECT_EQ (vantelo_get_output_duration (engine), 0.0f);
    EXPECT_EQ (vantelo_get_resolved_param_count (engine), 0);
    // With no parameters recorded, index 0 is already out of range, and the null buffers are not
    // written.
    EXPECT_EQ (vantelo_get_resolved_param (engine, 0, nullptr, 0, nullptr, 0, nullptr), -1);

    // Without input every generation, the self-test and the save refuse with -1.
    const char* chain[] = { "paulstretch" };
    EXPECT_EQ (vantelo_generate_pro (engine, chain, 1, 50, 0, 1.0f, 1, nullptr, nullptr), -1);
    EXPECT_EQ (vantelo_generate_pro_with_params (engine, chain, 1, nullptr, nullptr, nullptr, 0, 50, 0, 1.0f, 1, nullptr, nullptr),
               -1);
    EXPECT_EQ (vantelo_generate (engine, "random", nullptr, 50, 0, 100, 1.0f, 1, nullptr, nullptr), -1);
    EXPECT_EQ (vantelo_test_all_modules (engine, nullptr, nullptr), -1);
    EXPECT_EQ (vantelo_save_audio (engine, "/nonexistent/x.wav"), -1);
    vantelo_clear_output_buffer (engine);
    vantelo_engine_destroy (engine);
}

TEST (Convert, NullPathsAreRefused)
{
    EXPECT_EQ (vantelo_convert_file (nullptr, "/tmp/x.wav", 0, 24, nullptr, nullptr), -1);
    EXPECT_EQ (vantelo_convert_file ("/tmp/x.wav", nullptr, 0, 24, nullptr, nullptr), -1);
}
