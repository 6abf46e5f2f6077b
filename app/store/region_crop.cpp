#include "store/region_crop.h"

#include "store/path_utf8.h"

#include "vantelo/audio_decoder.h"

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
    constexpr uint64_t kMaxDataBytes = 0xFFFFFFDBull;
    std::atomic<uint32_t> cropCounter { 0 };

    void putLE (unsigned char* p, uint32_t v, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            p[i] = static_cast<unsigned char> ((v >> (8 * i)) & 0xffu);
    }

    bool writeAll (int fd, const void* data, size_t size)
    {
        auto* p = static_cast<const char*> (data);
        while (size > 0)
        {
            const ssize_t n = ::write (fd, p, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            p += n;
            size -= static_cast<size_t> (n);
        }
        return true;
    }

    bool writeAt (int fd, off_t offset, uint32_t value)
    {
        unsigned char b[4];
        putLE (b, value, 4);
        return ::pwrite (fd, b, 4, offset) == 4;
    }
} // namespace

namespace
{
    /** The folder is only used when it is a real directory of ours that nobody else can
        write into: a shared temporary folder lets other users plant links or files. */
    bool isPrivateDirectory (const fs::path& dir)
    {
        struct stat st {};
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
    fs::create_directories (tmp, ec);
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
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds> (
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    const uint32_t counter = cropCounter.fetch_add (1u);
    return dir + "/" + kCropPrefix + std::to_string (getpid()) + "_" + std::to_string (static_cast<int64_t> (ms)) + "_"
           + std::to_string (counter) + ".wav";
}

bool cropFitsWavContainer (uint64_t frames, uint32_t channels)
{
    if (channels == 0)
        return false;
    return frames <= kMaxDataBytes / (static_cast<uint64_t> (channels) * 4u);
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
    const std::string dir = cropDirectory();
    if (dir.empty())
        return;
    std::error_code ec;
    fs::directory_iterator it (vantelo::utf8ToPath (dir), ec), end;
    for (; ! ec && it != end; it.increment (ec))
    {
        std::error_code fec;
        if (! it->is_regular_file (fec))
            continue;
        struct stat st {};
        if (lstat (it->path().c_str(), &st) != 0 || st.st_uid != geteuid())
            continue;
        if (cropFileIsRemovable (vantelo::pathToUtf8 (it->path().filename())))
            fs::remove (it->path(), fec);
    }
}

bool writeCroppedWavF32 (const std::string& source,
                         const std::string& target,
                         double start,
                         double end,
                         const std::atomic<bool>* cancel)
{
    if (source.empty() || target.empty() || ! std::isfinite (start) || ! std::isfinite (end) || ! (start < end)
        || start < 0.0)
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

    unsigned char header[44] = {};
    std::memcpy (header, "RIFF", 4);
    putLE (header + 4, 36, 4);
    std::memcpy (header + 8, "WAVEfmt ", 8);
    putLE (header + 16, 16, 4);
    putLE (header + 20, 3, 2);
    putLE (header + 22, channels, 2);
    putLE (header + 24, static_cast<uint32_t> (rate), 4);
    putLE (header + 28, channels * 4u * static_cast<uint32_t> (rate), 4);
    putLE (header + 32, channels * 4u, 2);
    putLE (header + 34, 32, 2);
    std::memcpy (header + 36, "data", 4);
    bool good = writeAll (fd, header, sizeof (header));

    const auto chunkFrames = static_cast<uint64_t> (vantelo::decodeBlockFrames (decoder->sampleRate(), decoder->channels()));
    std::vector<float> interleaved (static_cast<size_t> (chunkFrames * channels));
    uint64_t written = 0;
    bool cancelled = false, streamEnded = false;
    while (good && remaining > 0)
    {
        if (cancel != nullptr && cancel->load())
        {
            cancelled = true;
            break;
        }
        const uint64_t want = std::min (remaining, chunkFrames);
        const auto got = static_cast<uint64_t> (decoder->read (interleaved.data(), static_cast<int64_t> (want)));
        if (got > 0 && ! writeAll (fd, interleaved.data(), static_cast<size_t> (got * channels * sizeof (float))))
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

    bool ok = ! cancelled && good && written > 0 && (remaining == 0 || streamEnded);
    if (ok)
    {
        const auto dataBytes = static_cast<uint32_t> (written * channels * 4u);
        ok = writeAt (fd, 4, 36u + dataBytes) && writeAt (fd, 40, dataBytes);
    }
    if (::close (fd) != 0)
        ok = false;
    if (! ok)
        ::unlink (target.c_str());
    return ok;
}
} // namespace vantelo_crop
