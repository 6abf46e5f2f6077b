#pragma once
// MPEG-4 audio, the files phones and music programs save as .m4a: AAC or ALAC in an ISO
// base media file, decoded by FFmpeg's libraries (opened by the first such file). Only
// the MP4 demuxer and those two decoders are ever used, and they read the already opened
// file through callbacks: no other parser of FFmpeg is reachable from an input file, and
// the file can name no other file or address to read.

#include <cstdint>
#include <memory>
#include <vector>

namespace vantelo
{
struct FfmpegLibrary;

class Mpeg4AudioReader
{
public:
    /** True when the file starts with the "ftyp" box of an ISO base media file. */
    static bool looksLikeMpeg4 (int fd);

    /** Reads the first AAC or ALAC track of the file behind `fd`, which must stay open and
        is not closed here. Null when the file holds no such track that decodes, or when
        FFmpeg's libraries cannot be opened. The first frame is decoded at once: a
        High-Efficiency AAC stream's rate and channel count are only known from it. */
    static std::unique_ptr<Mpeg4AudioReader> open (int fd, int64_t fileSize);

    ~Mpeg4AudioReader();
    Mpeg4AudioReader (const Mpeg4AudioReader&) = delete;
    Mpeg4AudioReader& operator= (const Mpeg4AudioReader&) = delete;

    int sampleRate() const noexcept { return rate; }
    int channels() const noexcept { return channelCount; }
    /** The ALAC stream's sample size; 16 for AAC. */
    int bitsPerSample() const noexcept { return bits; }
    /** The track's duration as its header states it, in frames; 0 when none is stated. */
    int64_t claimedFrames() const noexcept { return claimed; }

    /** Decodes up to `frames` channel-interleaved frames; fewer only at the end of the
        stream or at damage, after which every read returns 0. */
    int64_t read (float* out, int64_t frames);

    /** Moves to a frame, exactly: compressed audio has no sample index, so the stream is
        decoded from its start (or from where it stands) up to the frame. */
    bool seek (int64_t frame);

private:
    struct Pass;

    Mpeg4AudioReader (const FfmpegLibrary& library, int fd, int64_t fileSize);
    /** Opens a fresh pass over the file and decodes its first frame. */
    bool start();
    /** The next decoded frame of the pass into its frame buffer; false at the end or at
        damage, or when the stream changes its rate, channels or sample format. */
    bool decodeFrame();
    /** Converts the frame in hand to interleaved floats at `out`. */
    bool convertFrame (float* out);

    const FfmpegLibrary& ff;
    int descriptor = -1;
    int64_t bytes = 0;
    std::unique_ptr<Pass> pass;
    int rate = 0;
    int channelCount = 0;
    int sampleFormat = -1;
    int bits = 16;
    int64_t claimed = 0;
    int64_t position = 0;
    bool ended = false;
    std::vector<float> pending; // the part of the last frame that a read did not take
    int64_t pendingAt = 0, pendingFrames = 0;
};
} // namespace vantelo
