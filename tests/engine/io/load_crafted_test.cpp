// Files a stranger could send: real encoder output with a few header bytes changed so
// that it claims far more than it holds, or reaches the rarely used corners of a codec.
// Each one loads (and converts) the audio it really holds, or fails with a result
// code, without growing memory by more than the audio that decodes.

#include "vantelo/audio_decoder.h"
#include "engine/support/engine_test_util.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>

using fixtures::Format;

namespace
{
/** Growth of the process's peak resident memory over the probe's lifetime. */
class PeakMemoryProbe
{
public:
    PeakMemoryProbe()
    {
        // Resets the high-water mark to the current size (Linux 4.0 and later).
        std::ofstream ("/proc/self/clear_refs") << "5";
        start = statusKb ("VmRSS:");
    }

    long growthMb() const { return (statusKb ("VmHWM:") - start) / 1024; }

private:
    static long statusKb (const char* field)
    {
        std::ifstream in ("/proc/self/status");
        for (std::string line; std::getline (in, line);)
            if (line.rfind (field, 0) == 0)
                return std::stol (line.substr (std::strlen (field)));
        return 0;
    }

    long start = 0;
};

std::vector<unsigned char> patchedCopy (const std::string& source, const std::string& target,
                                        const std::function<void (std::vector<unsigned char>&)>& patch)
{
    auto bytes = fixtures::readBytes (source);
    patch (bytes);
    std::ofstream (target, std::ios::binary).write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
    return bytes;
}

size_t find (const std::vector<unsigned char>& bytes, const char* tag)
{
    const auto it = std::search (bytes.begin(), bytes.end(), tag, tag + std::strlen (tag));
    return static_cast<size_t> (it - bytes.begin());
}

/** Offsets of the MPEG-1 Layer III frames of a lame file. */
std::vector<size_t> mp3Frames (const std::vector<unsigned char>& b)
{
    static const int kbps[] = { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0 };
    static const int rates[] = { 44100, 48000, 32000, 0 };
    std::vector<size_t> frames;
    size_t i = 0;
    while (i + 4 <= b.size() && ! (b[i] == 0xff && (b[i + 1] & 0xfe) == 0xfa))
        ++i;
    while (i + 4 <= b.size() && b[i] == 0xff && (b[i + 1] & 0xfe) == 0xfa)
    {
        const int bitrate = kbps[b[i + 2] >> 4], rate = rates[(b[i + 2] >> 2) & 3];
        if (bitrate == 0 || rate == 0)
            break;
        frames.push_back (i);
        i += static_cast<size_t> (144 * bitrate * 1000 / rate + ((b[i + 2] >> 1) & 1));
    }
    return frames;
}

struct Outcome
{
    int result = 0;
    double seconds = 0.0;
    long growthMb = 0;
};

Outcome load (const std::string& path)
{
    ScopedEngine engine;
    const PeakMemoryProbe probe;
    Outcome o;
    o.result = vantelo_load_audio (engine, path.c_str());
    o.seconds = o.result == 0 ? vantelo_get_duration (engine) : 0.0;
    o.growthMb = probe.growthMb();
    return o;
}
} // namespace

TEST (CraftedInput, InflatedLengthsLoadWhatTheFileHolds)
{
    const auto dir = fixtures::freshFolder ("crafted_lengths");
    const std::string flac = fixtures::encoded (Format::Flac, 44100, 2, 0.6);
    const std::string mp3 = fixtures::encoded (Format::Mp3, 44100, 2, 0.6);
    const std::string m4a = fixtures::encoded (Format::M4a, 44100, 2, 0.6);
    ASSERT_FALSE (flac.empty() || mp3.empty() || m4a.empty());

    // The FLAC stream header's 36-bit sample count set to 2^36 - 1.
    const std::string bigFlac = dir + "/claims.flac";
    patchedCopy (flac, bigFlac,
                 [] (std::vector<unsigned char>& b)
                 {
                     ASSERT_EQ (std::memcmp (b.data(), "fLaC", 4), 0);
                     b[21] |= 0x0f;
                     std::fill (b.begin() + 22, b.begin() + 26, 0xff);
                 });
    // The frame count of lame's Xing/Info header set to 0xFFFFFF.
    const std::string bigMp3 = dir + "/claims.mp3";
    patchedCopy (mp3, bigMp3,
                 [] (std::vector<unsigned char>& b)
                 {
                     size_t tag = std::min (find (b, "Xing"), find (b, "Info"));
                     ASSERT_LT (tag + 12, b.size());
                     ASSERT_TRUE (b[tag + 7] & 1); // the frame count is present
                     b[tag + 8] = 0x00;
                     b[tag + 9] = b[tag + 10] = b[tag + 11] = 0xff;
                 });

    // Every length an MPEG-4 file states set to an hour: the movie's and the track's
    // durations (mvhd, mdhd), the edit list's span (elst) and the time each packet lasts
    // (stts), all version-0 boxes as ffmpeg writes them.
    const std::string bigM4a = dir + "/claims.m4a";
    patchedCopy (m4a, bigM4a,
                 [] (std::vector<unsigned char>& b)
                 {
                     auto be32 = [&b] (size_t at) { return static_cast<uint32_t> (b[at] << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]); };
                     auto put32 = [&b] (size_t at, uint32_t v)
                     {
                         for (int k = 0; k < 4; ++k)
                             b[at + static_cast<size_t> (k)] = static_cast<unsigned char> (v >> (24 - 8 * k));
                     };
                     const size_t mvhd = find (b, "mvhd"), mdhd = find (b, "mdhd"), elst = find (b, "elst"), stts = find (b, "stts");
                     ASSERT_LT (std::max ({ mvhd, mdhd, elst, stts }) + 24, b.size());
                     for (size_t box : { mvhd, mdhd, elst, stts })
                         ASSERT_EQ (b[box + 4], 0);
                     const uint32_t movieHour = be32 (mvhd + 16) * 3600u, trackHour = be32 (mdhd + 16) * 3600u;
                     put32 (mvhd + 20, movieHour);
                     put32 (mdhd + 20, trackHour);
                     put32 (elst + 12, movieHour);       // the first entry's segment duration
                     put32 (stts + 16, trackHour / be32 (stts + 12)); // the first run's packet duration
                 });
    {
        auto decoder = vantelo::AudioDecoder::open (bigM4a);
        ASSERT_NE (decoder, nullptr);
        EXPECT_GT (decoder->claimedFrames(), int64_t { 3000 } * 44100); // the claim is what the loads below face
    }

    for (const std::string& path : { bigFlac, bigMp3, bigM4a })
    {
        SCOPED_TRACE (path);
        testing::internal::CaptureStderr();
        const Outcome o = load (path);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ (o.result, 0);
        EXPECT_GE (o.seconds, 0.55);
        EXPECT_LE (o.seconds, 0.7);
        EXPECT_LT (o.growthMb, 100);

        // Conversion writes what decodes, too.
        const std::string out = dir + "/converted.wav";
        const PeakMemoryProbe probe;
        ASSERT_EQ (vantelo_convert_file (path.c_str(), out.c_str(), 0, 16, nullptr, nullptr), 0);
        EXPECT_LT (probe.growthMb(), 100);
        ScopedEngine engine;
        ASSERT_EQ (vantelo_load_audio (engine, out.c_str()), 0);
        EXPECT_LE (vantelo_get_duration (engine), 0.7f);
    }
}

TEST (CraftedInput, DamagedChunksAndCodecCornersFailOrLoadBounded)
{
    const auto dir = fixtures::freshFolder ("crafted_chunks");
    const std::string aiff = fixtures::encoded (Format::Aiff, 44100, 2, 0.6);
    const std::string mp3 = fixtures::encoded (Format::Mp3, 48000, 2, 0.5);
    ASSERT_FALSE (aiff.empty() || mp3.empty());

    // An INST chunk claiming 2 GB, before the samples.
    const std::string inst = dir + "/inst.aiff";
    patchedCopy (aiff, inst,
                 [] (std::vector<unsigned char>& b)
                 {
                     const size_t ssnd = find (b, "SSND");
                     ASSERT_LT (ssnd, b.size());
                     std::vector<unsigned char> chunk { 'I', 'N', 'S', 'T', 0x80, 0, 0, 0 };
                     chunk.resize (8 + 20, 0);
                     b.insert (b.begin() + static_cast<long> (ssnd), chunk.begin(), chunk.end());
                     const uint32_t form = static_cast<uint32_t> (b.size() - 8);
                     for (int k = 0; k < 4; ++k)
                         b[4 + static_cast<size_t> (k)] = static_cast<unsigned char> (form >> (24 - 8 * k));
                 });

    // Every frame switched to joint stereo with intensity stereo on, whole and cut to its
    // first 14 bytes.
    const std::string intensity = dir + "/intensity.mp3";
    std::vector<unsigned char> patched = patchedCopy (mp3, intensity,
                                                      [] (std::vector<unsigned char>& b)
                                                      {
                                                          const auto frames = mp3Frames (b);
                                                          ASSERT_GT (frames.size(), 10u);
                                                          for (size_t f : frames)
                                                              b[f + 3] = static_cast<unsigned char> ((b[f + 3] & 0x0f) | 0x40 | 0x30);
                                                      });
    const auto frames = mp3Frames (patched);
    ASSERT_GT (frames.size(), 2u);
    const std::string tiny = dir + "/tiny.mp3";
    std::ofstream (tiny, std::ios::binary).write (reinterpret_cast<const char*> (patched.data() + frames[1]), 14);

    // MPEG-4 audio cut at 60 %: with its sample tables (moov) before the samples it keeps
    // what arrived; with them after the samples, as encoders write by default, they are gone.
    const std::string m4a = fixtures::encoded (Format::M4a, 44100, 2, 0.6);
    ASSERT_FALSE (m4a.empty());
    const std::string tablesFirst = dir + "/tables-first.m4a";
    ASSERT_TRUE (fixtures::run ({ "ffmpeg", "-nostdin", "-v", "error", "-y", "-i", m4a, "-c", "copy", "-movflags", "+faststart", tablesFirst }));
    const auto keepFront = [] (std::vector<unsigned char>& b) { b.resize (b.size() * 6 / 10); };
    const std::string cutAfterTables = dir + "/cut-after-tables.m4a", cutBeforeTables = dir + "/cut-before-tables.m4a";
    patchedCopy (tablesFirst, cutAfterTables, keepFront);
    patchedCopy (m4a, cutBeforeTables, keepFront);

    for (const std::string& path : { inst, intensity, tiny, cutAfterTables, cutBeforeTables })
    {
        SCOPED_TRACE (path);
        testing::internal::CaptureStderr();
        const Outcome o = load (path);
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE (o.result == 0 || o.result == -2 || o.result == -3) << o.result;
        EXPECT_LE (o.seconds, 0.7);
        EXPECT_LT (o.growthMb, 100);
    }

    EXPECT_GT (load (cutAfterTables).seconds, 0.1);
    EXPECT_EQ (load (cutBeforeTables).result, -2);

    // An Ogg Vorbis file cut inside its headers is no audio (fuzzing found that the
    // decoder library then keeps a few kilobytes; the sanitizer build suppresses that).
    const std::string ogg = fixtures::encoded (Format::Ogg, 44100, 2, 0.6);
    ASSERT_FALSE (ogg.empty());
    const std::string cut = dir + "/cut.ogg";
    patchedCopy (ogg, cut, [] (std::vector<unsigned char>& b) { b.resize (std::min<size_t> (b.size(), 150)); });
    EXPECT_EQ (load (cut).result, -2);
}
