#include "store/region_crop.h"

#include "store/own_files.h"
#include "store/path_utf8.h"

#include "vantelo/audio_decoder.h"
#include "vantelo/write_path.h"

#include <sndfile.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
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
thread_local std::string lastCropFailure;

/** Ends the name of a private folder a process made for itself: "vantelo_input-" and the
    six letters or digits mkdtemp gives. */
constexpr const char* kFreshFolderStem = "vantelo_input-";

bool isFreshFolderName (const std::string& name)
{
    const size_t stem = std::strlen (kFreshFolderStem);
    if (name.size() != stem + 6 || name.compare (0, stem, kFreshFolderStem) != 0)
        return false;
    bool digitsOnly = true; // "vantelo_input-<uid>" is the user's fixed name, not a fresh one
    for (size_t i = stem; i < name.size(); ++i)
    {
        if (std::isalnum (static_cast<unsigned char> (name[i])) == 0)
            return false;
        digitsOnly = digitsOnly && std::isdigit (static_cast<unsigned char> (name[i])) != 0;
    }
    return ! digitsOnly;
}

// The private folder this process made in each temporary folder, when the shared and the
// user's names were held by another user.
std::mutex freshMutex;
std::map<std::string, std::string> freshFolders;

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
    lastCropFailure.clear();
    std::error_code ec;
    const fs::path tmp = fs::temp_directory_path (ec);
    if (ec)
    {
        lastCropFailure = "there is no temporary folder (" + ec.message() + ")";
        return {};
    }
    // Through no neighbour's link either.
    if (const auto walked = vantelo::makeFolderPath (tmp.string()); walked.file.empty())
    {
        lastCropFailure = "the temporary folder " + tmp.string()
            + " cannot be used: " + vantelo::walkFailureOf (walked, [] (const std::string& name) { return "'" + name + "'"; });
        return {};
    }
    if (const auto shared = tmp / "vantelo_input"; makePrivateDirectory (shared))
        return vantelo::pathToUtf8 (shared);
    // Someone else holds the shared name: fall back to a folder of our own.
    if (const auto own = tmp / ("vantelo_input-" + std::to_string (geteuid())); makePrivateDirectory (own))
        return vantelo::pathToUtf8 (own);
    // Another user holds that name too: a new folder no one else can have named, private
    // from its making.
    std::lock_guard<std::mutex> lock (freshMutex);
    if (const auto made = freshFolders.find (tmp.string()); made != freshFolders.end() && isPrivateDirectory (made->second))
        return vantelo::pathToUtf8 (made->second);
    std::string fresh = (tmp / kFreshFolderStem).string() + "XXXXXX";
    if (::mkdtemp (fresh.data()) == nullptr)
    {
        lastCropFailure = "no private folder for it could be made in " + tmp.string() + " (" + std::strerror (errno) + ")";
        return {};
    }
    freshFolders[tmp.string()] = fresh;
    return vantelo::pathToUtf8 (fresh);
}

const std::string& cropFailure()
{
    return lastCropFailure;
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
    const std::string current = cropDirectory();
    if (const int dir = vantelo::own_files::openOwnDirectory (current, true); dir >= 0)
    {
        vantelo::own_files::removeOwnFiles (dir, cropFileIsRemovable, true);
        close (dir);
    }
    // The new private folders other processes made: their crops once those processes are
    // gone, then the folder itself once empty.
    if (current.empty())
        return;
    const fs::path tmp = vantelo::utf8ToPath (current).parent_path();
    const int parent = ::open (tmp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int listed = parent >= 0 ? ::fcntl (parent, F_DUPFD_CLOEXEC, 0) : -1;
    DIR* listing = listed >= 0 ? ::fdopendir (listed) : nullptr;
    if (listing == nullptr)
    {
        if (listed >= 0)
            close (listed);
        if (parent >= 0)
            close (parent);
        return;
    }
    const std::string currentName = vantelo::utf8ToPath (current).filename().string();
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir (listing))
        if (isFreshFolderName (entry->d_name) && entry->d_name != currentName)
            names.emplace_back (entry->d_name);
    ::closedir (listing);
    for (const auto& name : names)
    {
        const int folder = ::openat (parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0)
            continue;
        struct stat st
        {};
        const bool ours = ::fstat (folder, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
        if (ours)
            vantelo::own_files::removeOwnFiles (folder, cropFileIsRemovable, true);
        close (folder);
        if (ours)
            ::unlinkat (parent, name.c_str(), AT_REMOVEDIR); // only once empty
    }
    close (parent);
}

bool writeCroppedWavF32 (const std::string& source, const std::string& target, double start, double end,
                         const std::atomic<bool>* cancel)
{
    if (source.empty() || target.empty() || ! std::isfinite (start) || ! std::isfinite (end) || ! (start < end) || start < 0.0)
        return false;

    lastCropFailure.clear();
    std::string unreadable;
    auto decoder = vantelo::AudioDecoder::open (source, nullptr, &unreadable);
    if (decoder == nullptr)
    {
        lastCropFailure = "the recording cannot be read (" + unreadable + ")";
        return false;
    }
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
    {
        lastCropFailure = target + " cannot be made (" + std::strerror (errno) + ")";
        return false;
    }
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
    {
        if (! cancelled)
            lastCropFailure = good ? "the trimmed file could not be finished" : "the trimmed file could not be written";
        ::unlink (target.c_str());
    }
    return ok;
}
} // namespace vantelo_crop
