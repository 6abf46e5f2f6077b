#include "generation/result_files.h"

#include "model/controller_utils.h"
#include "store/path_utf8.h"
#include "vantelo/audio_decoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace vantelo
{
namespace
{
int64_t modifiedNanoseconds (const struct stat& st)
{
    return int64_t (st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

/** "3:00 of stereo 48000 Hz audio". */
std::string describeAudio (int64_t frames, int channels, int rate)
{
    const std::string layout = channels == 1 ? "mono" : channels == 2 ? "stereo" : std::to_string (channels) + "-channel";
    const double seconds = rate > 0 ? double (frames) / rate : 0.0;
    return ControllerUtils::formatDuration (seconds) + " of " + layout + " " + std::to_string (rate) + " Hz audio";
}
} // namespace

void ResultFiles::expect (const std::string& path, int64_t frames, int channels, int sampleRate)
{
    std::lock_guard<std::mutex> lock (mutex);
    files[path] = ResultFile { frames, channels, sampleRate, std::nullopt, 0, 0 };
}

void ResultFiles::written (const std::string& path, int fd)
{
    struct stat st
    {};
    const auto id = own_files::identityOf (fd);
    if (! id || ::fstat (fd, &st) != 0)
        return;
    std::lock_guard<std::mutex> lock (mutex);
    if (const auto it = files.find (path); it != files.end())
    {
        it->second.identity = id;
        it->second.size = st.st_size;
        it->second.modifiedNs = modifiedNanoseconds (st);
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
    if (decoder->claimedFrames() == expected.frames && decoder->channels() == expected.channels
        && decoder->sampleRate() == expected.sampleRate)
        return {};
    return "it holds " + describeAudio (decoder->claimedFrames(), decoder->channels(), decoder->sampleRate()) + ", the result "
        + describeAudio (expected.frames, expected.channels, expected.sampleRate);
}

int openLibraryFile (const std::string& path, const ResultFile& expected, std::string& why)
{
    const std::string named = "the result's file " + path;
    // Not through a link, and never stalled by a pipe put in its place.
    const int fd = ::open (utf8ToPath (path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
    {
        const int error = errno;
        std::error_code ec;
        if (error == ENOENT)
            why = named
                + (std::filesystem::is_directory (utf8ToPath (path).parent_path(), ec) ? " was removed"
                                                                                       : " was removed with its folder");
        else
            why = named + (error == ELOOP ? " was replaced by a link" : ": " + std::string (std::strerror (error)));
        return -1;
    }
    struct stat st
    {};
    const auto id = own_files::identityOf (fd);
    std::string change;
    bool tellContents = false; // what a file that took its place holds, when that reads
    if (::fstat (fd, &st) != 0 || ! S_ISREG (st.st_mode))
        change = " was replaced by something that is not a file";
    else if (expected.identity && (! id || ! id->sameFile (*expected.identity)))
    {
        change = " was replaced by another file";
        tellContents = true;
    }
    else if (expected.identity && st.st_size < expected.size)
        change = " was cut short (" + std::to_string (st.st_size) + " of its " + std::to_string (expected.size)
            + " bytes are left)";
    else if (expected.identity && (st.st_size != expected.size || modifiedNanoseconds (st) != expected.modifiedNs))
    {
        change = " was changed after it was saved";
        tellContents = true;
    }
    else if (const auto mismatch = audioShapeMismatch (openFilePath (fd), expected); ! mismatch.empty())
        change = " is not the result's audio: " + mismatch;
    if (change.empty())
    {
        ::fcntl (fd, F_SETFL, 0);
        return fd;
    }
    if (tellContents)
        if (const auto mismatch = audioShapeMismatch (openFilePath (fd), expected); ! mismatch.empty())
            change += " (" + mismatch + ")";
    ::close (fd);
    why = named + change;
    return -1;
}
} // namespace vantelo
