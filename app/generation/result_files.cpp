#include "generation/result_files.h"

#include "model/controller_utils.h"
#include "model/quoted_name.h"
#include "store/path_utf8.h"
#include "vantelo/audio_decoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace vantelo
{
namespace
{
/** "3:00 of stereo 48000 Hz audio". */
std::string describeAudio (int64_t frames, int channels, int rate)
{
    const std::string layout = channels == 1 ? "mono" : channels == 2 ? "stereo" : std::to_string (channels) + "-channel";
    const double seconds = rate > 0 ? double (frames) / rate : 0.0;
    return ControllerUtils::formatDuration (seconds) + " of " + layout + " " + std::to_string (rate) + " Hz audio";
}

bool sameShape (const AudioPrint& print, const ResultFile& expected)
{
    return print.frames == expected.frames && print.channels == expected.channels && print.sampleRate == expected.sampleRate;
}

/** What the file holds instead of the result's audio, for a message. */
std::string heldInstead (const std::optional<AudioPrint>& print, const ResultFile& expected)
{
    if (! print)
        return "it holds no audio";
    if (sameShape (*print, expected))
        return "it holds other audio of the same length";
    return "it holds " + describeAudio (print->frames, print->channels, print->sampleRate) + ", the result "
        + describeAudio (expected.frames, expected.channels, expected.sampleRate);
}

/** Why the regular file open as fd (found there as print) is not the result's audio. */
std::string describeChange (int fd, const std::string& path, const ResultFile& expected, const std::optional<AudioPrint>& print)
{
    const std::string named = resultFileNamed (path);
    struct stat st
    {};
    const bool stated = ::fstat (fd, &st) == 0;
    if (! expected.identity)
        return named + " is not the result's audio: " + heldInstead (print, expected);
    const auto id = own_files::identityOf (fd);
    if (! id || ! id->sameFile (*expected.identity))
        return named + " was replaced by another file (" + heldInstead (print, expected) + ")";
    // A cut keeps the header's own length: the size tells it apart.
    if (stated && st.st_size < expected.size)
        return named + " was cut short (" + std::to_string (st.st_size) + " of its " + std::to_string (expected.size)
            + " bytes are left)";
    return named + " was changed after it was saved (" + heldInstead (print, expected) + ")";
}

/** Whether the file open as fd has the bytes the audio its header states needs: while it
    is the file the save wrote, the size the save gave it (a cut keeps the header's own
    length); another file (a copy put back, the same audio in another container or
    encoding) only what its own samples need, which a compressed file's size cannot tell:
    its samples are read where it is exported. */
bool longEnough (int fd, const AudioDecoder& decoder, const ResultFile& expected)
{
    struct stat st
    {};
    if (! expected.identity)
        return true;
    if (::fstat (fd, &st) != 0)
        return false;
    if (const auto id = own_files::identityOf (fd); id && id->sameFile (*expected.identity))
        return st.st_size >= expected.size;
    const auto kind = decoder.container();
    if (kind != AudioDecoder::Container::Wav && kind != AudioDecoder::Container::Aiff)
        return true;
    return st.st_size >= decoder.claimedFrames() * decoder.channels() * (decoder.bitsPerSample() / 8);
}

/** The file's shape as its header states it, and whether it is long enough to hold it. */
std::string headerDamage (int fd, const std::string& path, const ResultFile& expected)
{
    const auto decoder = AudioDecoder::open (openFilePath (fd));
    if (decoder == nullptr)
        return describeChange (fd, path, expected, std::nullopt);
    // A header that states more audio than the file's bytes hold tells nothing of what the
    // file holds: its samples are read, and it is named as any other look names it.
    if (! longEnough (fd, *decoder, expected))
        return libraryFileDamage (fd, path, expected);
    const AudioPrint print { decoder->claimedFrames(), decoder->channels(), decoder->sampleRate(), 0 };
    return sameShape (print, expected) ? std::string() : describeChange (fd, path, expected, print);
}

constexpr uint64_t fingerprintStart = 0xCBF29CE484222325ull;

/** Folds one sample's bits into a 64-bit hash (FNV-1a over 32-bit words). */
inline uint64_t foldSample (uint64_t hash, float sample) noexcept
{
    uint32_t bits = 0;
    std::memcpy (&bits, &sample, sizeof bits);
    return (hash ^ bits) * 0x100000001B3ull;
}
} // namespace

std::optional<AudioPrint> readAudioPrint (const std::string& path)
{
    const auto decoder = AudioDecoder::open (path);
    if (decoder == nullptr)
        return std::nullopt;
    AudioPrint print { 0, decoder->channels(), decoder->sampleRate(), fingerprintStart };
    const int64_t block = decodeBlockFrames (print.sampleRate, print.channels);
    std::vector<float> samples (size_t (block * print.channels));
    for (;;)
    {
        const int64_t n = decoder->read (samples.data(), block);
        if (n <= 0)
            break;
        uint64_t hash = print.samples;
        for (size_t i = 0, end = size_t (n * print.channels); i < end; ++i)
            hash = foldSample (hash, samples[i]);
        print.samples = hash;
        print.frames += n;
        if (n < block)
            break;
    }
    return print;
}

AudioPrint printOfChannels (const float* const* channels, int channelCount, int64_t frames, int sampleRate)
{
    AudioPrint print { frames, channelCount, sampleRate, fingerprintStart };
    uint64_t hash = print.samples;
    for (int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < channelCount; ++c)
            hash = foldSample (hash, channels[c][i]);
    print.samples = hash;
    return print;
}

void ResultFiles::expect (const std::string& path, int64_t frames, int channels, int sampleRate)
{
    std::lock_guard<std::mutex> lock (mutex);
    files[path] = ResultFile { frames, channels, sampleRate, std::nullopt, 0, std::nullopt };
}

void ResultFiles::written (const std::string& path, int fd)
{
    struct stat st
    {};
    const auto id = own_files::identityOf (fd);
    if (! id || ::fstat (fd, &st) != 0)
        return;
    // Read before the lock: a long result takes a moment to decode.
    const auto print = readAudioPrint (openFilePath (fd));
    std::lock_guard<std::mutex> lock (mutex);
    if (const auto it = files.find (path); it != files.end())
    {
        it->second.identity = id;
        it->second.size = st.st_size;
        // A file that does not read back as the result's shape keeps no fingerprint: every
        // later look then finds its shape wrong and names it.
        if (print && sameShape (*print, it->second))
            it->second.samples = print->samples;
    }
}

std::optional<ResultFile> ResultFiles::find (const std::string& path) const
{
    std::lock_guard<std::mutex> lock (mutex);
    const auto it = files.find (path);
    return it == files.end() ? std::nullopt : std::optional<ResultFile> (it->second);
}

void ResultFiles::forget (const std::string& path)
{
    std::lock_guard<std::mutex> lock (mutex);
    files.erase (path);
}

std::string openFilePath (int fd)
{
    return "/proc/self/fd/" + std::to_string (fd);
}

std::string audioShapeMismatch (const std::string& path, const ResultFile& expected)
{
    const auto decoder = AudioDecoder::open (path);
    if (decoder == nullptr)
        return "it holds no audio";
    if (sameShape (AudioPrint { decoder->claimedFrames(), decoder->channels(), decoder->sampleRate(), 0 }, expected))
        return {};
    return "it holds " + describeAudio (decoder->claimedFrames(), decoder->channels(), decoder->sampleRate()) + ", the result "
        + describeAudio (expected.frames, expected.channels, expected.sampleRate);
}

bool holdsResultAudio (const AudioPrint& print, const ResultFile& expected)
{
    return sameShape (print, expected) && (! expected.samples || print.samples == *expected.samples);
}

std::string libraryFileDamage (int fd, const std::string& path, const ResultFile& expected)
{
    return libraryFileDamage (fd, path, expected, readAudioPrint (openFilePath (fd)));
}

std::string libraryFileDamage (int fd, const std::string& path, const ResultFile& expected, const std::optional<AudioPrint>& read)
{
    return read && holdsResultAudio (*read, expected) ? std::string() : describeChange (fd, path, expected, read);
}

std::string resultFileNamed (const std::string& path)
{
    return "the result's file " + quotedName (path);
}

LibraryFile openLibraryFile (const std::string& path, const ResultFile& expected, LibraryCheck check)
{
    LibraryFile found;
    const std::string named = resultFileNamed (path);
    // Not through a link, and never stalled by a pipe put in its place.
    const int fd = ::open (utf8ToPath (path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
    {
        const int error = errno;
        std::error_code ec;
        // Only what is not there any more is gone: a file that cannot be read now (its
        // permissions, the disk) may read again later.
        found.gone = error == ENOENT || error == ELOOP;
        if (error == ENOENT)
            found.damage = named
                + (std::filesystem::is_directory (utf8ToPath (path).parent_path(), ec) ? " was removed"
                                                                                       : " was removed with its folder");
        else
            found.damage = named + (error == ELOOP ? " was replaced by a link" : ": " + std::string (std::strerror (error)));
        return found;
    }
    struct stat st
    {};
    if (::fstat (fd, &st) != 0 || ! S_ISREG (st.st_mode))
        found.damage = named + " was replaced by something that is not a file";
    else
        found.damage = check == LibraryCheck::samples ? libraryFileDamage (fd, path, expected) : headerDamage (fd, path, expected);
    if (found.damage.empty())
    {
        ::fcntl (fd, F_SETFL, 0);
        found.fd = fd;
        return found;
    }
    ::close (fd);
    found.gone = true;
    return found;
}

std::string removeLibraryFile (const std::string& path, const ResultFile& expected)
{
    std::error_code ec;
    if (! std::filesystem::exists (std::filesystem::symlink_status (utf8ToPath (path), ec)))
        return {};
    const auto found = openLibraryFile (path, expected, LibraryCheck::samples);
    if (found.fd < 0)
        return found.damage;
    const auto judged = own_files::identityOf (found.fd);
    ::close (found.fd);
    // Only the file judged goes: one that took its name meanwhile stays.
    errno = 0;
    if (judged && own_files::removeIdentifiedFile (path, *judged))
        return {};
    const int error = errno;
    return resultFileNamed (path) + " could not be removed" + (error != 0 ? ": " + std::string (std::strerror (error)) : "");
}
} // namespace vantelo
