#include "io/mpeg4_audio_reader.h"

#include "io/ffmpeg_library.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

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
    : ff (library), descriptor (fd), bytes (fileSize)
{
}

Mpeg4AudioReader::~Mpeg4AudioReader() = default;

std::unique_ptr<Mpeg4AudioReader> Mpeg4AudioReader::open (int fd, int64_t fileSize)
{
    // FFmpeg is opened here, by the first MPEG-4 file, rather than by every process that
    // starts. Without it such a file fails to open like one that does not decode.
    const FfmpegLibrary* library = FfmpegLibrary::get();
    if (library == nullptr)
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
                          && ff.swr_alloc_set_opts2 (&pass->converter, &layout, AV_SAMPLE_FMT_FLT, rate, &layout,
                                                  static_cast<AVSampleFormat> (frame.format), rate, 0, nullptr)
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
    return ff.swr_convert (pass->converter, &target, frame.nb_samples, const_cast<const uint8_t**> (frame.extended_data), frame.nb_samples)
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
            std::memcpy (out + static_cast<size_t> (done) * width, pending.data() + static_cast<size_t> (pendingAt) * width,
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
