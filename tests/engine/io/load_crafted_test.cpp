// Files a stranger could send: real encoder output with a few header bytes changed so
// that it claims far more than it holds, or reaches the rarely used corners of a codec.
// Each one loads (and converts) the audio it really holds, or fails with a result
// code, without growing memory by more than the audio that decodes.

#include "vantelo/audio_decoder.h"
#include "engine/support/engine_test_util.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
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
    std::ofstream (target, std::ios::binary)
        .write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
    return bytes;
}

size_t find (const std::vector<unsigned char>& bytes, const char* tag)
{
    const auto it = std::search (bytes.begin(), bytes.end(), tag, tag + std::strlen (tag));
    return static_cast<size_t> (it - bytes.begin());
}

void put32 (std::vector<unsigned char>& b, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        b[at + static_cast<size_t> (k)] = static_cast<unsigned char> (v >> (24 - 8 * k));
}

uint32_t be32 (const std::vector<unsigned char>& b, size_t at)
{
    return static_cast<uint32_t> (b[at] << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]);
}

/** Every sample of the MPEG-4 file's table `samples` samples long, each `size` bytes, all
    in every chunk. Offsets from each box's type: stsz has its sample size at +8 and count
    at +12; stsc has its entry count at +8 and entries from +12. */
void claimSamples (std::vector<unsigned char>& b, uint32_t samples, uint32_t size)
{
    const size_t stsz = find (b, "stsz"), stsc = find (b, "stsc");
    ASSERT_LT (stsc + 24, b.size());
    put32 (b, stsz + 8, size);
    put32 (b, stsz + 12, samples);
    for (uint32_t i = 0; i < be32 (b, stsc + 8); ++i)
        put32 (b, stsc + 16 + 12 * i, samples);
}

/** Adds delta to the size of every box that holds offset `at` (the file's boxes are all
    32-bit sized). */
void growBoxesAround (std::vector<unsigned char>& b, size_t at, int64_t delta, size_t begin = 0, size_t end = SIZE_MAX)
{
    end = std::min (end, b.size());
    for (size_t box = begin; box + 8 <= end;)
    {
        const size_t size = be32 (b, box);
        if (size < 8)
            return;
        const std::string type (reinterpret_cast<const char*> (&b[box + 4]), 4);
        if (at > box && at < box + size)
        {
            put32 (b, box, static_cast<uint32_t> (static_cast<int64_t> (size) + delta));
            if (type == "moov" || type == "trak" || type == "mdia" || type == "minf" || type == "stbl")
                growBoxesAround (b, at, delta, box + 8, box + size);
            return;
        }
        box += size;
    }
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
/** A crafted or real file and whether it must load. */
struct LoadCase
{
    std::string path;
    bool loads;
};

/** Each file loads (in about 1.2 s of audio) or fails at once, and neither grows memory by
    100 MB or more. */
void expectLoadsOrFailsCheaply (const std::vector<LoadCase>& cases)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        testing::internal::CaptureStderr();
        const Outcome o = load (c.path);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ (o.result, c.loads ? 0 : -2);
        EXPECT_NEAR (o.seconds, c.loads ? 1.2 : 0.0, 0.05);
        EXPECT_LT (o.growthMb, 100);
    }
}
} // namespace

TEST (CraftedInput, InflatedLengthsLoadWhatTheFileHolds)
{
    const auto dir = fixtures::freshFolder ("crafted_lengths");
    const std::string flac = fixtures::encoded (Format::Flac, 44100, 2, 1.2);
    const std::string mp3 = fixtures::encoded (Format::Mp3, 44100, 2, 1.2);
    const std::string m4a = fixtures::encoded (Format::M4a, 44100, 2, 1.2);
    ASSERT_FALSE (flac.empty() || mp3.empty() || m4a.empty());

    // The FLAC stream header's 36-bit sample count set to 2^36 - 1.
    const std::string bigFlac = dir + "/claims.flac";
    patchedCopy (flac, bigFlac, [] (std::vector<unsigned char>& b) {
        ASSERT_EQ (std::memcmp (b.data(), "fLaC", 4), 0);
        b[21] |= 0x0f;
        std::fill (b.begin() + 22, b.begin() + 26, 0xff);
    });
    // The frame count of lame's Xing/Info header set to 0xFFFFFF.
    const std::string bigMp3 = dir + "/claims.mp3";
    patchedCopy (mp3, bigMp3, [] (std::vector<unsigned char>& b) {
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
    patchedCopy (m4a, bigM4a, [] (std::vector<unsigned char>& b) {
        auto be32 = [&b] (size_t at) { return static_cast<uint32_t> (b[at] << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]); };
        auto put32 = [&b] (size_t at, uint32_t v) {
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
        put32 (elst + 12, movieHour); // the first entry's segment duration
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
        EXPECT_GE (o.seconds, 1.15);
        EXPECT_LE (o.seconds, 2.2);
        EXPECT_LT (o.growthMb, 100);

        // Conversion writes what decodes, too.
        const std::string out = dir + "/converted.wav";
        const PeakMemoryProbe probe;
        ASSERT_EQ (vantelo_convert_file (path.c_str(), out.c_str(), 0, 16, nullptr, nullptr), 0);
        EXPECT_LT (probe.growthMb(), 100);
        ScopedEngine engine;
        ASSERT_EQ (vantelo_load_audio (engine, out.c_str()), 0);
        EXPECT_LE (vantelo_get_duration (engine), 1.3f);
    }
}

TEST (CraftedInput, DamagedChunksAndCodecCornersFailOrLoadBounded)
{
    const auto dir = fixtures::freshFolder ("crafted_chunks");
    const std::string aiff = fixtures::encoded (Format::Aiff, 44100, 2, 1.2);
    const std::string mp3 = fixtures::encoded (Format::Mp3, 48000, 2, 1.0);
    ASSERT_FALSE (aiff.empty() || mp3.empty());

    // An INST chunk claiming 2 GB, before the samples.
    const std::string inst = dir + "/inst.aiff";
    patchedCopy (aiff, inst, [] (std::vector<unsigned char>& b) {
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
    std::vector<unsigned char> patched = patchedCopy (mp3, intensity, [] (std::vector<unsigned char>& b) {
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
    // what arrived (more than the shortest input); with them after the samples, as encoders
    // write by default, they are gone.
    const std::string m4a = fixtures::encoded (Format::M4a, 44100, 2, 2.5);
    ASSERT_FALSE (m4a.empty());
    const std::string tablesFirst = dir + "/tables-first.m4a";
    ASSERT_TRUE (fixtures::run (
        { "ffmpeg", "-nostdin", "-v", "error", "-y", "-i", m4a, "-c", "copy", "-movflags", "+faststart", tablesFirst }));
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
        EXPECT_LE (o.seconds, 1.6);
        EXPECT_LT (o.growthMb, 100);
    }

    EXPECT_GT (load (cutAfterTables).seconds, 0.1);
    EXPECT_EQ (load (cutBeforeTables).result, -2);

    // An Ogg Vorbis file cut inside its headers is no audio (fuzzing found that the
    // decoder library then keeps a few kilobytes; the sanitizer build suppresses that).
    const std::string ogg = fixtures::encoded (Format::Ogg, 44100, 2, 1.2);
    ASSERT_FALSE (ogg.empty());
    const std::string cut = dir + "/cut.ogg";
    patchedCopy (ogg, cut, [] (std::vector<unsigned char>& b) { b.resize (std::min<size_t> (b.size(), 150)); });
    EXPECT_EQ (load (cut).result, -2);
}

TEST (CraftedInput, SampleTablesClaimingMoreThanTheFileHoldsFailBounded)
{
    const auto dir = fixtures::freshFolder ("crafted_tables");
    const std::string m4a = fixtures::encoded (Format::M4a, 44100, 2, 1.2);
    ASSERT_FALSE (m4a.empty());
    constexpr uint32_t kClaim = 80000000;
    // Offsets from each box's type: stsz has its sample size at +8 and count at +12; stts
    // and stsc have their entry count at +8 and entries from +12.
    const std::string constantSize = dir + "/constant-size.m4a", longRun = dir + "/long-run.m4a",
                      fullChunks = dir + "/full-chunks.m4a";
    patchedCopy (m4a, constantSize, [&] (std::vector<unsigned char>& b) { claimSamples (b, kClaim, 1); });
    patchedCopy (m4a, longRun, [&] (std::vector<unsigned char>& b) { put32 (b, find (b, "stts") + 12, kClaim); });
    patchedCopy (m4a, fullChunks, [&] (std::vector<unsigned char>& b) { put32 (b, find (b, "stsc") + 16, kClaim); });

    // Fragmented files keep their samples in runs; they still load.
    const std::string fragmented = dir + "/fragmented.m4a";
    ASSERT_TRUE (fixtures::run (
        { "ffmpeg", "-nostdin", "-v", "error", "-y", "-i", m4a, "-c", "copy", "-movflags", "frag_keyframe+empty_moov", fragmented }));

    expectLoadsOrFailsCheaply (
        { { constantSize, false }, { longRun, false }, { fullChunks, false }, { fragmented, true }, { m4a, true } });
}

TEST (CraftedInput, SampleTablesMustFitTheMediaDataNotThePadding)
{
    // Each claims more samples than its media data holds, made to pass a bound by the
    // file's size: padding in a free box (real or a sparse hole), padding inside the media
    // data itself, the claim split over several tracks, 64-bit chunk offsets.
    const auto dir = fixtures::freshFolder ("crafted_padding");
    const std::string m4a = fixtures::encoded (Format::M4a, 44100, 2, 1.2), alac = fixtures::encoded (Format::Alac, 44100, 2, 1.2);
    ASSERT_FALSE (m4a.empty() || alac.empty());
    constexpr uint32_t kPad = 8u << 20;
    const auto padWithFree = [] (std::vector<unsigned char>& b) {
        const size_t at = b.size();
        b.resize (at + 8 + kPad);
        put32 (b, at, 8 + kPad);
        std::memcpy (&b[at + 4], "free", 4);
    };
    const auto toCo64 = [] (std::vector<unsigned char>& b) {
        const size_t stco = find (b, "stco") - 4;
        const uint32_t n = be32 (b, stco + 12);
        std::vector<unsigned char> co64 (16 + 8 * size_t (n));
        put32 (co64, 0, static_cast<uint32_t> (co64.size()));
        std::memcpy (&co64[4], "co64", 4);
        put32 (co64, 12, n);
        for (uint32_t i = 0; i < n; ++i)
            put32 (co64, 16 + 8 * i + 4, be32 (b, stco + 16 + 4 * i));
        growBoxesAround (b, stco, static_cast<int64_t> (co64.size()) - static_cast<int64_t> (be32 (b, stco)));
        b.erase (b.begin() + std::ptrdiff_t (stco), b.begin() + std::ptrdiff_t (stco + 16 + 4 * size_t (n)));
        b.insert (b.begin() + std::ptrdiff_t (stco), co64.begin(), co64.end());
    };
    // The encoder writes the tables after the media data, so the patches move no sample.
    ASSERT_LT (find (fixtures::readBytes (m4a), "mdat"), find (fixtures::readBytes (m4a), "moov"));

    const std::string free = dir + "/free.m4a", sparse = dir + "/sparse.m4a", insideMedia = dir + "/inside-media.m4a",
                      tracks = dir + "/tracks.m4a", co64 = dir + "/co64.m4a", co64Claims = dir + "/co64-claims.m4a";
    patchedCopy (m4a, free, [&] (std::vector<unsigned char>& b) {
        claimSamples (b, kPad, 1);
        padWithFree (b);
    });
    {
        auto written = patchedCopy (m4a, sparse, [&] (std::vector<unsigned char>& b) {
            claimSamples (b, kPad, 1);
            padWithFree (b);
            b.resize (b.size() - kPad);
        });
        std::filesystem::resize_file (sparse, written.size() + kPad); // the padding is a hole
    }
    patchedCopy (m4a, insideMedia, [&] (std::vector<unsigned char>& b) {
        // Four-byte frames over sixteen megabytes of zeros in the media data itself.
        claimSamples (b, 4u << 20, 4);
        const size_t mdat = find (b, "mdat") - 4, grow = 16u << 20;
        put32 (b, mdat, be32 (b, mdat) + static_cast<uint32_t> (grow));
        b.insert (b.begin() + std::ptrdiff_t (mdat + be32 (b, mdat) - grow), grow, 0);
    });
    patchedCopy (m4a, tracks, [&] (std::vector<unsigned char>& b) {
        // Eight tracks of a million samples: each alone passes a bound by the file's size.
        claimSamples (b, 1u << 20, 1);
        const size_t trak = find (b, "trak") - 4, size = be32 (b, trak);
        const std::vector<unsigned char> copy (b.begin() + std::ptrdiff_t (trak), b.begin() + std::ptrdiff_t (trak + size));
        for (int k = 0; k < 7; ++k)
        {
            growBoxesAround (b, trak, static_cast<int64_t> (size));
            b.insert (b.begin() + std::ptrdiff_t (trak), copy.begin(), copy.end());
        }
        padWithFree (b);
    });
    patchedCopy (m4a, co64, toCo64);
    patchedCopy (m4a, co64Claims, [&] (std::vector<unsigned char>& b) {
        toCo64 (b);
        claimSamples (b, kPad, 1);
        padWithFree (b);
    });

    expectLoadsOrFailsCheaply ({ { free, false },
                                 { sparse, false },
                                 { insideMedia, false },
                                 { tracks, false },
                                 { co64Claims, false },
                                 { co64, true },
                                 { alac, true } });
}
