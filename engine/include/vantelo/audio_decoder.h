#pragma once
// The one reader of audio files that may come from anyone: WAV, AIFF, FLAC, Ogg Vorbis and
// MP3, decoded by libsndfile (MP3 through mpg123), and MPEG-4 audio (AAC or ALAC, the .m4a
// files of phones), decoded by FFmpeg. A length a file claims is never trusted:
// a damaged or hostile header can claim hours of audio in a few hundred bytes, so callers
// read blocks until the stream ends and size their storage by what actually arrived.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sf_private_tag;

namespace vantelo
{
class Mpeg4AudioReader;

/** The file name extensions of the formats AudioDecoder reads, in lower case and without
    the dot: what the open dialogs offer. The decoder itself goes by a file's contents,
    never by its name, so a file of a listed format with any other name loads as well. */
inline constexpr std::array<const char*, 8> kAudioFileExtensions { "wav", "aif", "aiff", "flac", "ogg", "oga", "mp3", "m4a" };

class AudioDecoder
{
public:
    enum class Container
    {
        Wav,
        Aiff,
        Flac,
        OggVorbis,
        Mp3,
        Mpeg4
    };

    /** Opens a regular file by its UTF-8 path. Null when it is not a regular file, cannot be
        read, holds no audio of the formats above, or states a sample rate below one hertz;
        that rate, as the file states it (in whole hertz), then goes to refusedRate. Why it is
        null goes to whyNot, in words for a message ("Permission denied", "the file is empty",
        "a folder, not a file", "an unsupported format (...)"). */
    static std::unique_ptr<AudioDecoder> open (const std::string& path, std::optional<int>* refusedRate = nullptr,
                                               std::string* whyNot = nullptr);

    ~AudioDecoder();
    AudioDecoder (const AudioDecoder&) = delete;
    AudioDecoder& operator= (const AudioDecoder&) = delete;

    Container container() const noexcept { return kind; }
    /** "WAV file", "AIFF file", "FLAC file", "Ogg-Vorbis file", "MP3 file" or "M4A file". */
    const char* formatName() const noexcept;
    int sampleRate() const noexcept { return rate; }
    int channels() const noexcept { return channelCount; }
    /** Bits of one stored sample (8, 16, 24, 32 or 64; 16 for the lossy codecs; ALAC's
        own sample size). */
    int bitsPerSample() const noexcept { return bits; }
    int64_t fileSize() const noexcept { return bytes; }

    /** The frame count the stream's headers claim. For WAV and AIFF this is the header's own
        figure, before any correction for the file's size; for the compressed formats it is
        whatever their stream or frame-count header says; 0 when none is stated. Never size
        storage by it alone. */
    int64_t claimedFrames() const noexcept { return claimed; }

    /** Decodes up to `frames` frames, channel-interleaved, into `out`. Returns the frames
        decoded: fewer than asked only at the end of the stream or at a decoding error, after
        which every further read returns 0. */
    int64_t read (float* out, int64_t frames);

    /** Moves to a frame; false when the stream cannot get there (then it stays usable from
        wherever it stopped only through a fresh open). */
    bool seek (int64_t frame);

private:
    AudioDecoder() = default;

    sf_private_tag* file = nullptr;
    std::unique_ptr<Mpeg4AudioReader> mpeg4;
    int descriptor = -1;
    Container kind = Container::Wav;
    int rate = 0;
    int channelCount = 0;
    int bits = 16;
    int64_t bytes = 0;
    int64_t claimed = 0;
    bool ended = false;
};

/** Decoded audio held as one page mapping per channel. The mappings grow in place as blocks
    arrive (the kernel moves pages rather than copying them), so a load never needs the
    decoded audio twice and never more than a block beyond it. */
class DecodedAudio
{
public:
    DecodedAudio() = default;
    ~DecodedAudio();
    DecodedAudio (DecodedAudio&& other) noexcept;
    DecodedAudio& operator= (DecodedAudio&& other) noexcept;
    DecodedAudio (const DecodedAudio&) = delete;
    DecodedAudio& operator= (const DecodedAudio&) = delete;

    int channels() const noexcept { return static_cast<int> (data.size()); }
    int64_t frames() const noexcept { return length; }
    /** The largest magnitude among the decoded samples (kept as it was by truncate). */
    float peak() const noexcept { return largest; }
    float* channel (int c) const noexcept { return data[static_cast<size_t> (c)]; }
    float* const* channelPointers() const noexcept { return data.data(); }

    /** Keeps only the first n frames and gives the pages after them back. */
    void truncate (int64_t n) noexcept;
    void release() noexcept;

private:
    friend DecodedAudio decodeAudio (AudioDecoder&, int, int64_t, int64_t, const std::function<bool()>&);
    void reserve (int64_t frames); // throws std::bad_alloc

    std::vector<float*> data;
    int64_t length = 0;
    int64_t capacity = 0;
    float largest = 0.0f;
};

/** Decodes the first `channels` channels of the stream (the others are skipped), at most
    maxFrames frames, until the stream ends. A damaged stream can decode to infinities or
    NaNs; those samples are stored as silence. sizeHint pre-sizes the storage and should be a
    length that the file's size makes plausible (0 when there is none). Throws
    std::bad_alloc when the storage cannot grow. shouldStop, when given, is asked between
    blocks; a true answer ends the decode with nothing decoded. */
DecodedAudio decodeAudio (AudioDecoder& decoder, int channels, int64_t maxFrames, int64_t sizeHint,
                          const std::function<bool()>& shouldStop = {});

/** Frames of one decoding block at a rate: about a second, fewer for many channels so a
    block stays a few megabytes. */
int64_t decodeBlockFrames (int sampleRate, int channels) noexcept;
} // namespace vantelo
