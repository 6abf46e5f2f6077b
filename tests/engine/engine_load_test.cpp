// Loading input files through the C interface: every reader, the rate limits, the
// header check, the trailing-silence trim, the peak ceiling and the waveform peaks.

#include "engine_test_util.h"

#include <filesystem>

using fixtures::Format;

namespace
{
// One row of the format and rate table; each row is run in mono and in stereo.
struct LoadCase
{
    Format format;
    int rate;
};

class LoadEveryFormat : public ::testing::TestWithParam<LoadCase>
{
};

// Names a case by format and rate, such as an extension followed by "_8000". GoogleTest wants
// these names unique and made of letters, digits and underscores, so two rows must not share both
// values.
std::string caseName (const ::testing::TestParamInfo<LoadCase>& info)
{
    return std::string (fixtures::extension (info.param.format)) + "_" + std::to_string (info.param.rate);
}
} // namespace

TEST_P (LoadEveryFormat, MonoAndStereoLoadWithTheirRateAndLength)
{
    const auto [format, rate] = GetParam();
    for (int channels : { 1, 2 })
    {
        const std::string path = fixtures::encoded (format, rate, channels, 1.0);
        ASSERT_FALSE (path.empty()) << "encoder failed";
        // A fresh engine for each channel count, so nothing left by the mono load can satisfy the
        // stereo checks.
        ScopedEngine engine;
        ASSERT_EQ (vantelo_load_audio (engine, path.c_str()), 0) << path;
        EXPECT_EQ (vantelo_get_sample_rate (engine), rate);
        EXPECT_EQ (vantelo_get_num_channels (engine), channels);
        // Lossy codecs add encoder delay and frame padding; JUCE's MP3 reader counts the
        // half-size frames of 8 kHz MP3 (MPEG 2.5) as full ones, so that length doubles
        // with silence.
        const float longest = format == Format::Mp3 ? (rate < 16000 ? 2.5f : 1.35f) : (format == Format::Ogg ? 1.35f : 1.01f);
        // The lower bound is a little under the encoded second, while the upper one depends on the
        // codec: 1.01 s for WAV, AIFF and FLAC, 1.35 s for Ogg, and 2.5 s for MP3 at 8 kHz.
        EXPECT_GE (vantelo_get_duration (engine), 0.99f);
        EXPECT_LE (vantelo_get_duration (engine), longest);
        float peaks[80];
        EXPECT_EQ (vantelo_get_waveform_peaks (engine, peaks, 80), 80);
    }
}

// MP3 has no 96 kHz rate.
INSTANTIATE_TEST_SUITE_P (Fixtures, LoadEveryFormat,
                          ::testing::Values (LoadCase { Format::Wav, 8000 }, LoadCase { Format::Wav, 44100 }, LoadCase { Format::Wav, 48000 },
                                             LoadCase { Format::Wav, 96000 }, LoadCase { Format::Aiff, 8000 }, LoadCase { Format::Aiff, 44100 },
                                             LoadCase { Format::Aiff, 48000 }, LoadCase { Format::Aiff, 96000 }, LoadCase { Format::Flac, 8000 },
                                             LoadCase { Format::Flac, 44100 }, LoadCase { Format::Flac, 48000 }, LoadCase { Format::Flac, 96000 },
                                             LoadCase { Format::Ogg, 8000 }, LoadCase { Format::Ogg, 44100 }, LoadCase { Format::Ogg, 48000 },
                                             LoadCase { Format::Ogg, 96000 }, LoadCase { Format::Mp3, 8000 }, LoadCase { Format::Mp3, 44100 },
                                             LoadCase { Format::Mp3, 48000 }),
                          caseName);

// Separates the two failures: -1 when the path gives no file to open, -2 when the file exists but
// its content is not audio, whatever its extension says.
TEST (LoadAudio, MissingAndUnreadableFiles)
{
    const auto dir = fixtures::freshFolder ("load_missing");
    ScopedEngine engine;
    EXPECT_EQ (vantelo_load_audio (engine, (dir + "/nothing.wav").c_str()), -1);
    EXPECT_EQ (vantelo_load_audio (engine, dir.c_str()), -1); // a folder is not a file
    const std::string text = dir + "/notes.wav";
    std::FILE* f = std::fopen (text.c_str(), "w");
    std::fputs ("this is not audio at all, just some text that fills more than a header would", f);
    std::fclose (f);
    EXPECT_EQ (vantelo_load_audio (engine, text.c_str()), -2);
}

TEST (LoadAudio, RateLimitsAndAFailedLoadKeepsThePreviousInput)
{
    const auto dir = fixtures::freshFolder ("load_rates");
    ScopedEngine engine;
    loadTone (engine, dir, 8000, 2, 8000);
    // Kept as the engine reports it, so the later comparison holds for whatever length the load
    // settled on.
    const auto samples = vantelo_get_num_samples (engine);

    // One step outside each limit. The rejected files are mono with 800 samples, so they differ
    // from the loaded stereo tone in rate, channels and length, and a partial overwrite would be
    // noticed.
    for (int rate : { 7999, 192001 })
    {
        const std::string path = dir + "/rate.wav";
        fixtures::writeWav16 (path, rate, 1, toneSamples (rate, 1, 800));
        testing::internal::CaptureStderr();
        EXPECT_EQ (vantelo_load_audio (engine, path.c_str()), -4);
        // Compares the whole captured text, so an extra message on this path fails the test too.
        EXPECT_EQ (testing::internal::GetCapturedStderr(), "[Vantelo] Unsupported sample rate: " + std::to_string (rate) + " Hz\n");
        // The rejected file changes neither the rate nor the channel count.
        EXPECT_EQ (vantelo_get_sample_rate (engine), 8000);
        EXPECT_EQ (vantelo_get_num_channels (engine), 2);
        EXPECT_EQ (vantelo_get_num_samples (engine), samples);
    }
    // The limits themselves are accepted. The order matters: 192000 comes last, and the empty-file
    // check below expects that mono input to be still loaded.
    for (int rate : { 8000, 192000 })
    {
        const std::string path = dir + "/ok.wav";
        fixtures::writeWav16 (path, rate, 1, toneSamples (rate, 1, 800));
        EXPECT_EQ (vantelo_load_audio (engine, path.c_str()), 0);
        EXPECT_EQ (vantelo_get_sample_rate (engine), rate);
    }

    // A file without samples (-3) leaves a mono 192 kHz input intact as well.
    const std::string empty = dir + "/empty.wav";
    // Stereo at 22050 Hz, so both header values differ from those the engine must keep.
    fixtures::writeWav16 (empty, 22050, 2, {});
    EXPECT_EQ (vantelo_load_audio (engine, empty.c_str()), -3);
    EXPECT_EQ (vantelo_get_sample_rate (engine), 192000);
    EXPECT_EQ (vantelo_get_num_channels (engine), 1);
}

TEST (LoadAudio, HeaderClaimingTooManySamplesIsCorrected)
{
    const auto dir = fixtures::freshFolder ("load_header");
    ScopedEngine engine;
    const std::string path = dir + "/claims.wav";
    // The file holds 4000 samples but its header claims 40000; the load must succeed with the
    // count estimated from the file size, not the claimed one.
    fixtures::writeWavWithClaim (path, 8000, 1, toneSamples (8000, 1, 4000), 40000);
    testing::internal::CaptureStderr();
    EXPECT_EQ (vantelo_load_audio (engine, path.c_str()), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE (err.find ("header reports 40000 samples but file size suggests ~4000 — correcting"), std::string::npos) << err;
    EXPECT_EQ (vantelo_get_num_samples (engine), 4000);

    // A tiny file that claims samples: estimate 0, nothing to load.
    const std::string tiny = dir + "/tiny.wav";
    // Two samples against a claim of 1000. The correction is still logged, but a count of 0 then
    // ends the load with -3, the same code as for an empty file.
    fixtures::writeWavWithClaim (tiny, 8000, 1, { 0.5f, 0.5f }, 1000);
    testing::internal::CaptureStderr();
    EXPECT_EQ (vantelo_load_audio (engine, tiny.c_str()), -3);
    EXPECT_NE (testing::internal::GetCapturedStderr().find ("suggests ~0 — correcting"), std::string::npos);
}

TEST (LoadAudio, ExtraChannelsAreIgnored)
{
    const auto dir = fixtures::freshFolder ("load_quad");
    ScopedEngine engine;
    const std::string path = dir + "/quad.wav";
    fixtures::writeWav16 (path, 8000, 4, toneSamples (8000, 4, 8000));
    ASSERT_EQ (vantelo_load_audio (engine, path.c_str()), 0);
    EXPECT_EQ (vantelo_get_num_channels (engine), 2);
    // The count is per channel: four channels of 8000 samples report 8000, not 32000.
    EXPECT_EQ (vantelo_get_num_samples (engine), 8000);
}

TEST (LoadAudio, TrailingSilenceIsTrimmedOnlyWhenItIsMostOfTheFile)
{
    const auto dir = fixtures::freshFolder ("load_trim");
    const int rate = 8000;
    struct Case
    {
        int soundSeconds;
        // When trimmed, the length is the index of the last sound plus half a second: for 4 s of
        // sound, 31999 + 4000 = 35999. With 6 s of sound the silence is only 4 s of 10, so all
        // 80000 samples stay.
        int64_t expected;
    } cases[] = { { 4, 4 * rate - 1 + rate / 2 }, { 6, 10 * rate } };
    for (const auto& c : cases)
    {
        ScopedEngine engine;
        auto samples = toneSamples (rate, 1, 10 * rate);
        std::fill (samples.begin() + c.soundSeconds * rate, samples.end(), 0.0f);
        // A tone may end close to zero, so a clear value is put at the last index before the
        // silence; the expected length depends on exactly where the last sound lies.
        samples[static_cast<size_t> (c.soundSeconds * rate - 1)] = 0.25f; // the last sound
        const std::string path = dir + "/trim.wav";
        fixtures::writeWav16 (path, rate, 1, samples);
        testing::internal::CaptureStderr();
        ASSERT_EQ (vantelo_load_audio (engine, path.c_str()), 0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ (vantelo_get_num_samples (engine), c.expected);
        // The message must appear in the trimmed case and stay away in the other.
        EXPECT_EQ (err.find ("Trimmed trailing silence") != std::string::npos, c.expected < 10 * rate);
    }
}

TEST (LoadAudio, LoudInputIsScaledToTheCeilingAndPeaksFollowTheBins)
{
    const auto dir = fixtures::freshFolder ("load_peak");
    ScopedEngine engine;
    std::vector<float> loud (800, 0.1f);
    // A single full-scale sample in an otherwise quiet file decides the gain for all of it. With
    // 800 samples in 80 bins each bin covers ten, so index 405 falls in bin 40.
    loud[405] = 1.0f;
    const std::string path = dir + "/loud.wav";
    fixtures::writeWav16 (path, 8000, 1, loud);
    ASSERT_EQ (vantelo_load_audio (engine, path.c_str()), 0);

    float peaks[80];
    ASSERT_EQ (vantelo_get_waveform_peaks (engine, peaks, 80), 80);
    EXPECT_NEAR (peaks[40], 0.708f, 1e-5f); // bin 40 covers samples 400..409
    // Shows that the whole input is scaled and not just clipped at the peak: 0.1 becomes about
    // 0.0708, while clipping would leave 0.1. The wider tolerance leaves room for 16-bit rounding.
    EXPECT_NEAR (peaks[0], 0.1f * 0.708f, 1e-3f);

    std::vector<float> quiet (79, 0.5f);
    fixtures::writeWav16 (path, 8000, 1, quiet);
    ASSERT_EQ (vantelo_load_audio (engine, path.c_str()), 0);
    // With fewer samples than requested bins, the call returns the number of samples, so a caller
    // must use the returned count and not the 80 it asked for.
    EXPECT_EQ (vantelo_get_waveform_peaks (engine, peaks, 80), 79);
    EXPECT_NEAR (peaks[0], 0.5f, 1e-4f); // below the ceiling: unchanged
}
