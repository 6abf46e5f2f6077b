// The decoder's own guarantees, below the engine's loading rules: every layout splits into
// the kept channels sample for sample with damage stored as silence, and a long stream of
// unknown length grows its storage without losing or moving a sample.

#include "vantelo/audio_decoder.h"
#include "engine/support/engine_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <thread>

namespace
{
/** Every decoded sample of a file, through one decode call. */
vantelo::DecodedAudio decodeWhole (const std::string& path, int channels, int64_t sizeHint)
{
    auto decoder = vantelo::AudioDecoder::open (path);
    EXPECT_NE (decoder, nullptr) << path;
    if (decoder == nullptr)
        return {};
    return vantelo::decodeAudio (*decoder, channels, int64_t { 1 } << 30, sizeHint);
}

/** Whether this process has a library whose file name contains `name` mapped. */
bool mapsLibrary (const std::string& name)
{
    std::ifstream maps ("/proc/self/maps");
    std::string line;
    while (std::getline (maps, line))
        if (line.find (name) != std::string::npos)
            return true;
    return false;
}
} // namespace

TEST (AudioDecoder, EveryLayoutKeepsItsChannelsAndSilencesDamage)
{
    struct Layout
    {
        int fileChannels, kept;
    };
    // 4,099 frames: the four-at-a-time paths and the frames after them both run.
    constexpr int kFrames = 4099;
    const auto dir = fixtures::freshFolder ("decoder_layouts");
    for (const Layout layout : { Layout { 1, 1 }, Layout { 2, 2 }, Layout { 2, 1 }, Layout { 3, 2 } })
    {
        SCOPED_TRACE (std::to_string (layout.fileChannels) + " channels, keeping " + std::to_string (layout.kept));
        auto samples = toneSamples (8000, layout.fileChannels, kFrames, 0.5f);
        const size_t last = samples.size() - 1;
        // Damage in every lane and in the tail; the loudest finite sample sits beside it.
        for (const size_t at : { size_t { 0 }, size_t { 5 }, size_t { 10 }, size_t { 3003 }, last - 1, last })
            samples[at] = (at % 3 == 0)
                ? std::numeric_limits<float>::quiet_NaN()
                : ((at % 3 == 1) ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity());
        samples[7] = -0.9f;

        const std::string path = dir + "/layout" + std::to_string (layout.fileChannels) + ".wav";
        fixtures::writeWavWithClaim (path, 8000, layout.fileChannels, samples, kFrames);
        const auto decoded = decodeWhole (path, layout.kept, 0);
        ASSERT_EQ (decoded.channels(), layout.kept);
        ASSERT_EQ (decoded.frames(), kFrames);

        float peak = 0.0f;
        int mismatches = 0;
        for (int c = 0; c < layout.kept; ++c)
            for (int i = 0; i < kFrames; ++i)
            {
                const float stored = samples[static_cast<size_t> (i * layout.fileChannels + c)];
                const float expected = std::isfinite (stored) ? stored : 0.0f;
                peak = std::max (peak, std::abs (expected));
                mismatches += decoded.channel (c)[i] != expected;
            }
        EXPECT_EQ (mismatches, 0);
        EXPECT_EQ (decoded.peak(), peak);
    }
}

TEST (AudioDecoder, ALongStreamWithoutAKnownLengthDecodesLikeItsWav)
{
    // Ninety seconds of stereo at 48 kHz: each channel's storage passes the size where it
    // moves to huge pages and is faulted in ahead of the decoder, and grows several times
    // on the way, as a FLAC file's length is never trusted.
    const std::string wav = fixtures::encoded (fixtures::Format::Wav, 48000, 2, 90.0);
    ASSERT_FALSE (wav.empty());
    const std::string flac = fixtures::freshFolder ("decoder_long") + "/same.flac";
    ASSERT_TRUE (fixtures::run ({ "sox", wav, flac }));

    const auto plain = decodeWhole (wav, 2, 90 * 48000);
    const auto grown = decodeWhole (flac, 2, 0);
    ASSERT_EQ (plain.frames(), 90 * 48000);
    ASSERT_EQ (grown.frames(), plain.frames());
    for (int c = 0; c < 2; ++c)
    {
        SCOPED_TRACE (c);
        int64_t firstDifference = -1;
        for (int64_t i = 0; i < plain.frames() && firstDifference < 0; ++i)
            if (plain.channel (c)[i] != grown.channel (c)[i])
                firstDifference = i;
        EXPECT_EQ (firstDifference, -1);
    }
    EXPECT_EQ (grown.peak(), plain.peak());
    EXPECT_GT (plain.peak(), 0.4f);
}

TEST (AudioDecoder, Mpeg4SeeksLandOnTheSamplesOfAPlainRead)
{
    // A trim region is cut by seeking: compressed audio has no sample index, so the reader
    // must land exactly, forwards and back, and refuse a frame past the end.
    for (const auto format : { fixtures::Format::M4a, fixtures::Format::Alac })
    {
        const std::string path = fixtures::encoded (format, 44100, 2, 2.0);
        ASSERT_FALSE (path.empty());
        SCOPED_TRACE (path);
        const auto whole = decodeWhole (path, 2, 0);
        ASSERT_GT (whole.frames(), 80000);

        auto decoder = vantelo::AudioDecoder::open (path);
        ASSERT_NE (decoder, nullptr);
        EXPECT_EQ (decoder->container(), vantelo::AudioDecoder::Container::Mpeg4);
        std::vector<float> got (2 * 1000);
        for (const int64_t at : { int64_t { 30001 }, int64_t { 70000 }, int64_t { 5 } })
        {
            ASSERT_TRUE (decoder->seek (at));
            ASSERT_EQ (decoder->read (got.data(), 1000), 1000);
            int mismatches = 0;
            for (int i = 0; i < 1000; ++i)
                for (int c = 0; c < 2; ++c)
                    mismatches += got[static_cast<size_t> (2 * i + c)] != whole.channel (c)[at + i];
            EXPECT_EQ (mismatches, 0) << "at " << at;
        }
        EXPECT_FALSE (decoder->seek (whole.frames() + 10));
        EXPECT_EQ (decoder->read (got.data(), 1000), 0);
    }
}

TEST (AudioDecoder, FfmpegIsOpenedByTheFirstMpeg4FileOnly)
{
    // FFmpeg brings dozens of libraries into a process: one that reads only WAV must never
    // map them, and the first MPEG-4 files, opened on two threads at once, must share one
    // load and both decode. Only a fresh process can tell, so the check runs in one (this
    // program reads MPEG-4 files in other tests); nothing above the check may read one.
    const std::string wav = fixtures::encoded (fixtures::Format::Wav, 44100, 2, 1.0);
    const std::string aac = fixtures::encoded (fixtures::Format::M4a, 44100, 2, 1.0);
    const std::string alac = fixtures::encoded (fixtures::Format::Alac, 44100, 1, 1.0);
    ASSERT_FALSE (wav.empty() || aac.empty() || alac.empty());

    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            int faults = 0;
            const auto fault = [&faults] (const char* what) {
                std::fprintf (stderr, "%s\n", what);
                ++faults;
            };
            if (mapsLibrary ("libavcodec") || mapsLibrary ("libavformat"))
                fault ("FFmpeg is mapped at start");
            if (decodeWhole (wav, 2, 0).frames() != 44100)
                fault ("the WAV file did not decode");
            if (mapsLibrary ("libavcodec") || mapsLibrary ("libavformat"))
                fault ("reading a WAV file mapped FFmpeg");

            int64_t frames[2] {};
            float peaks[2] {};
            std::thread other ([&] {
                const auto decoded = decodeWhole (alac, 1, 0);
                frames[1] = decoded.frames();
                peaks[1] = decoded.peak();
            });
            const auto decoded = decodeWhole (aac, 2, 0);
            frames[0] = decoded.frames();
            peaks[0] = decoded.peak();
            other.join();
            // AAC may end up to a frame of 1024 samples either side of the second.
            if (std::abs (frames[0] - 44100) > 1024 || frames[1] != 44100 || peaks[0] < 0.1f || peaks[1] < 0.1f)
                fault ("an MPEG-4 file did not decode");
            if (! mapsLibrary ("libavcodec") || ! mapsLibrary ("libavformat"))
                fault ("FFmpeg is not mapped after reading MPEG-4 files");
            std::_Exit (faults == 0 ? 0 : 1);
        },
        testing::ExitedWithCode (0),
        "");
}
