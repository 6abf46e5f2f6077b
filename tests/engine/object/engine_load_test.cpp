// Loading input files through the C interface: every reader, the rate limits, the
// header check, the trailing-silence trim, the peak ceiling and the waveform peaks.

#include "vantelo/audio_decoder.h"
#include "engine/object/convert_test_support.h"
#include "engine/support/engine_test_util.h"
#include "support/other_user.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>

using fixtures::Format;

namespace
{
struct LoadCase
{
    Format format;
    int rate;
};

class LoadEveryFormat : public ::testing::TestWithParam<LoadCase>
{};

std::string loadCaseName (const ::testing::TestParamInfo<LoadCase>& info)
{
    std::string name = std::string (fixtures::extension (info.param.format)) + "_" + std::to_string (info.param.rate);
    std::replace (name.begin(), name.end(), '.', '_');
    return name;
}
} // namespace

TEST_P (LoadEveryFormat, MonoAndStereoLoadWithTheirRateAndLength)
{
    const auto [format, rate] = GetParam();
    for (int channels : { 1, 2 })
    {
        const std::string path = fixtures::encoded (format, rate, channels, 1.0);
        ASSERT_FALSE (path.empty()) << "encoder failed";
        ScopedEngine engine;
        ASSERT_EQ (vantelo_load_audio (engine, path.c_str()), 0) << path;
        EXPECT_EQ (vantelo_get_sample_rate (engine), rate);
        EXPECT_EQ (vantelo_get_num_channels (engine), channels);
        // Lossy codecs add encoder delay and frame padding; JUCE's MP3 reader counts the
        // half-size frames of 8 kHz MP3 (MPEG 2.5) as full ones, so that length doubles
        // with silence. An MPEG-4 file states its encoder delay and length, so it decodes
        // to its length within one codec frame.
        float shortest = 0.99f;
        float longest = format == Format::Mp3 ? (rate < 16000 ? 2.5f : 1.35f) : (format == Format::Ogg ? 1.35f : 1.01f);
        if (format == Format::M4a || format == Format::Alac)
        {
            const float frame = (format == Format::M4a ? 1024.0f : 4096.0f) / static_cast<float> (rate);
            shortest = 1.0f - frame;
            longest = 1.0f + frame;
        }
        EXPECT_GE (vantelo_get_duration (engine), shortest);
        EXPECT_LE (vantelo_get_duration (engine), longest);
        float peaks[80];
        EXPECT_EQ (vantelo_get_waveform_peaks (engine, peaks, 80), 80);
    }
}

// MP3 has no 96 kHz rate.
INSTANTIATE_TEST_SUITE_P (
    Fixtures, LoadEveryFormat,
    ::testing::Values (LoadCase { Format::Wav, 8000 }, LoadCase { Format::Wav, 44100 }, LoadCase { Format::Wav, 48000 },
                       LoadCase { Format::Wav, 96000 }, LoadCase { Format::Aiff, 8000 }, LoadCase { Format::Aiff, 44100 },
                       LoadCase { Format::Aiff, 48000 }, LoadCase { Format::Aiff, 96000 }, LoadCase { Format::Flac, 8000 },
                       LoadCase { Format::Flac, 44100 }, LoadCase { Format::Flac, 48000 }, LoadCase { Format::Flac, 96000 },
                       LoadCase { Format::Ogg, 8000 }, LoadCase { Format::Ogg, 44100 }, LoadCase { Format::Ogg, 48000 },
                       LoadCase { Format::Ogg, 96000 }, LoadCase { Format::Mp3, 8000 }, LoadCase { Format::Mp3, 44100 },
                       LoadCase { Format::Mp3, 48000 }, LoadCase { Format::M4a, 8000 }, LoadCase { Format::M4a, 44100 },
                       LoadCase { Format::M4a, 48000 }, LoadCase { Format::Alac, 44100 }, LoadCase { Format::Alac, 96000 }),
    loadCaseName);

TEST (LoadAudio, EveryExtensionTheOpenDialogsOfferLoads)
{
    // The dialogs offer exactly this list; a name added to it without a reader behind it
    // would show files that then fail to load.
    const std::map<std::string, Format> formats { { "wav", Format::Wav },   { "aif", Format::Aiff }, { "aiff", Format::Aiff },
                                                  { "flac", Format::Flac }, { "ogg", Format::Ogg },  { "oga", Format::Ogg },
                                                  { "mp3", Format::Mp3 },   { "m4a", Format::M4a } };
    const auto dir = fixtures::freshFolder ("load_extensions");
    for (const char* extension : vantelo::kAudioFileExtensions)
    {
        SCOPED_TRACE (extension);
        const auto format = formats.find (extension);
        ASSERT_NE (format, formats.end()) << "no fixture for this extension";
        const std::string source = fixtures::encoded (format->second, 44100, 2, 1.0);
        ASSERT_FALSE (source.empty());
        const std::string named = dir + "/input." + extension;
        std::filesystem::copy_file (source, named);
        ScopedEngine engine;
        EXPECT_EQ (vantelo_load_audio (engine, named.c_str()), 0);
    }
}

TEST (LoadAudio, MissingAndUnreadableFilesAreRefusedWithTheirReason)
{
    const auto dir = fixtures::freshFolder ("load_missing");
    const std::string text = dir + "/notes.wav";
    std::FILE* f = std::fopen (text.c_str(), "w");
    std::fputs ("this is not audio at all, just some text that fills more than a header would", f);
    std::fclose (f);
    const std::string empty = dir + "/empty.wav";
    std::fclose (std::fopen (empty.c_str(), "w"));
    const std::string fifo = dir + "/pipe.wav";
    ASSERT_EQ (::mkfifo (fifo.c_str(), 0600), 0);
    const std::string loop = dir + "/loop.wav";
    std::filesystem::create_symlink ("loop.wav", loop);
    // A WAV cut inside its header, and formats the reading library knows but the engine
    // does not read.
    const std::string wav = fixtures::encoded (fixtures::Format::Wav, 8000, 1, 0.5);
    const std::string cut = dir + "/cut.wav";
    auto bytes = fixtures::readBytes (wav);
    std::ofstream (cut, std::ios::binary).write (reinterpret_cast<const char*> (bytes.data()), 30);
    const std::string adpcm = dir + "/adpcm.wav", caf = dir + "/tone.caf";
    ASSERT_TRUE (fixtures::run ({ "sox", "-n", "-r", "8000", "-e", "ima-adpcm", adpcm, "synth", "0.5", "sine", "300" }));
    ASSERT_TRUE (fixtures::run ({ "sox", "-n", "-r", "8000", "-b", "16", caf, "synth", "0.5", "sine", "300" }));
    const std::string m4a = fixtures::encoded (fixtures::Format::M4a, 44100, 1, 0.5);
    const std::string cutM4a = dir + "/cut.m4a";
    auto m4aBytes = fixtures::readBytes (m4a);
    std::ofstream (cutM4a, std::ios::binary)
        .write (reinterpret_cast<const char*> (m4aBytes.data()), std::streamsize (m4aBytes.size() / 2));

    const struct
    {
        std::string path;
        int code;
        std::string why;
    } cases[] = {
        { dir + "/nothing.wav", -1, "No such file or directory" },
        { dir, -1, "a folder, not a file" },
        { loop, -1, "Too many levels of symbolic links" },
        { fifo, -2, "a pipe, not a file" },
        { "/dev/zero", -2, "a device, not a file" },
        { empty, -2, "the file is empty" },
        { text, -2, "not an audio file of a known format" },
        { cut, -2, "a damaged or unreadable WAV file" },
        { adpcm, -2, "an unsupported format (WAV (Microsoft), IMA ADPCM)" },
        { caf, -2, "an unsupported format (CAF (Apple Core Audio File), Signed 16 bit PCM)" },
        { cutM4a, -2, "an MPEG-4 file without an AAC or ALAC track that decodes" },
    };
    ScopedEngine engine;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        EXPECT_EQ (vantelo_load_audio (engine, c.path.c_str()), c.code);
        EXPECT_EQ (std::string (vantelo_last_failure()), c.why);
    }
}

TEST (LoadAudio, AFileThisUserMayNotReadIsRefusedAsSuch)
{
    const auto dir = fixtures::freshFolder ("load_private");
    const std::string path = dir + "/private.wav";
    fixtures::writeWav16 (path, 8000, 1, toneSamples (8000, 1, 8000));
    ASSERT_EQ (::chmod (path.c_str(), 0), 0);
    // Checked as another user: the superuser reads any file.
    EXPECT_EQ (other_user::seenByAnotherUser ([&] {
                   ScopedEngine engine;
                   const int result = vantelo_load_audio (engine, path.c_str());
                   return (result < 0 ? "refused: " : "loaded: ") + std::string (vantelo_last_failure());
               }),
               "refused: Permission denied");
}

TEST (LoadAudio, RateLimitsAndAFailedLoadKeepsThePreviousInput)
{
    const auto dir = fixtures::freshFolder ("load_rates");
    ScopedEngine engine;
    loadTone (engine, dir, 8000, 2, 8000);
    const auto samples = vantelo_get_num_samples (engine);

    for (int rate : { 7999, 192001 })
    {
        const std::string path = dir + "/rate.wav";
        fixtures::writeWav16 (path, rate, 1, toneSamples (rate, 1, rate));
        testing::internal::CaptureStderr();
        EXPECT_EQ (vantelo_load_audio (engine, path.c_str()), -4);
        EXPECT_EQ (testing::internal::GetCapturedStderr(), "[Vantelo] Unsupported sample rate: " + std::to_string (rate) + " Hz\n");
        EXPECT_EQ (std::string (vantelo_last_failure()), "an unsupported sample rate (" + std::to_string (rate) + " Hz)");
        // The rejected file changes neither the rate nor the channel count.
        EXPECT_EQ (vantelo_get_sample_rate (engine), 8000);
        EXPECT_EQ (vantelo_get_num_channels (engine), 2);
        EXPECT_EQ (vantelo_get_num_samples (engine), samples);
    }
    // An AIFF states its rate as an 80-bit float: one below a hertz is reported as the file
    // states it, not as the 1 Hz the reading library makes of it.
    const std::string aiff = fixtures::encoded (fixtures::Format::Aiff, 44100, 1, 0.2);
    auto bytes = fixtures::readBytes (aiff);
    const auto comm = std::search (bytes.begin(), bytes.end(), std::begin ("COMM"), std::end ("COMM") - 1);
    ASSERT_NE (comm, bytes.end());
    const struct
    {
        std::array<unsigned char, 10> rate;
        const char* shown;
    } aiffRates[] = {
        { { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }, "0" },
        { { 0x3f, 0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0 }, "0" }, // 0.5
        { { 0x40, 0x01, 0xe0, 0, 0, 0, 0, 0, 0, 0 }, "7" },
    };
    for (const auto& c : aiffRates)
    {
        std::copy (c.rate.begin(), c.rate.end(), comm + 16);
        const std::string path = dir + "/rate.aiff";
        std::ofstream (path, std::ios::binary).write (reinterpret_cast<const char*> (bytes.data()), std::streamsize (bytes.size()));
        testing::internal::CaptureStderr();
        EXPECT_EQ (vantelo_load_audio (engine, path.c_str()), -4) << c.shown;
        EXPECT_EQ (testing::internal::GetCapturedStderr(), std::string ("[Vantelo] Unsupported sample rate: ") + c.shown + " Hz\n");
        EXPECT_EQ (vantelo_get_sample_rate (engine), 8000);
    }
    for (int rate : { 8000, 192000 })
    {
        const std::string path = dir + "/ok.wav";
        fixtures::writeWav16 (path, rate, 1, toneSamples (rate, 1, rate));
        EXPECT_EQ (vantelo_load_audio (engine, path.c_str()), 0);
        EXPECT_EQ (vantelo_get_sample_rate (engine), rate);
    }

    // A file without samples (-3) leaves a mono 192 kHz input intact as well.
    const std::string empty = dir + "/empty.wav";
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
    fixtures::writeWavWithClaim (path, 8000, 1, toneSamples (8000, 1, 8000), 80000);
    testing::internal::CaptureStderr();
    EXPECT_EQ (vantelo_load_audio (engine, path.c_str()), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE (err.find ("header reports 80000 samples but file size suggests ~8000 — correcting"), std::string::npos) << err;
    EXPECT_EQ (vantelo_get_num_samples (engine), 8000);

    // A tiny file that claims samples: estimate 0, nothing to load.
    const std::string tiny = dir + "/tiny.wav";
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
    // Each channel holds its own level: 0.1, 0.2, 0.3, 0.4.
    std::vector<float> quad (4 * 8000);
    for (size_t i = 0; i < quad.size(); ++i)
        quad[i] = 0.1f * static_cast<float> (i % 4 + 1);
    fixtures::writeWav16 (path, 8000, 4, quad);
    ASSERT_EQ (vantelo_load_audio (engine, path.c_str()), 0);
    EXPECT_EQ (vantelo_get_num_channels (engine), 2);
    EXPECT_EQ (vantelo_get_num_samples (engine), 8000);

    // Without output the save writes the input: it must hold the file's first two channels.
    const std::string saved = dir + "/saved.wav";
    ASSERT_EQ (vantelo_save_audio (engine, saved.c_str()), 0);
    const auto back = convert_test::readBack (saved);
    ASSERT_EQ (back.channels, 2);
    EXPECT_NEAR (back.samples.getSample (0, 4000), 0.1f, 1e-3f);
    EXPECT_NEAR (back.samples.getSample (1, 4000), 0.2f, 1e-3f);
}

TEST (LoadAudio, CompressedFormatsNeverGetTheHeaderCheck)
{
    // Digital silence compresses far below two bytes a frame: a WAV-style size check
    // would take these files for broken headers and cut them down.
    const auto dir = fixtures::freshFolder ("load_no_header_check");
    const std::string silence = convert_test::floatSource (dir, "silence.wav", 8000, 1, 8000, 0.0f);
    for (const int format : { convert_test::Flac, convert_test::Ogg })
    {
        SCOPED_TRACE (convert_test::extension (format));
        const std::string path = dir + "/silence." + convert_test::extension (format);
        ASSERT_EQ (vantelo_convert_file (silence.c_str(), path.c_str(), format, 16, nullptr, nullptr), 0);
        ASSERT_LT (static_cast<int64_t> (std::filesystem::file_size (path)) - 44, 8000); // the check would fire
        ScopedEngine engine;
        testing::internal::CaptureStderr();
        ASSERT_EQ (vantelo_load_audio (engine, path.c_str()), 0);
        EXPECT_EQ (testing::internal::GetCapturedStderr().find ("correcting"), std::string::npos);
        EXPECT_EQ (vantelo_get_num_samples (engine), 8000);
    }
}

TEST (LoadAudio, NonFiniteSamplesOfAFloatFileAreSilenced)
{
    const auto dir = fixtures::freshFolder ("load_non_finite");
    auto samples = toneSamples (8000, 1, 8000, 0.5f);
    samples[100] = std::numeric_limits<float>::infinity();
    samples[2000] = std::numeric_limits<float>::quiet_NaN();
    samples[5000] = -std::numeric_limits<float>::infinity();
    const std::string path = dir + "/damaged.wav";
    fixtures::writeWavWithClaim (path, 8000, 1, samples, 8000);
    ScopedEngine engine;
    testing::internal::CaptureStderr();
    ASSERT_EQ (vantelo_load_audio (engine, path.c_str()), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ (err.find ("nan"), std::string::npos) << err; // the tone measurement stays finite
    EXPECT_EQ (err.find ("inf"), std::string::npos) << err;

    // The tone keeps its level: an infinite peak would have scaled it to silence.
    float peaks[80];
    ASSERT_EQ (vantelo_get_waveform_peaks (engine, peaks, 80), 80);
    EXPECT_GT (*std::max_element (peaks, peaks + 80), 0.4f);
    EXPECT_LE (*std::max_element (peaks, peaks + 80), 0.5f);
}

TEST (LoadAudio, AnInputBeyondTheCapThatMemoryCannotHoldLeavesNoInput)
{
    // A sparse float WAV of 400,000,000 frames: capped to two hours at 48 kHz, which a
    // child with little address space left cannot allocate.
    const auto dir = fixtures::freshFolder ("load_no_memory");
    const std::string huge = dir + "/huge.wav";
    fixtures::writeWavWithClaim (huge, 8000, 1, {}, 400000000u);
    std::filesystem::resize_file (huge, 44u + 1600000000u);
    const std::string errPath = dir + "/stderr.txt";

    ScopedEngine engine;
    const std::string tone = loadTone (engine, dir, 8000, 1, 8000);
    const pid_t child = fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        if (std::freopen (errPath.c_str(), "w", stderr) == nullptr)
            _exit (2);
        int failed = 0;
        bool noInput = false, refusesToGenerate = false, namedReason = false;
        {
            const AddressSpaceLimit limit (64u << 20);
            failed = vantelo_load_audio (engine, huge.c_str());
            // The caller can tell the window why, not only the terminal.
            namedReason = std::string (vantelo_last_failure()) == "out of memory";
            // The previous samples were freed by the failed allocation: the engine must
            // report no input rather than hand out the freed memory.
            float peaks[8];
            noInput = vantelo_get_num_samples (engine) == 0 && vantelo_get_waveform_peaks (engine, peaks, 8) == 0
                && vantelo_get_duration (engine) == 0.0f;
            const char* chain[] = { "reverse" };
            refusesToGenerate = vantelo_generate_pro (engine, chain, 1, 50, 0, 0.1f, 1, nullptr, nullptr) == -1;
        }
        const bool loadsAgain = vantelo_load_audio (engine, tone.c_str()) == 0 && vantelo_get_num_samples (engine) == 8000;
        std::fflush (stderr);
        _exit (failed == VANTELO_ERROR_INTERNAL && namedReason && noInput && refusesToGenerate && loadsAgain ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ (waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0);
    std::ifstream in (errPath);
    const std::string err { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
    EXPECT_NE (err.find ("[Vantelo] WARNING: Capping sample count from 400000000 to 345600000\n"), std::string::npos) << err;
    EXPECT_NE (err.find ("[Vantelo] vantelo_load_audio failed: out of memory\n"), std::string::npos) << err;
}

TEST (LoadAudio, TrailingSilenceIsTrimmedOnlyWhenItIsMostOfTheFile)
{
    const auto dir = fixtures::freshFolder ("load_trim");
    const int rate = 8000;
    struct Case
    {
        int soundSeconds;
        int64_t expected;
    } cases[] = { { 4, 4 * rate - 1 + rate / 2 }, { 6, 10 * rate } };
    for (const auto& c : cases)
    {
        ScopedEngine engine;
        auto samples = toneSamples (rate, 1, 10 * rate);
        std::fill (samples.begin() + c.soundSeconds * rate, samples.end(), 0.0f);
        samples[static_cast<size_t> (c.soundSeconds * rate - 1)] = 0.25f; // the last sound
        const std::string path = dir + "/trim.wav";
        fixtures::writeWav16 (path, rate, 1, samples);
        testing::internal::CaptureStderr();
        ASSERT_EQ (vantelo_load_audio (engine, path.c_str()), 0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ (vantelo_get_num_samples (engine), c.expected);
        if (c.expected < 10 * rate)
            EXPECT_NE (err.find ("[Vantelo] Trimmed trailing silence: 80000 -> " + std::to_string (c.expected)
                                 + " samples (10.0s -> 4.5s)\n"),
                       std::string::npos)
                << err;
        else
            EXPECT_EQ (err.find ("Trimmed"), std::string::npos) << err;
    }
}

TEST (LoadAudio, LoudInputIsScaledToTheCeilingAndPeaksFollowTheBins)
{
    const auto dir = fixtures::freshFolder ("load_peak");
    ScopedEngine engine;
    std::vector<float> loud (8000, 0.1f);
    loud[4050] = 1.0f;
    const std::string path = dir + "/loud.wav";
    fixtures::writeWav16 (path, 8000, 1, loud);
    ASSERT_EQ (vantelo_load_audio (engine, path.c_str()), 0);

    float peaks[80];
    ASSERT_EQ (vantelo_get_waveform_peaks (engine, peaks, 80), 80);
    EXPECT_NEAR (peaks[40], 0.708f, 1e-5f); // bin 40 covers samples 4000..4099
    EXPECT_NEAR (peaks[0], 0.1f * 0.708f, 1e-3f);

    // More bins than samples: one a sample.
    std::vector<float> quiet (8000, 0.5f);
    fixtures::writeWav16 (path, 8000, 1, quiet);
    ASSERT_EQ (vantelo_load_audio (engine, path.c_str()), 0);
    std::vector<float> fine (8001);
    EXPECT_EQ (vantelo_get_waveform_peaks (engine, fine.data(), 8001), 8000);
    EXPECT_NEAR (fine[0], 0.5f, 1e-4f); // below the ceiling: unchanged
}

TEST (LoadAudio, ALimitRefusesLongerFilesAndKeepsNoneOfThem)
{
    const auto dir = fixtures::freshFolder ("load_limit");
    const int rate = 8000;
    const auto wav = [&] (const std::string& name, int seconds, int soundSeconds) {
        auto samples = toneSamples (rate, 1, seconds * rate);
        std::fill (samples.begin() + soundSeconds * rate, samples.end(), 0.0f);
        const std::string path = dir + "/" + name + ".wav";
        fixtures::writeWav16 (path, rate, 1, samples);
        return path;
    };
    const std::string tone10 = wav ("tone10", 10, 10), tone3 = wav ("tone3", 3, 3), quietTail = wav ("tail", 10, 4);
    // The compressed copies: Ogg's stated length is checked by a seek, MPEG-4's only by decoding.
    const std::string ogg = dir + "/tone10.ogg", m4a = dir + "/tone10.m4a", m4aTail = dir + "/tail.m4a";
    ASSERT_TRUE (fixtures::run ({ "sox", tone10, ogg }));
    ASSERT_TRUE (fixtures::run ({ "ffmpeg", "-nostdin", "-v", "error", "-y", "-i", tone10, "-c:a", "aac", m4a }));
    ASSERT_TRUE (fixtures::run ({ "ffmpeg", "-nostdin", "-v", "error", "-y", "-i", quietTail, "-c:a", "aac", m4aTail }));

    struct Case
    {
        std::string path;
        double limit;
        int result;
        double seconds; // the loaded length, or the length the refusal states
    };
    const std::vector<Case> cases {
        { tone10, 3.0, VANTELO_ERROR_TOO_LONG, 10.0 },
        { ogg, 3.0, VANTELO_ERROR_TOO_LONG, 10.0 },
        { m4a, 3.0, VANTELO_ERROR_TOO_LONG, 10.0 },
        { tone3, 3.0, 0, 3.0 }, // exactly the limit passes
        { quietTail, 3.0, VANTELO_ERROR_TOO_LONG, 10.0 }, // trimmed to 4.5 s: still too long
        { quietTail, 5.0, 0, 4.5 }, // a silent tail past the limit is trimmed as before
        { m4aTail, 5.0, 0, 4.5 },
        { tone10, 0.0, 0, 10.0 }, // no limit
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path + " limit " + std::to_string (c.limit));
        ScopedEngine engine;
        loadTone (engine, dir, rate, 2, rate); // an earlier input: one second of stereo
        double length = -1.0;
        testing::internal::CaptureStderr();
        EXPECT_EQ (vantelo_load_audio_limited (engine, c.path.c_str(), c.limit, &length), c.result);
        testing::internal::GetCapturedStderr();
        if (c.result == 0)
        {
            EXPECT_NEAR (vantelo_get_duration (engine), c.seconds, 0.15); // a coded tail rings a little past the sound
            EXPECT_EQ (length, -1.0);
        }
        else
        {
            EXPECT_NEAR (length, c.seconds, 0.15);
            EXPECT_EQ (vantelo_get_num_samples (engine), rate); // the earlier input stays
            EXPECT_EQ (vantelo_get_num_channels (engine), 2);
        }
    }
}
