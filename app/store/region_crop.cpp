#include "store/region_crop.h"

#include "store/own_files.h"
#include "store/path_utf8.h"

#include "vantelo/audio_decoder.h"
#include "vantelo/write_path.h"

#include <sndfile.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace vantelo_crop
{
namespace
{
/** libsndfile's float WAV: the RIFF header, a 16-byte "fmt " chunk, "fact", a chunk
        of 8 bytes a channel (a PEAK chunk, or padding where the PEAK chunk is turned off),
        then "data". The RIFF size field (the file's length less 8) must fit 32 bits. */
uint64_t maxDataBytes (uint32_t channels)
{
    return 0xFFFFFFFFull - (64u + 8ull * channels);
}
std::atomic<uint32_t> cropCounter { 0 };

struct SndfileCloser
{
    void operator() (SNDFILE* f) const { sf_close (f); }
};
} // namespace

namespace
{
/** The folder is only used when it is a real directory of ours that nobody else can
        write into, reached through no link of another user's in a shared folder (a
        temporary folder named by a link a neighbour planted would lead the crops, and their
        clean-up, into a folder of that neighbour's choosing): a shared temporary folder lets
        other users plant links or files. */
bool isPrivateDirectory (const fs::path& dir)
{
    struct stat st
    {};
    if (lstat (dir.c_str(), &st) != 0 || ! S_ISDIR (st.st_mode) || st.st_uid != geteuid())
        return false;
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && chmod (dir.c_str(), 0700) != 0)
        return false;
    return true;
}
} // namespace

bool makePrivateDirectory (const std::string& dir)
{
    const fs::path path = vantelo::utf8ToPath (dir);
    // Nothing is made through a neighbour's link either.
    if (! vantelo::resolveWritePath (path.string()).refusedLink.empty())
        return false;
    if (mkdir (path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    return isPrivateDirectory (path);
}

std::string cropDirectory()
{
    std::error_code ec;
    const fs::path tmp = fs::temp_directory_path (ec);
    if (ec)
        return {};
    vantelo::makeFolderPath (tmp.string()); // through no neighbour's link either
    if (const auto shared = tmp / "vantelo_input"; makePrivateDirectory (shared))
        return vantelo::pathToUtf8 (shared);
    // Someone else holds the shared name: fall back to a folder of our own.
    if (const auto own = tmp / ("vantelo_input-" + std::to_string (geteuid())); makePrivateDirectory (own))
        return vantelo::pathToUtf8 (own);
    return {};
}

std::string newCropPath()
{
    const std::string dir = cropDirectory();
    if (dir.empty())
        return {};
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::system_clock::now().time_since_epoch()).count();
    const uint32_t counter = cropCounter.fetch_add (1u);
    return dir + "/" + kCropPrefix + std::to_string (getpid()) + "_" + std::to_string (static_cast<int64_t> (ms)) + "_"
        + std::to_string (counter) + ".wav";
}

bool cropFitsWavContainer (uint64_t frames, uint32_t channels)
{
    if (channels == 0)
        return false;
    return frames <= maxDataBytes (channels) / (static_cast<uint64_t> (channels) * 4u);
}

bool cropFileIsRemovable (const std::string& name)
{
    const std::string prefix = kCropPrefix;
    if (name.size() <= 12 || name.compare (0, prefix.size(), prefix) != 0)
        return false;
    if (name.size() == prefix.size())
        return true;
    const size_t us = name.find ('_', prefix.size());
    if (us == std::string::npos || us == prefix.size())
        return true;
    const std::string digits = name.substr (prefix.size(), us - prefix.size());
    for (char c : digits)
        if (c < '0' || c > '9')
            return true;
    errno = 0;
    char* endp = nullptr;
    const long long id = std::strtoll (digits.c_str(), &endp, 10);
    if (errno == ERANGE)
        return true;
    if (id == 0 || id == static_cast<long long> (getpid()))
        return true;
    // No process can have an id beyond pid_t's range; testing a truncated value could
    // hit an unrelated process (or all of them, for -1).
    if (id > std::numeric_limits<int32_t>::max())
        return true;
    if (kill (static_cast<pid_t> (id), 0) == 0)
        return false;
    return errno != EPERM;
}

void cleanupCropFiles()
{
    const int dir = vantelo::own_files::openOwnDirectory (cropDirectory(), true);
    if (dir < 0)
        return;
    vantelo::own_files::removeOwnFiles (dir, cropFileIsRemovable, true);
    close (dir);
}

bool writeCroppedWavF32 (const std::string& source, const std::string& target, double start, double end,
                         const std::atomic<bool>* cancel)
{
    if (source.empty() || target.empty() || ! std::isfinite (start) || ! std::isfinite (end) || ! (start < end) || start < 0.0)
        return false;

    auto decoder = vantelo::AudioDecoder::open (source);
    if (decoder == nullptr)
        return false;
    const auto channels = static_cast<uint32_t> (decoder->channels());
    const double rate = decoder->sampleRate();

    // Frame indexes beyond 2^63 cannot exist in any file; refuse rather than overflow.
    const double startF = start * rate, endF = end * rate;
    if (! (startF < 9.0e18) || ! (endF < 9.0e18))
        return false;
    const auto startFrame = static_cast<uint64_t> (startF);
    auto endFrame = static_cast<uint64_t> (endF);
    // The stated length is only a first bound: the region also ends where the stream does.
    const uint64_t length = decoder->claimedFrames() > 0 ? static_cast<uint64_t> (decoder->claimedFrames()) : 0u;
    if (length > 0)
    {
        if (startFrame >= length)
            return false;
        endFrame = std::min (endFrame, length);
    }
    if (endFrame <= startFrame)
        return false;
    uint64_t remaining = endFrame - startFrame;
    if (! cropFitsWavContainer (remaining, channels) || ! decoder->seek (static_cast<int64_t> (startFrame)))
        return false;

    const int fd = ::open (target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    SF_INFO info {};
    info.samplerate = static_cast<int> (rate);
    info.channels = static_cast<int> (channels);
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    // The descriptor stays ours (closed below, also when libsndfile refuses it): libsndfile
    // gets one of its own, as it closes the one it is handed when it refuses, whatever it
    // was told.
    const int own = ::fcntl (fd, F_DUPFD_CLOEXEC, 0);
    std::unique_ptr<SNDFILE, SndfileCloser> file (own >= 0 ? sf_open_fd (own, SFM_WRITE, &info, SF_TRUE) : nullptr);
    if (file == nullptr)
    {
        ::close (fd);
        ::unlink (target.c_str());
        return false;
    }
    // No PEAK chunk: it would stamp each file with the time and holds nothing the engine
    // reads. Its place stays in the header as padding.
    sf_command (file.get(), SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);

    const auto chunkFrames = static_cast<uint64_t> (vantelo::decodeBlockFrames (decoder->sampleRate(), decoder->channels()));
    std::vector<float> interleaved (static_cast<size_t> (chunkFrames * channels));
    uint64_t written = 0;
    bool good = true, cancelled = false, streamEnded = false;
    while (remaining > 0)
    {
        if (cancel != nullptr && cancel->load())
        {
            cancelled = true;
            break;
        }
        const uint64_t want = std::min (remaining, chunkFrames);
        const auto got = static_cast<uint64_t> (decoder->read (interleaved.data(), static_cast<int64_t> (want)));
        if (got > 0
            && sf_writef_float (file.get(), interleaved.data(), static_cast<sf_count_t> (got)) != static_cast<sf_count_t> (got))
        {
            good = false;
            break;
        }
        written += got;
        remaining -= got;
        if (got < want)
        {
            streamEnded = true;
            break;
        }
    }

    // Closing writes the final sizes into the header.
    bool ok = ! cancelled && good && written > 0 && (remaining == 0 || streamEnded);
    if (sf_close (file.release()) != 0)
        ok = false;
    if (::close (fd) != 0)
        ok = false;
    if (! ok)
        ::unlink (target.c_str());
    return ok;
}
} // namespace vantelo_crop
