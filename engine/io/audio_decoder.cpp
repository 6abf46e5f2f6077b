#include "vantelo/audio_decoder.h"

#include "core/large_pages.h"
#include "core/stereo_concurrency.h"
#include "io/mpeg4_audio_reader.h"

#include <sndfile.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include "dsp/sse_math.h"
#endif

#include <cassert>
#include <cerrno>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

namespace vantelo
{
namespace
{
uint32_t le32 (const unsigned char* p) noexcept
{
    return static_cast<uint32_t> (p[0]) | static_cast<uint32_t> (p[1]) << 8 | static_cast<uint32_t> (p[2]) << 16
        | static_cast<uint32_t> (p[3]) << 24;
}

uint32_t be32 (const unsigned char* p) noexcept
{
    return static_cast<uint32_t> (p[3]) | static_cast<uint32_t> (p[2]) << 8 | static_cast<uint32_t> (p[1]) << 16
        | static_cast<uint32_t> (p[0]) << 24;
}

uint64_t le64 (const unsigned char* p) noexcept
{
    return static_cast<uint64_t> (le32 (p)) | static_cast<uint64_t> (le32 (p + 4)) << 32;
}

bool readExactlyAt (int fd, int64_t offset, unsigned char* out, size_t n)
{
    return offset >= 0 && ::pread (fd, out, n, static_cast<off_t> (offset)) == static_cast<ssize_t> (n);
}

/** The frame count a WAV (RIFF, RIFX, RF64) or AIFF header states for its sample data.
    libsndfile already shortens a data chunk that runs past the end of the file; the
    engine's header check wants the claim itself. -1 when the header cannot be walked. */
int64_t headerClaim (int fd, bool aiff)
{
    unsigned char head[12];
    if (! readExactlyAt (fd, 0, head, sizeof (head)))
        return -1;
    const bool bigEndian = aiff || std::memcmp (head, "RIFX", 4) == 0;
    const bool rf64 = std::memcmp (head, "RF64", 4) == 0;
    auto u32 = [bigEndian] (const unsigned char* p) { return bigEndian ? be32 (p) : le32 (p); };
    auto u16 = [bigEndian] (const unsigned char* p) {
        return bigEndian ? static_cast<uint32_t> (p[0] << 8 | p[1]) : static_cast<uint32_t> (p[1] << 8 | p[0]);
    };

    uint64_t dataBytes = 0, rf64DataBytes = 0;
    uint32_t channels = 0, bits = 0;
    bool haveData = false, haveFormat = false;
    int64_t offset = 12;
    // Headers put their format chunk before the samples; a bounded walk is plenty.
    for (int chunk = 0; chunk < 64 && ! (haveData && haveFormat); ++chunk)
    {
        unsigned char c[8 + 28];
        if (! readExactlyAt (fd, offset, c, 8))
            break;
        const uint32_t size = u32 (c + 4);
        const int64_t body = offset + 8;
        if (aiff && std::memcmp (c, "COMM", 4) == 0 && readExactlyAt (fd, body, c + 8, 8))
        {
            // numChannels (2), numSampleFrames (4), sampleSize (2)
            return static_cast<int64_t> (be32 (c + 10));
        }
        if (! aiff && std::memcmp (c, "ds64", 4) == 0 && readExactlyAt (fd, body, c + 8, 16))
            rf64DataBytes = le64 (c + 16);
        else if (! aiff && std::memcmp (c, "fmt ", 4) == 0 && readExactlyAt (fd, body, c + 8, 16))
        {
            channels = u16 (c + 10);
            bits = u16 (c + 22);
            haveFormat = true;
        }
        else if (! aiff && std::memcmp (c, "data", 4) == 0)
        {
            dataBytes = rf64 && size == 0xffffffffu ? rf64DataBytes : size;
            haveData = true;
        }
        offset = body + static_cast<int64_t> (size) + (size & 1u);
    }
    if (! haveData || ! haveFormat)
        return -1;
    const uint64_t frameBytes = static_cast<uint64_t> (channels) * (bits / 8u);
    return frameBytes > 0 ? static_cast<int64_t> (std::min<uint64_t> (dataBytes / frameBytes, INT64_MAX)) : -1;
}

/** The sample rate an AIFF file's COMM chunk states (an 80-bit extended float), cut to
    whole hertz and bounded to an int; none when the chunk cannot be read. libsndfile
    reports any rate below one hertz as 1, so a rate of 0 is read here. */
std::optional<int> aiffStatedRate (int fd)
{
    int64_t offset = 12;
    for (int chunk = 0; chunk < 64; ++chunk)
    {
        unsigned char c[8 + 18];
        if (! readExactlyAt (fd, offset, c, 8))
            return std::nullopt;
        const uint32_t size = be32 (c + 4);
        if (std::memcmp (c, "COMM", 4) == 0)
        {
            // numChannels (2), numSampleFrames (4), sampleSize (2), sampleRate (10)
            if (size < 18 || ! readExactlyAt (fd, offset + 8, c + 8, 18))
                return std::nullopt;
            const unsigned char* r = c + 16;
            const int exponent = ((r[0] & 0x7f) << 8 | r[1]) - 16383 - 63;
            uint64_t mantissa = 0;
            for (int i = 2; i < 10; ++i)
                mantissa = mantissa << 8 | r[i];
            const double magnitude = std::ldexp (static_cast<double> (mantissa), exponent);
            const double rate = std::trunc ((r[0] & 0x80) != 0 ? -magnitude : magnitude);
            return static_cast<int> (std::clamp (rate, double (INT_MIN), double (INT_MAX)));
        }
        offset += 8 + static_cast<int64_t> (size) + (size & 1u);
    }
    return std::nullopt;
}

/** The sample encodings read from WAV and AIFF: plain PCM, float and the two companding
    tables. libsndfile's ADPCM and GSM decoders are left out, as no supported program
    writes them and they widen what a crafted file can reach. */
bool plainEncoding (int subtype, int& bits) noexcept
{
    switch (subtype)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW: bits = 8; return true;
        case SF_FORMAT_PCM_16: bits = 16; return true;
        case SF_FORMAT_PCM_24: bits = 24; return true;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT: bits = 32; return true;
        case SF_FORMAT_DOUBLE: bits = 64; return true;
        default: return false;
    }
}

/** What a file that is not a regular one is, for a refusal. */
const char* kindOfNonFile (mode_t mode) noexcept
{
    if (S_ISDIR (mode))
        return "a folder, not a file";
    if (S_ISFIFO (mode) || S_ISSOCK (mode))
        return "a pipe, not a file";
    if (S_ISCHR (mode) || S_ISBLK (mode))
        return "a device, not a file";
    return "not a regular file";
}

/** Why libsndfile found no audio in fd: a file that starts like one of the read formats is
    damaged or of a variant it cannot read; anything else is no audio at all. */
std::string unreadableContents (int fd)
{
    unsigned char head[12] {};
    if (! readExactlyAt (fd, 0, head, sizeof (head)))
        return "not an audio file of a known format";
    const auto startsWith = [&head] (const char* magic, size_t at = 0) {
        return std::memcmp (head + at, magic, std::strlen (magic)) == 0;
    };
    const char* kind = nullptr;
    if ((startsWith ("RIFF") || startsWith ("RIFX") || startsWith ("RF64")) && startsWith ("WAVE", 8))
        kind = "WAV";
    else if (startsWith ("FORM") && (startsWith ("AIFF", 8) || startsWith ("AIFC", 8)))
        kind = "AIFF";
    else if (startsWith ("fLaC"))
        kind = "FLAC";
    else if (startsWith ("OggS"))
        kind = "Ogg";
    else if (startsWith ("ID3") || (head[0] == 0xff && (head[1] & 0xe0) == 0xe0))
        kind = "MP3";
    return kind != nullptr ? std::string ("a damaged or unreadable ") + kind + " file" : "not an audio file of a known format";
}

/** libsndfile's names of a format's container and encoding, for a refusal. */
std::string formatDescription (int format)
{
    SF_FORMAT_INFO major {}, subtype {};
    major.format = format & SF_FORMAT_TYPEMASK;
    subtype.format = format & SF_FORMAT_SUBMASK;
    const bool haveMajor = sf_command (nullptr, SFC_GET_FORMAT_INFO, &major, sizeof (major)) == 0 && major.name != nullptr;
    const bool haveSubtype = sf_command (nullptr, SFC_GET_FORMAT_INFO, &subtype, sizeof (subtype)) == 0 && subtype.name != nullptr;
    std::string text = haveMajor ? major.name : "unknown container";
    if (haveSubtype)
        text += std::string (", ") + subtype.name;
    return text;
}

constexpr size_t kHugePageWorthy = size_t { 16 } << 20;

size_t pageRound (size_t bytes) noexcept
{
    const auto page = static_cast<size_t> (sysconf (_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

constexpr float kLargestFinite = 3.402823466e+38f;

#if defined(__SSE2__)
/** Four samples with non-finite ones replaced by silence; their magnitudes raise `peak`. */
inline __m128 sanitize (__m128 v, __m128& peak) noexcept
{
    const __m128 magnitude = _mm_andnot_ps (_mm_set1_ps (-0.0f), v);
    const __m128 finite = _mm_cmple_ps (magnitude, _mm_set1_ps (kLargestFinite)); // false for NaN too
    peak = _mm_max_ps (peak, _mm_and_ps (magnitude, finite));
    return _mm_and_ps (v, finite);
}

#endif

/** One sample with the same rule as above. */
inline float sanitize (float v, float& peak) noexcept
{
    const float magnitude = std::fabs (v);
    if (! (magnitude <= kLargestFinite))
        return 0.0f;
    peak = std::max (peak, magnitude);
    return v;
}

/** Splits an interleaved block into the kept channels, storing non-finite samples as
    silence; returns the largest magnitude stored. This runs over every sample of a long
    input, so the common layouts go four samples at a time. */
float deinterleave (const float* src, int fileChannels, float* const* dest, int channels, int64_t n) noexcept
{
    float peak = 0.0f;
    int64_t i = 0;
#if defined(__SSE2__)
    __m128 peaks = _mm_setzero_ps();
    if (fileChannels == 1)
        for (; i + 4 <= n; i += 4)
            _mm_storeu_ps (dest[0] + i, sanitize (_mm_loadu_ps (src + i), peaks));
    else if (fileChannels == 2 && channels == 2)
        for (; i + 4 <= n; i += 4)
        {
            const __m128 a = _mm_loadu_ps (src + 2 * i), b = _mm_loadu_ps (src + 2 * i + 4);
            _mm_storeu_ps (dest[0] + i, sanitize (_mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)), peaks));
            _mm_storeu_ps (dest[1] + i, sanitize (_mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)), peaks));
        }
    peak = ssemath::largestLane (peaks);
#endif
    for (; i < n; ++i)
        for (int c = 0; c < channels; ++c)
            dest[c][i] = sanitize (src[i * fileChannels + c], peak);
    return peak;
}

/** Faults in fresh storage pages on another core, a few megabytes ahead of the decoder.
    The kernel zeroes every page a long input lands in, which on its own costs about as
    much as decoding a WAV file; done beside the decode it costs no wall time. It never
    runs further ahead than `kLead`, so memory stays what the decoded audio needs, and it
    only asks the kernel to map pages (MADV_POPULATE_WRITE), never writes them. */
class PageFaulter
{
public:
    PageFaulter() : worker (startHelper ([this] { run(); })) {}

    ~PageFaulter()
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            quit = true;
        }
        wake.notify_all();
        if (worker.valid())
            worker.get();
    }

    /** False when no thread could be started: the decoder then faults its pages in itself. */
    bool started() const noexcept { return worker.valid(); }

    /** Starts on byte offsets [from, to) of each mapping in `bases`. */
    void start (const std::vector<float*>& bases, size_t from, size_t to)
    {
        std::lock_guard<std::mutex> lock (mutex);
        mappings.clear();
        for (float* base : bases)
            mappings.push_back (reinterpret_cast<char*> (base));
        next = from;
        end = to;
        cursor = from;
        wake.notify_all();
    }

    /** The decoder has written up to this byte offset. */
    void advance (size_t written)
    {
        std::lock_guard<std::mutex> lock (mutex);
        cursor = written;
        wake.notify_all();
    }

    /** Returns once no page is being faulted in; the mappings may then move. */
    void stop()
    {
        std::unique_lock<std::mutex> lock (mutex);
        end = next;
        idle.wait (lock, [this] { return ! busy; });
        mappings.clear();
    }

private:
    static constexpr size_t kChunk = size_t { 2 } << 20;
    static constexpr size_t kLead = size_t { 6 } << 20;

    void run()
    {
        std::unique_lock<std::mutex> lock (mutex);
        std::vector<char*> bases; // the mappings of the chunk in hand, read outside the lock
        for (;;)
        {
            wake.wait (lock, [this] { return quit || (next < end && next < cursor + kLead); });
            if (quit)
                return;
            const size_t at = next;
            const size_t len = std::min (kChunk, end - at);
            next += len;
            busy = true;
            bases.assign (mappings.begin(), mappings.end());
            lock.unlock();
            for (char* base : bases)
                madvise (base + at, len, MADV_POPULATE_WRITE); // a failure leaves the fault to the decoder
            lock.lock();
            busy = false;
            idle.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable wake, idle;
    std::vector<char*> mappings;
    size_t next = 0, end = 0, cursor = 0;
    bool busy = false, quit = false;
    std::future<void> worker; // last: it starts running in the constructor
};
} // namespace

std::unique_ptr<AudioDecoder> AudioDecoder::open (const std::string& path, std::optional<int>* refusedRate, std::string* whyNot)
{
    const auto refuse = [whyNot] (std::string why) {
        if (whyNot != nullptr)
            *whyNot = std::move (why);
        return nullptr;
    };
    // Non-blocking, so a named pipe or a device cannot stall the open; only regular files
    // are read at all.
    const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return refuse (std::strerror (errno));
    struct stat st
    {};
    if (fstat (fd, &st) != 0 || ! S_ISREG (st.st_mode) || fcntl (fd, F_SETFL, 0) != 0)
    {
        std::string why = S_ISREG (st.st_mode) || st.st_mode == 0 ? std::string (std::strerror (errno))
                                                                  : kindOfNonFile (st.st_mode);
        ::close (fd);
        return refuse (std::move (why));
    }
    if (st.st_size == 0)
    {
        ::close (fd);
        return refuse ("the file is empty");
    }

    std::unique_ptr<AudioDecoder> decoder (new AudioDecoder());
    decoder->descriptor = fd; // closed with the decoder from here on
    decoder->bytes = static_cast<int64_t> (st.st_size);

    if (Mpeg4AudioReader::looksLikeMpeg4 (fd))
    {
        decoder->mpeg4 = Mpeg4AudioReader::open (fd, decoder->bytes);
        if (decoder->mpeg4 == nullptr)
            return refuse ("an MPEG-4 file without an AAC or ALAC track that decodes");
        decoder->kind = Container::Mpeg4;
        decoder->rate = decoder->mpeg4->sampleRate();
        decoder->channelCount = decoder->mpeg4->channels();
        decoder->bits = decoder->mpeg4->bitsPerSample();
        decoder->claimed = decoder->mpeg4->claimedFrames();
        return decoder;
    }

    // libsndfile gets a descriptor of its own: it closes the one it is handed when it
    // refuses a file, whatever it was told, and a second close of ours could then end a
    // descriptor another thread has opened under the same number meanwhile.
    SF_INFO info {};
    const int own = ::fcntl (fd, F_DUPFD_CLOEXEC, 0);
    SNDFILE* sf = own >= 0 ? sf_open_fd (own, SFM_READ, &info, SF_TRUE) : nullptr;
    if (sf == nullptr)
        return refuse (own >= 0 ? unreadableContents (fd) : std::string (std::strerror (errno)));
    decoder->file = sf;
    decoder->rate = info.samplerate;
    decoder->channelCount = info.channels;
    // libsndfile reports a stream without a stated length (a FLAC file whose stream
    // header says 0) as the largest count.
    decoder->claimed = info.frames > 0 && info.frames < SF_COUNT_MAX ? info.frames : 0;

    const int major = info.format & SF_FORMAT_TYPEMASK;
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    bool supported = false;
    switch (major)
    {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
        case SF_FORMAT_RF64:
        case SF_FORMAT_AIFF:
        {
            const bool aiff = major == SF_FORMAT_AIFF;
            decoder->kind = aiff ? Container::Aiff : Container::Wav;
            supported = plainEncoding (subtype, decoder->bits);
            if (const int64_t claim = headerClaim (fd, aiff); supported && claim >= 0)
                decoder->claimed = claim;
            if (const auto stated = aiff ? aiffStatedRate (fd) : std::nullopt; stated && *stated < 1)
                decoder->rate = *stated;
            break;
        }
        case SF_FORMAT_FLAC:
            decoder->kind = Container::Flac;
            supported = plainEncoding (subtype, decoder->bits);
            break;
        case SF_FORMAT_OGG:
            decoder->kind = Container::OggVorbis;
            supported = subtype == SF_FORMAT_VORBIS;
            break;
        case SF_FORMAT_MPEG:
            decoder->kind = Container::Mp3;
            supported = subtype == SF_FORMAT_MPEG_LAYER_III;
            break;
        default: break;
    }
    if (! supported)
        return refuse ("an unsupported format (" + formatDescription (info.format) + ")");
    if (decoder->channelCount <= 0)
        return refuse ("a file without audio channels");
    if (decoder->rate <= 0)
    {
        if (refusedRate != nullptr)
            *refusedRate = decoder->rate;
        return refuse ("an unsupported sample rate (" + std::to_string (decoder->rate) + " Hz)");
    }
    return decoder;
}

AudioDecoder::~AudioDecoder()
{
    mpeg4.reset();
    if (file != nullptr)
        sf_close (file);
    if (descriptor >= 0)
        ::close (descriptor);
}

const char* AudioDecoder::formatName() const noexcept
{
    switch (kind)
    {
        case Container::Wav: return "WAV file";
        case Container::Aiff: return "AIFF file";
        case Container::Flac: return "FLAC file";
        case Container::OggVorbis: return "Ogg-Vorbis file";
        case Container::Mp3: return "MP3 file";
        case Container::Mpeg4: return "M4A file";
    }
    return "";
}

int64_t AudioDecoder::read (float* out, int64_t frames)
{
    if (ended || frames <= 0)
        return 0;
    if (mpeg4 != nullptr)
    {
        const int64_t got = mpeg4->read (out, frames);
        ended = got < frames;
        return got;
    }
    const sf_count_t got = sf_readf_float (file, out, frames);
    if (got < frames || sf_error (file) != SF_ERR_NO_ERROR)
        ended = true;
    return std::max<sf_count_t> (0, got);
}

bool AudioDecoder::seek (int64_t frame)
{
    if (frame < 0)
        return false;
    ended = false;
    if (mpeg4 != nullptr)
        return mpeg4->seek (frame);
    return sf_seek (file, frame, SEEK_SET) == frame;
}

int64_t decodeBlockFrames (int sampleRate, int channels) noexcept
{
    constexpr int64_t kMaxBlockSamples = int64_t { 1 } << 20; // 4 MB of floats
    const int64_t second = std::clamp<int64_t> (sampleRate, 4096, 192000);
    return std::max<int64_t> (1024, std::min (second, kMaxBlockSamples / std::max (1, channels)));
}

DecodedAudio::~DecodedAudio()
{
    release();
}

DecodedAudio::DecodedAudio (DecodedAudio&& other) noexcept
    : data (std::move (other.data)),
      length (other.length),
      capacity (other.capacity),
      largest (other.largest)
{
    other.data.clear();
    other.length = other.capacity = 0;
    other.largest = 0.0f;
}

DecodedAudio& DecodedAudio::operator= (DecodedAudio&& other) noexcept
{
    if (this != &other)
    {
        release();
        data = std::move (other.data);
        length = other.length;
        capacity = other.capacity;
        largest = other.largest;
        other.data.clear();
        other.length = other.capacity = 0;
        other.largest = 0.0f;
    }
    return *this;
}

void DecodedAudio::release() noexcept
{
    const size_t bytes = pageRound (static_cast<size_t> (std::max<int64_t> (capacity, 1)) * sizeof (float));
    for (float* p : data)
        if (p != nullptr)
            munmap (p, bytes);
    data.clear();
    length = capacity = 0;
    largest = 0.0f;
}

void DecodedAudio::reserve (int64_t frames)
{
    if (frames <= capacity)
        return;
    const size_t oldBytes = pageRound (static_cast<size_t> (std::max<int64_t> (capacity, 1)) * sizeof (float));
    const size_t newBytes = pageRound (static_cast<size_t> (frames) * sizeof (float));
    const bool huge = newBytes >= kHugePageWorthy;
    for (size_t c = 0; c < data.size(); ++c)
    {
        float*& p = data[c];
        // Untouched pages cost nothing; growing moves page tables, never samples. A long
        // input goes to a huge-page boundary so the kernel can keep huge pages when it
        // moves them: a pass over an input held in small pages runs several times slower.
        void* place = huge ? mapOnHugePageBoundary (newBytes, false) : nullptr;
        void* grown = MAP_FAILED;
        if (p == nullptr)
            grown = place != nullptr
                ? place
                : mmap (nullptr, newBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        else if (place != nullptr)
        {
            grown = mremap (p, oldBytes, newBytes, MREMAP_MAYMOVE | MREMAP_FIXED, place);
            if (grown == MAP_FAILED)
                munmap (place, newBytes);
        }
        else
            grown = mremap (p, oldBytes, newBytes, MREMAP_MAYMOVE);
        if (grown == MAP_FAILED)
        {
            for (size_t k = 0; k < data.size(); ++k)
                if (data[k] != nullptr)
                    munmap (data[k], k < c ? newBytes : oldBytes);
            data.clear();
            length = capacity = 0;
            throw std::bad_alloc();
        }
        p = static_cast<float*> (grown);
        // Touching fresh pages is most of what holding a long input costs; huge pages
        // take a five-hundredth of the faults. Small inputs keep small pages.
        if (huge)
            madvise (p, newBytes, MADV_HUGEPAGE);
    }
    capacity = frames;
}

void DecodedAudio::truncate (int64_t n) noexcept
{
    if (n >= length || n < 0)
        return;
    const size_t keep = pageRound (static_cast<size_t> (std::max<int64_t> (n, 1)) * sizeof (float));
    const size_t had = pageRound (static_cast<size_t> (std::max<int64_t> (capacity, 1)) * sizeof (float));
    if (keep < had)
        for (float* p : data)
            munmap (reinterpret_cast<char*> (p) + keep, had - keep);
    length = n;
    capacity = static_cast<int64_t> (keep / sizeof (float));
}

DecodedAudio decodeAudio (AudioDecoder& decoder, int channels, int64_t maxFrames, int64_t sizeHint,
                          const std::function<bool()>& shouldStop)
{
    DecodedAudio out;
    const int fileChannels = decoder.channels();
    assert (fileChannels >= 1); // open refuses a stream without channels; clamp needs it
    channels = std::clamp (channels, 1, fileChannels);
    out.data.assign (static_cast<size_t> (channels), nullptr);

    const int64_t block = decodeBlockFrames (decoder.sampleRate(), fileChannels);
    const int64_t most = std::max (maxFrames, block);
    std::optional<PageFaulter> faulter;
    auto grow = [&] (int64_t frames) {
        const size_t had = static_cast<size_t> (out.capacity) * sizeof (float);
        if (faulter)
            faulter->stop();
        out.reserve (frames);
        const size_t now = pageRound (static_cast<size_t> (out.capacity) * sizeof (float));
        if (now >= kHugePageWorthy && std::thread::hardware_concurrency() > 1)
        {
            if (! faulter)
            {
                faulter.emplace();
                if (! faulter->started())
                {
                    faulter.reset();
                    return; // no thread to spare: the decoder faults its pages in itself
                }
            }
            faulter->start (out.data, pageRound (had), now);
        }
    };
    grow (std::clamp<int64_t> (sizeHint, block, most));

    std::vector<float> interleaved (static_cast<size_t> (block * fileChannels));
    std::vector<float*> at (static_cast<size_t> (channels));
    while (out.length < maxFrames)
    {
        if (shouldStop && shouldStop())
        {
            faulter.reset();
            out.release();
            return out;
        }
        const int64_t want = std::min (block, maxFrames - out.length);
        if (out.length + want > out.capacity)
            grow (std::min (std::max (out.capacity * 2, out.length + want), most));
        const int64_t got = decoder.read (interleaved.data(), want);
        for (int c = 0; c < channels; ++c)
            at[static_cast<size_t> (c)] = out.data[static_cast<size_t> (c)] + out.length;
        out.largest = std::max (out.largest, deinterleave (interleaved.data(), fileChannels, at.data(), channels, got));
        out.length += got;
        if (faulter)
            faulter->advance (static_cast<size_t> (out.length) * sizeof (float));
        if (got < want)
            break;
    }
    faulter.reset();
    // Give back the reserve beyond what arrived.
    const int64_t decoded = out.length;
    out.length = out.capacity;
    out.truncate (decoded);
    out.length = decoded;
    return out;
}
} // namespace vantelo
