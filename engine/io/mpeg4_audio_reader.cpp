#include "io/mpeg4_audio_reader.h"

#include "io/ffmpeg_library.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>

namespace vantelo
{
namespace
{
constexpr int kIoBufferBytes = 64 * 1024;
// No encoder writes longer frames (AAC: 2048 samples with SBR; ALAC: 4096 by default). The
// decoder refuses a frame that a damaged header makes longer before it fills it.
constexpr int64_t kMaxFrameSamples = int64_t { 1 } << 16;

/** The file as the demuxer sees it: reads at its own offset, so nothing else that uses
    the descriptor can move it. */
struct FileSource
{
    int fd = -1;
    int64_t size = 0;
    int64_t at = 0;
};

int readSource (void* opaque, uint8_t* buffer, int size)
{
    auto& source = *static_cast<FileSource*> (opaque);
    ssize_t got = 0;
    do
        got = ::pread (source.fd, buffer, static_cast<size_t> (std::max (size, 0)), static_cast<off_t> (source.at));
    while (got < 0 && errno == EINTR);
    if (got < 0)
        return AVERROR (EIO);
    if (got == 0)
        return AVERROR_EOF;
    source.at += got;
    return static_cast<int> (got);
}

int64_t seekSource (void* opaque, int64_t offset, int whence)
{
    auto& source = *static_cast<FileSource*> (opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE)
        return source.size;
    int64_t target = -1;
    if (whence == SEEK_SET)
        target = offset;
    else if (whence == SEEK_CUR && offset <= INT64_MAX - source.at)
        target = source.at + offset;
    else if (whence == SEEK_END && offset <= INT64_MAX - source.size)
        target = source.size + offset;
    if (target < 0)
        return AVERROR (EINVAL);
    source.at = target;
    return target;
}
/** Big-endian reads from the file at an offset; false past its end. */
struct BoxReader
{
    int fd;
    int64_t size;

    bool bytes (int64_t at, void* out, size_t n) const
    {
        if (at < 0 || at > size - static_cast<int64_t> (n))
            return false;
        return ::pread (fd, out, n, static_cast<off_t> (at)) == static_cast<ssize_t> (n);
    }
    bool u32 (int64_t at, uint32_t& v) const
    {
        unsigned char b[4];
        if (! bytes (at, b, 4))
            return false;
        v = static_cast<uint32_t> (b[0]) << 24 | static_cast<uint32_t> (b[1]) << 16 | static_cast<uint32_t> (b[2]) << 8 | b[3];
        return true;
    }
};

/** Calls f (type, body, end) for each box from `begin` to `end`, stopping with false as
    soon as f returns false. A damaged box ends the walk with true: the demuxer judges it.
    With cutShort, a box that runs past `end` (a file cut short) is passed on as far as it
    goes before the walk ends. */
template <typename F>
bool eachBox (const BoxReader& file, int64_t begin, int64_t end, F&& f, bool cutShort = false)
{
    for (int64_t at = begin; at <= end - 8;)
    {
        uint32_t size32 = 0;
        char type[4];
        if (! file.u32 (at, size32) || ! file.bytes (at + 4, type, 4))
            return true;
        int64_t header = 8, size = size32;
        if (size32 == 1)
        {
            uint32_t high = 0, low = 0;
            if (! file.u32 (at + 8, high) || ! file.u32 (at + 12, low))
                return true;
            size = static_cast<int64_t> ((static_cast<uint64_t> (high) << 32 | low) & INT64_MAX);
            header = 16;
        }
        else if (size32 == 0)
            size = end - at;
        if (size > end - at && size >= header && cutShort)
            return f (std::string_view (type, 4), at + header, end);
        if (size < header || size > end - at)
            return true;
        if (! f (std::string_view (type, 4), at + header, at + size))
            return false;
        at += size;
    }
    return true;
}

/** The bytes of [begin, end) that hold data: a hole of a sparse file reads as zeros and
    holds no frame. Every byte counts where the file system cannot tell. */
uint64_t dataBytes (int fd, int64_t begin, int64_t end)
{
    uint64_t total = 0;
    for (int64_t at = begin; at < end;)
    {
        const off_t data = ::lseek (fd, static_cast<off_t> (at), SEEK_DATA);
        if (data < 0)
            return errno == ENXIO ? total : total + static_cast<uint64_t> (end - at);
        if (data >= end)
            break;
        off_t hole = ::lseek (fd, data, SEEK_HOLE);
        if (hole < 0)
            hole = static_cast<off_t> (end);
        total += static_cast<uint64_t> (std::min<int64_t> (hole, end) - data);
        at = hole;
    }
    return total;
}

/** No AAC frame is shorter than 4 bytes (a silent mono frame: element, gain and window
    fields); an ALAC frame's header and one channel's coding fields take 8. Any other
    track's samples take at least a byte. */
uint64_t smallestFrameBytes (std::string_view sampleEntry)
{
    if (sampleEntry == "mp4a")
        return 4;
    if (sampleEntry == "alac")
        return 8;
    return 1;
}

/** What the sample tables of the whole file may claim: every sample of every track and
    fragment takes its share of the media data, at least its codec's smallest frame. */
struct MediaBudget
{
    uint64_t bytes = 0; // what the mdat boxes hold
    uint64_t samples = 0; // samples claimed so far, all tracks together
    uint64_t runBytes = 0; // the smallest frame of the tracks that fragments continue

    bool take (uint64_t count, uint64_t bytesEach)
    {
        if (count > kMaxSamples - samples || (count > 0 && bytesEach > bytes / count))
            return false;
        bytes -= count * bytesEach;
        samples += count;
        return true;
    }

    /** The demuxer keeps an index entry per sample (about 30 bytes with its tables): past
        this many it would cost hundreds of megabytes, and at the shortest frame of either
        codec (480 samples) the stream would be longer than anything the engine keeps. */
    static constexpr uint64_t kMaxSamples = uint64_t { 1 } << 21;
};

/** The big-endian 32-bit values of a table, read a block at a time; f (index, value) returns
    false to stop. */
template <typename F>
void eachWord (const BoxReader& file, int64_t from, uint64_t words, F&& f)
{
    unsigned char block[64 * 1024];
    for (uint64_t i = 0; i < words;)
    {
        const uint64_t n = std::min<uint64_t> (words - i, sizeof (block) / 4);
        if (! file.bytes (from + static_cast<int64_t> (i * 4), block, static_cast<size_t> (n * 4)))
            return;
        for (uint64_t k = 0; k < n; ++k, ++i)
        {
            const unsigned char* w = block + k * 4;
            if (! f (i,
                     static_cast<uint32_t> (w[0]) << 24 | static_cast<uint32_t> (w[1]) << 16 | static_cast<uint32_t> (w[2]) << 8
                         | w[3]))
                return;
        }
    }
}

/** One track's sample table must fit the media data: the samples that stsz, stz2, stts and
    stsc (over the chunks of stco or co64) claim, each at least its codec's smallest frame or
    the stated constant size, and no table longer than its samples need. */
bool sampleTableFits (const BoxReader& file, int64_t begin, int64_t end, MediaBudget& budget)
{
    constexpr uint64_t kMany = MediaBudget::kMaxSamples + 1; // any count past the budget
    uint64_t samples = 0, constantSize = 0, chunks = 0, entries = 0, frameBytes = 1;
    int64_t stsc = -1, stscEnd = -1;
    const bool read = eachBox (file, begin, end, [&] (std::string_view type, int64_t body, int64_t boxEnd) {
        uint32_t a = 0, b = 0;
        const uint64_t words = static_cast<uint64_t> (std::max<int64_t> (boxEnd - body - 8, 0)) / 4;
        if (type == "stsd" && file.u32 (body + 4, a) && a > 0)
        {
            char entry[4];
            if (file.bytes (body + 12, entry, 4))
                frameBytes = smallestFrameBytes (std::string_view (entry, 4));
            budget.runBytes = budget.runBytes == 0 ? frameBytes : std::min (budget.runBytes, frameBytes);
        }
        if (type == "stsz" && file.u32 (body + 4, a) && file.u32 (body + 8, b))
        {
            constantSize = a;
            samples = std::max<uint64_t> (samples, b);
        }
        if (type == "stz2" && file.u32 (body + 8, b))
            samples = std::max<uint64_t> (samples, b);
        if (type == "stts" && file.u32 (body + 4, a))
        {
            uint64_t total = 0;
            entries = std::max<uint64_t> (entries, a);
            eachWord (file, body + 8, std::min<uint64_t> (uint64_t { a } * 2, words), [&] (uint64_t i, uint32_t v) {
                if (i % 2 == 0)
                    total = std::min (total + v, kMany);
                return total < kMany;
            });
            samples = std::max (samples, total);
        }
        if ((type == "stco" || type == "co64") && file.u32 (body + 4, a))
        {
            chunks = std::min<uint64_t> (a, words / (type == "stco" ? 1 : 2));
            entries = std::max<uint64_t> (entries, a);
        }
        if ((type == "ctts" || type == "stss" || type == "stps") && file.u32 (body + 4, a))
            entries = std::max<uint64_t> (entries, a);
        if (type == "stsc" && file.u32 (body + 4, a))
        {
            stsc = body;
            stscEnd = boxEnd;
            entries = std::max<uint64_t> (entries, a);
        }
        return true;
    });
    if (! read)
        return false;
    uint32_t runs = 0;
    if (stsc >= 0 && file.u32 (stsc + 4, runs))
    {
        // Runs of (first chunk, samples per chunk, description); each run lasts until the
        // next one's first chunk, the last one until the final chunk.
        uint64_t inChunks = 0;
        for (int64_t i = 0, entry = stsc + 8; i < runs && entry + 12 <= stscEnd && inChunks < kMany; ++i, entry += 12)
        {
            uint32_t first = 0, perChunk = 0, next = 0;
            if (! file.u32 (entry, first) || ! file.u32 (entry + 4, perChunk))
                break;
            const bool last = i + 1 >= runs || entry + 24 > stscEnd || ! file.u32 (entry + 12, next);
            const uint64_t until = std::min<uint64_t> (last ? chunks + 1 : next, chunks + 1);
            if (until > first && perChunk > 0)
                inChunks = (until - first) > kMany / perChunk ? kMany : std::min (inChunks + (until - first) * perChunk, kMany);
        }
        samples = std::max (samples, inChunks);
    }
    // A table may not list more entries than there are samples to describe (the demuxer
    // keeps every entry), and the samples must fit the media data.
    return entries <= std::max<uint64_t> (samples, 1) && budget.take (samples, std::max (frameBytes, constantSize));
}

/** Whether every track's sample table (and every fragment's run) fits the file's media
    data. The demuxer allocates and walks an index entry per claimed sample before a packet
    is read, so a few kilobytes claiming eighty million samples, or a file padded to hold
    them, would cost seconds and gigabytes. */
bool sampleTablesFit (const BoxReader& file, int64_t begin, int64_t end, int level, MediaBudget& budget)
{
    return eachBox (file, begin, end, [&] (std::string_view type, int64_t body, int64_t boxEnd) {
        if (type == "stbl")
            return sampleTableFits (file, body, boxEnd, budget);
        if (type == "trun")
        {
            uint32_t samples = 0;
            return ! file.u32 (body + 4, samples) || budget.take (samples, std::max<uint64_t> (budget.runBytes, 1));
        }
        if (level < 8 && (type == "moov" || type == "trak" || type == "mdia" || type == "minf" || type == "moof" || type == "traf"))
            return sampleTablesFit (file, body, boxEnd, level + 1, budget);
        return true;
    });
}

bool sampleTablesFit (const BoxReader& file)
{
    MediaBudget budget;
    eachBox (
        file,
        0,
        file.size,
        [&] (std::string_view type, int64_t body, int64_t boxEnd) {
            if (type == "mdat")
                budget.bytes += dataBytes (file.fd, body, boxEnd);
            return true;
        },
        true);
    return sampleTablesFit (file, 0, file.size, 0, budget);
}
} // namespace

struct Mpeg4AudioReader::Pass
{
    explicit Pass (const FfmpegLibrary& library) : ff (library) {}

    const FfmpegLibrary& ff;
    FileSource source;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    SwrContext* converter = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int track = -1;
    bool draining = false;

    ~Pass()
    {
        ff.swr_free (&converter);
        ff.av_frame_free (&frame);
        ff.av_packet_free (&packet);
        ff.avcodec_free_context (&decoder);
        ff.avformat_close_input (&format); // leaves the caller's I/O context alone
        if (io != nullptr)
            ff.av_freep (&io->buffer);
        ff.avio_context_free (&io);
    }
};

bool Mpeg4AudioReader::looksLikeMpeg4 (int fd)
{
    unsigned char head[8];
    return ::pread (fd, head, sizeof (head), 0) == static_cast<ssize_t> (sizeof (head)) && std::memcmp (head + 4, "ftyp", 4) == 0;
}

Mpeg4AudioReader::Mpeg4AudioReader (const FfmpegLibrary& library, int fd, int64_t fileSize)
    : ff (library),
      descriptor (fd),
      bytes (fileSize)
{}

Mpeg4AudioReader::~Mpeg4AudioReader() = default;

std::unique_ptr<Mpeg4AudioReader> Mpeg4AudioReader::open (int fd, int64_t fileSize)
{
    // FFmpeg is opened here, by the first MPEG-4 file, rather than by every process that
    // starts. Without it such a file fails to open like one that does not decode.
    const FfmpegLibrary* library = FfmpegLibrary::get();
    if (library == nullptr)
        return nullptr;
    if (! sampleTablesFit ({ fd, fileSize }))
        return nullptr;
    std::unique_ptr<Mpeg4AudioReader> reader (new Mpeg4AudioReader (*library, fd, fileSize));
    if (! reader->start())
        return nullptr;
    return reader;
}

bool Mpeg4AudioReader::start()
{
    pass.reset();
    pending.clear();
    pendingAt = pendingFrames = 0;
    position = 0;
    ended = true;

    auto p = std::make_unique<Pass> (ff);
    p->source = { descriptor, bytes, 0 };
    auto* buffer = static_cast<unsigned char*> (ff.av_malloc (kIoBufferBytes));
    if (buffer == nullptr)
        return false;
    p->io = ff.avio_alloc_context (buffer, kIoBufferBytes, 0, &p->source, readSource, nullptr, seekSource);
    if (p->io == nullptr)
    {
        ff.av_free (buffer);
        return false;
    }
    p->format = ff.avformat_alloc_context();
    if (p->format == nullptr)
        return false;
    p->format->pb = p->io;
    p->format->flags |= AVFMT_FLAG_CUSTOM_IO;

    // The MP4 demuxer and nothing else; no protocol at all, so neither a data reference to
    // another file (which the demuxer ignores unless asked) nor anything else is opened.
    AVDictionary* options = nullptr;
    ff.av_dict_set (&options, "format_whitelist", "mov", 0);
    ff.av_dict_set (&options, "codec_whitelist", "aac,alac", 0);
    ff.av_dict_set (&options, "protocol_whitelist", "", 0);
    ff.av_dict_set (&options, "enable_drefs", "0", 0);
    const int opened = ff.avformat_open_input (&p->format, nullptr, ff.av_find_input_format ("mov"), &options);
    ff.av_dict_free (&options);
    if (opened < 0)
        return false; // the format context is already freed

    const AVCodec* codec = nullptr;
    p->track = ff.av_find_best_stream (p->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (p->track < 0)
        return false;
    const AVStream* stream = p->format->streams[p->track];
    const AVCodecID id = stream->codecpar->codec_id;
    if (id == AV_CODEC_ID_AAC)
        codec = ff.avcodec_find_decoder_by_name ("aac");
    else if (id == AV_CODEC_ID_ALAC)
        codec = ff.avcodec_find_decoder_by_name ("alac");
    if (codec == nullptr)
        return false;
    for (unsigned i = 0; i < p->format->nb_streams; ++i)
        if (static_cast<int> (i) != p->track)
            p->format->streams[i]->discard = AVDISCARD_ALL;

    p->decoder = ff.avcodec_alloc_context3 (codec);
    if (p->decoder == nullptr || ff.avcodec_parameters_to_context (p->decoder, stream->codecpar) < 0)
        return false;
    p->decoder->pkt_timebase = stream->time_base;
    p->decoder->thread_count = 1;
    AVDictionary* codecOptions = nullptr;
    ff.av_dict_set (&codecOptions, "codec_whitelist", "aac,alac", 0);
    ff.av_dict_set_int (&codecOptions, "max_samples", kMaxFrameSamples * std::max (1, stream->codecpar->ch_layout.nb_channels), 0);
    const int ready = ff.avcodec_open2 (p->decoder, codec, &codecOptions);
    ff.av_dict_free (&codecOptions);
    p->packet = ff.av_packet_alloc();
    p->frame = ff.av_frame_alloc();
    if (ready < 0 || p->packet == nullptr || p->frame == nullptr)
        return false;

    const bool first = rate == 0;
    const int64_t stated = std::max<int64_t> (stream->duration, 0); // AV_NOPTS_VALUE is negative
    pass = std::move (p);
    ended = false;

    // The first frame settles the stream's shape; a later pass (after a seek back) must
    // find the same one.
    const int lastRate = rate, lastChannels = channelCount, lastFormat = sampleFormat;
    rate = 0;
    if (! decodeFrame())
    {
        pass.reset();
        ended = true;
        return false;
    }
    const AVFrame& frame = *pass->frame;
    if (! first && (frame.sample_rate != lastRate || frame.ch_layout.nb_channels != lastChannels || frame.format != lastFormat))
    {
        pass.reset();
        ended = true;
        return false;
    }
    rate = frame.sample_rate;
    channelCount = frame.ch_layout.nb_channels;
    sampleFormat = frame.format;
    if (rate <= 0 || channelCount <= 0)
    {
        pass.reset();
        ended = true;
        return false;
    }
    if (first)
    {
        bits = id == AV_CODEC_ID_ALAC && pass->decoder->bits_per_raw_sample > 0 ? pass->decoder->bits_per_raw_sample : 16;
        claimed = stated > 0 ? ff.av_rescale_q (stated, stream->time_base, AVRational { 1, rate }) : 0;
    }

    // Only the sample format changes: planar or integer samples to interleaved floats.
    AVChannelLayout layout {};
    const bool converts = ff.av_channel_layout_copy (&layout, &frame.ch_layout) == 0
        && ff.swr_alloc_set_opts2 (
               &pass->converter, &layout, AV_SAMPLE_FMT_FLT, rate, &layout, static_cast<AVSampleFormat> (frame.format), rate, 0, nullptr)
            == 0
        && ff.swr_init (pass->converter) == 0;
    ff.av_channel_layout_uninit (&layout);
    if (! converts)
    {
        pass.reset();
        ended = true;
        return false;
    }
    pending.resize (static_cast<size_t> (frame.nb_samples) * static_cast<size_t> (channelCount));
    if (! convertFrame (pending.data()))
    {
        pass.reset();
        ended = true;
        return false;
    }
    pendingFrames = frame.nb_samples;
    return true;
}

bool Mpeg4AudioReader::decodeFrame()
{
    Pass& p = *pass;
    for (;;)
    {
        const int received = ff.avcodec_receive_frame (p.decoder, p.frame);
        if (received == 0)
        {
            const AVFrame& f = *p.frame;
            if (rate != 0 && (f.sample_rate != rate || f.ch_layout.nb_channels != channelCount || f.format != sampleFormat))
                return false;
            if (f.nb_samples > 0)
                return true;
            continue; // a frame wholly cut by the encoder delay
        }
        if (received != AVERROR (EAGAIN) || p.draining)
            return false;
        if (ff.av_read_frame (p.format, p.packet) < 0)
        {
            // The demuxer's end, or damage it cannot read past: what the decoder holds
            // still comes out.
            p.draining = true;
            ff.avcodec_send_packet (p.decoder, nullptr);
            continue;
        }
        if (p.packet->stream_index != p.track || p.packet->size <= 0)
        {
            ff.av_packet_unref (p.packet);
            continue;
        }
        const int sent = ff.avcodec_send_packet (p.decoder, p.packet);
        ff.av_packet_unref (p.packet);
        if (sent < 0)
            return false;
    }
}

bool Mpeg4AudioReader::convertFrame (float* out)
{
    const AVFrame& frame = *pass->frame;
    auto* target = reinterpret_cast<uint8_t*> (out);
    return ff.swr_convert (
               pass->converter, &target, frame.nb_samples, const_cast<const uint8_t**> (frame.extended_data), frame.nb_samples)
        == frame.nb_samples;
}

int64_t Mpeg4AudioReader::read (float* out, int64_t frames)
{
    const auto width = static_cast<size_t> (channelCount);
    int64_t done = 0;
    while (done < frames)
    {
        if (pendingAt < pendingFrames)
        {
            const int64_t n = std::min (frames - done, pendingFrames - pendingAt);
            std::memcpy (out + static_cast<size_t> (done) * width,
                         pending.data() + static_cast<size_t> (pendingAt) * width,
                         static_cast<size_t> (n) * width * sizeof (float));
            pendingAt += n;
            done += n;
            continue;
        }
        if (ended || pass == nullptr || ! decodeFrame())
        {
            ended = true;
            break;
        }
        // A frame that fits goes straight to the caller; the rest of one that does not
        // waits for the next read.
        const int n = pass->frame->nb_samples;
        const bool fits = frames - done >= n;
        if (! fits)
            pending.resize (static_cast<size_t> (n) * width);
        if (! convertFrame (fits ? out + static_cast<size_t> (done) * width : pending.data()))
        {
            ended = true;
            break;
        }
        if (fits)
            done += n;
        else
        {
            pendingAt = 0;
            pendingFrames = n;
        }
    }
    position += done;
    return done;
}

bool Mpeg4AudioReader::seek (int64_t frame)
{
    if (frame < 0)
        return false;
    if (frame < position && ! start())
        return false;
    std::vector<float> scratch (static_cast<size_t> (4096) * static_cast<size_t> (channelCount));
    while (position < frame)
        if (read (scratch.data(), std::min<int64_t> (4096, frame - position)) == 0)
            return false;
    return true;
}
} // namespace vantelo
