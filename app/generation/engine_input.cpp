/*
 * Decides which audio file the engine holds and keeps a record of it. Both ways of loading meet in
 * loadLocked: loadInputFile calls it and then analyses the file, while load calls it only when
 * engineInputPath names a different file. prepareEngineInput tries the kept crop, then a fresh
 * one, then the whole recording, each through load. Where a load needs both mutexes, engineLock is
 * taken first and engineInputMutex inside it.
 */
#include "generation/engine_input.h"

#include "store/path_utf8.h"
#include "store/region_crop.h"

#include <fcntl.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace vantelo
{
namespace
{
constexpr int kPeakCount = 80;

void removeQuietly (const std::string& file)
{
    std::error_code ec;
    std::filesystem::remove (utf8ToPath (file), ec);
}
} // namespace

std::string inputFileProblem (const std::string& path, std::uintmax_t& size)
{
    namespace fs = std::filesystem;
    const fs::path native = utf8ToPath (path);
    std::error_code ec;
    const auto status = fs::status (native, ec);
    // Tested before ec, because status may set ec for a missing file too; the answer is then the
    // ENOENT text.
    if (status.type() == fs::file_type::not_found)
        return std::strerror (ENOENT);
    if (ec)
        return ec.message();
    switch (status.type())
    {
        case fs::file_type::regular: break;
        case fs::file_type::directory: return "a folder, not a file";
        case fs::file_type::fifo:
        case fs::file_type::socket: return "a pipe, not a file";
        case fs::file_type::block:
        case fs::file_type::character: return "a device, not a file";
        default: return "not a regular file";
    }
    // On an error file_size returns the largest uintmax_t, so size means something only when the
    // returned text is empty.
    size = fs::file_size (native, ec);
    if (ec)
        return ec.message();
    // Reading needs more than the size did: a file of mode 000, or one behind an access
    // rule, is refused here rather than after the loading card.
    const int fd = ::open (native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return std::strerror (errno);
    ::close (fd);
    return {};
}

EngineInput::EngineInput (std::mutex& lock, LoadFunction load) : engineLock (lock), loadFunction (std::move (load))
{}

int EngineInput::loadLocked (const std::unique_lock<std::mutex>& lock, const std::string& file, double maxSeconds, double* length)
{
    assert (lock.owns_lock() && lock.mutex() == &engineLock);
    (void) lock;
    const int result = loadFunction (engine, file.c_str(), maxSeconds, length);
    std::lock_guard<std::mutex> guard (engineInputMutex);
    // A failure clears the path even if another file was held before, so a later load of that file
    // goes to the engine again instead of being skipped.
    if (result < 0)
        engineInputPath.clear();
    else
        engineInputPath = file;
    return result;
}

EngineInput::Loaded EngineInput::loadInputFile (const std::string& path, double maxSeconds)
{
    // Held until the peaks are read, so no other load can swap the file between the engine calls.
    std::unique_lock<std::mutex> lock (engineLock);
    Loaded out;
    double refusedLength = 0.0;
    out.result = loadLocked (lock, path, maxSeconds, &refusedLength);
    if (out.result == VANTELO_ERROR_TOO_LONG)
        out.duration = static_cast<float> (refusedLength);
    else if (out.result < 0)
        out.failure = vantelo_last_failure(); // this thread's own load: read before anything else can fail here
    if (out.result >= 0)
    {
        out.duration = vantelo_get_duration (engine);
        out.peaks.assign (kPeakCount, 0.0f);
        vantelo_get_waveform_peaks (engine, out.peaks.data(), kPeakCount);
    }
    return out;
}

bool EngineInput::load (const std::string& file)
{
    {
        // Released before engineLock is taken: loadLocked locks this mutex again, and one thread
        // cannot lock a std::mutex twice.
        std::lock_guard<std::mutex> guard (engineInputMutex);
        if (engineInputPath == file)
            return true;
    }
    std::unique_lock<std::mutex> lock (engineLock);
    return loadLocked (lock, file) >= 0;
}

std::optional<SampleRegion> EngineInput::prepareEngineInput (const std::string& path, double duration,
                                                             const std::optional<SampleRegion>& region,
                                                             const std::atomic<bool>* cancel, bool& failed)
{
    failed = false;
    if (! region || duration <= 0.0 || region->isFullFile (duration, 0.05))
    {
        failed = ! load (path);
        return std::nullopt;
    }

    std::string cached;
    {
        std::lock_guard<std::mutex> guard (engineInputMutex);
        // The match is exact: with a crop of 1.0 to 3.0 kept, asking for 1.0 to 3.01 cuts a new
        // one. The path is not compared, so forgetCrop must run when the input changes, or the old
        // recording's crop would be used.
        if (cropRegion && cropRegion->start == region->start && cropRegion->end == region->end)
            cached = cropPath;
    }
    if (! cached.empty())
    {
        std::error_code ec;
        if (std::filesystem::exists (utf8ToPath (cached), ec) && ! ec && load (cached))
            return region;
    }

    // Why no trimmed file could be used: said with the fallback to the whole recording.
    std::string why;
    if (const std::string fresh = vantelo_crop::newCropPath(); fresh.empty())
        why = vantelo_crop::cropFailure();
    else
    {
        const bool written = vantelo_crop::writeCroppedWavF32 (path, fresh, region->start, region->end, cancel);
        if (written && load (fresh))
        {
            std::string old;
            {
                // Recorded only once the engine has loaded the new crop; the previous file is
                // deleted after that.
                std::lock_guard<std::mutex> guard (engineInputMutex);
                old = cropPath;
                cropPath = fresh;
                cropRegion = region;
            }
            if (! old.empty() && old != fresh)
                removeQuietly (old);
            return region;
        }
        why = written ? "the trimmed file could not be loaded" : vantelo_crop::cropFailure();
        // A crop that failed removed its own file; a file it found at that name is not ours.
        if (written)
            removeQuietly (fresh);
    }

    // A cancelled run loads nothing more and leaves failed false, so the caller has to look at
    // cancel itself.
    if (cancel != nullptr && cancel->load())
        return std::nullopt;
    if (why.empty())
        why = "the trimmed file could not be made";
    std::fprintf (stderr, "[Vantelo] Couldn't trim the sample: %s; generating from the full file\n", why.c_str());
    if (onCropFallback)
        onCropFallback (why);
    failed = ! load (path);
    return std::nullopt;
}

void EngineInput::forgetCrop (bool generating)
{
    {
        std::lock_guard<std::mutex> guard (engineInputMutex);
        cropRegion.reset();
        // During a generation the path stays without its region: no request matches it, and the
        // next crop that loads replaces it and deletes its file.
        if (! generating)
            cropPath.clear();
    }
    if (! generating)
        vantelo_crop::cleanupCropFiles();
}
} // namespace vantelo
