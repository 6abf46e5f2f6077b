#include "io/audio_file_writer.h"

#include "core/float_mode.h"
#include "vantelo/staged_file.h"
#include "vantelo/write_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

namespace vantelo
{
bool writeRoundedToDepth (juce::AudioFormatWriter& writer, const juce::AudioBuffer<float>& block, int n, int bits,
                          std::vector<int>& scratch)
{
    const int channels = block.getNumChannels();
    scratch.resize (static_cast<size_t> (channels) * static_cast<size_t> (n));
    const double steps = std::ldexp (1.0, bits - 1);
    const int shift = 32 - bits;
    std::vector<const int*> pointers (static_cast<size_t> (channels) + 1, nullptr);
    for (int c = 0; c < channels; ++c)
    {
        const float* in = block.getReadPointer (c);
        int* out = scratch.data() + static_cast<size_t> (c) * static_cast<size_t> (n);
        for (int i = 0; i < n; ++i)
        {
            // To the nearest step, ties to even: a dithered float can land on a half step
            // exactly, and rounding those always up would be a bias of its own.
            const double v = std::nearbyint (static_cast<double> (in[i]) * steps);
            const double q = std::isnan (v) ? 0.0 : std::clamp (v, -steps, steps - 1.0);
            out[i] = static_cast<int> (static_cast<uint32_t> (static_cast<int> (q)) << shift);
        }
        pointers[static_cast<size_t> (c)] = out;
    }
    return writer.write (pointers.data(), n);
}

/** Writes the staged file through the descriptor it was made with, buffered as JUCE's file
    stream is, and notes every failed write, seek or sync and the furthest byte written.
    The file is never opened again by its name: a name reached again may by then be a new
    file, made after the temporary one was removed by an abandon or by the last sweep of a
    process that is ending, and nothing would remove that one. JUCE's writers ignore the
    results of their last writes, seeks and flushes (done in their destructors), so a disk
    that fills up near the end would otherwise go unnoticed. */
class StagedAudioFile::TrackedStream : public juce::OutputStream
{
public:
    TrackedStream (int descriptor, WriteRecord& writeRecord) : fd (descriptor), record (writeRecord), buffer (16384) {}

    ~TrackedStream() override
    {
        flush(); // also syncs, so a failure of delayed allocation shows here
        if (::close (fd) != 0)
            record.fail();
    }

    void flush() override
    {
        if (! flushBuffer() || ::fsync (fd) != 0)
            record.fail();
    }

    bool setPosition (juce::int64 newPosition) override
    {
        if (newPosition != position)
        {
            if (! flushBuffer() || ::lseek (fd, static_cast<off_t> (newPosition), SEEK_SET) != newPosition)
                record.fail();
            else
                position = newPosition;
        }
        return ! record.failed;
    }

    juce::int64 getPosition() override { return position; }

    bool write (const void* data, size_t numBytes) override
    {
        if (used + numBytes > buffer.size() && ! flushBuffer())
            record.fail();
        else if (numBytes >= buffer.size())
        {
            if (! record.failed && ! writeAll (static_cast<const char*> (data), numBytes))
                record.fail();
        }
        else
        {
            std::memcpy (buffer.data() + used, data, numBytes);
            used += numBytes;
        }
        position += static_cast<juce::int64> (numBytes);
        record.end = std::max<int64_t> (record.end, position);
        return ! record.failed;
    }

private:
    bool writeAll (const char* data, size_t numBytes)
    {
        while (numBytes > 0)
        {
            const ssize_t n = ::write (fd, data, numBytes);
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0)
                errno = ENOSPC; // a write that takes nothing: the disk has no room left
            if (n <= 0)
                return false;
            data += n;
            numBytes -= static_cast<size_t> (n);
        }
        return true;
    }

    bool flushBuffer()
    {
        const bool ok = writeAll (buffer.data(), used);
        used = 0;
        return ok;
    }

    int fd;
    WriteRecord& record;
    std::vector<char> buffer;
    size_t used = 0;
    juce::int64 position = 0;
};

namespace
{
// The staged files of every save and conversion under way. A staged file's temporary path
// is removed, or renamed over its destination, only under this lock, so that abandonAll()
// and a commit never both act on it.
std::mutex stagedMutex;
std::set<StagedAudioFile*> stagedFiles;

std::atomic<StagedAudioFile::StagingHook> stagingHook { nullptr };
thread_local int lastStagedError = 0;
thread_local std::string lastStagedRefusal;
std::atomic<void*> stagingHookData { nullptr };

void tellStagingHook (const std::string& stagedPath, int begin)
{
    if (auto hook = stagingHook.load())
    {
        // The hook is the caller's code: it runs in the caller's floating-point mode.
        const CallersFloatMode callers;
        hook (stagedPath.c_str(), begin, stagingHookData.load());
    }
}

/** Makes a new file (of the given mode) in the open folder, named prefix followed by six
    letters or digits, its path (shown, the folder's text, then the name) told to the staging
    hook before the file exists (so that no kill can leave it unnoted) and again once it
    exists. The descriptor, or -1 with name empty. */
int createStagedFile (int folderFd, const std::string& shown, const std::string& prefix, std::string& name, int mode)
{
    // The hook's steps: 1 the name is about to be made, 2 the file exists, 0 abandoned.
    return createStagedNameIn (
        folderFd,
        shown,
        prefix,
        name,
        [] (const std::string& staged, StagedStep step, int) {
            tellStagingHook (staged, step == StagedStep::begin ? 1 : step == StagedStep::made ? 2 : 0);
        },
        mode);
}

} // namespace

StagedAudioFile::StagedAudioFile (const char* destinationPath)
{
    lastStagedError = 0;
    if (destinationPath == nullptr)
        return;
    lastStagedRefusal.clear();
    // The program's rules for a destination hold for every caller of the engine: a link on
    // the way is followed (it keeps leading to the file that takes the new one), never a
    // neighbour's in a shared folder; nor is a file replaced that would not be wholly
    // replaced (another name of it, another user's).
    WritePath walked = resolveWritePath (destinationPath);
    const auto quote = [] (const std::string& text) { return "'" + text + "'"; };
    if (walked.file.empty())
    {
        // A folder on the way that cannot be searched is named; a missing part or a file
        // with more after it fails as the kernel would fail to open the path.
        if (walked.refusedLink.empty() && walked.error != EACCES)
            lastStagedError = walked.error;
        else
            lastStagedRefusal = walkFailureOf (walked, quote);
        return;
    }
    if (walked.namesFolder)
    {
        lastStagedError = EISDIR; // "name/": no file may be made as a folder's name
        return;
    }
    destination = walked.file; // absolute, and nothing in it folded by its text
    folder = std::move (walked.folder);
    name = walked.name;
    if (! folder.valid() || name.empty())
    {
        lastStagedError = EISDIR; // the root, or a folder reached through ".."
        return;
    }
    // Everything below is asked of the folder the walk judged, by the name in it.
    struct stat there
    {};
    const bool found = ::fstatat (folder.get(), name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0;
    if (walked.nameIsLink && ! found)
        lastStagedRefusal = "it is a link to a file that does not exist";
    else if (found && S_ISREG (there.st_mode))
    {
        lastStagedRefusal = replacementRefusalOf (there);
        // A file or folder no one may change, or a file whose attributes cannot be read, is
        // named before anything is made beside it: a staged file in an append-only folder
        // could be neither renamed nor removed.
        if (lastStagedRefusal.empty())
            lastStagedRefusal = unreplaceableCause (folder.get(), name);
    }
    if (lastStagedRefusal.empty())
        lastStagedRefusal = unreplaceableCause (folder.get(), std::string(), true);
    if (! lastStagedRefusal.empty())
        return;
    // Renaming over nothing, a regular file or a link replaces only that entry; a folder or
    // a device must never be replaced.
    if (found && ! S_ISREG (there.st_mode) && ! S_ISLNK (there.st_mode))
    {
        lastStagedError = S_ISDIR (there.st_mode) ? EISDIR : EEXIST;
        return;
    }

    // A hidden name in the same folder, so that the final rename stays on one file system,
    // and within the file system's limits whatever the destination's name.
    std::string staged;
    const int fd = createStagedFile (folder.get(),
                                     destination.substr (0, destination.rfind ('/') + 1),
                                     stagedNameFor (folder.get(), name),
                                     staged,
                                     stagedCreationMode (folder.get(), name));
    if (fd < 0)
    {
        lastStagedError = errno;
        return;
    }
    noted = destination.substr (0, destination.rfind ('/') + 1) + staged;
    // A file to be replaced gives the new one what it is (owner, permissions, access list,
    // attributes) before any byte of it is written; where that cannot be carried the file
    // stays as it is.
    if (const int lost = keepAttributesOf (fd, folder.get(), name); lost != 0)
    {
        ::close (fd);
        ::unlinkat (folder.get(), staged.c_str(), 0);
        lastStagedError = lost;
        return;
    }
    stream = std::make_unique<TrackedStream> (fd, record);
    {
        std::lock_guard<std::mutex> lock (stagedMutex);
        path = staged;
        stagedFiles.insert (this);
    }
    opened = true;
}

StagedAudioFile::~StagedAudioFile()
{
    stream.reset();
    // A write that failed before any commit still tells why.
    if (record.failed && lastStagedError == 0)
        lastStagedError = record.error;
    {
        std::lock_guard<std::mutex> lock (stagedMutex);
        stagedFiles.erase (this);
        if (! path.empty() && ! abandoned())
            ::unlinkat (folder.get(), path.c_str(), 0);
    }
    if (! noted.empty())
        tellStagingHook (noted, 0);
}

int StagedAudioFile::lastError() noexcept
{
    return lastStagedError;
}

const std::string& StagedAudioFile::lastRefusal() noexcept
{
    return lastStagedRefusal;
}

void StagedAudioFile::setStagingHook (StagingHook hook, void* userData)
{
    stagingHookData.store (userData);
    stagingHook.store (hook);
}

std::pair<StagedAudioFile::StagingHook, void*> StagedAudioFile::currentStagingHook() noexcept
{
    return { stagingHook.load(), stagingHookData.load() };
}

int StagedAudioFile::abandonAll()
{
    std::lock_guard<std::mutex> lock (stagedMutex);
    int ended = 0;
    for (auto* staged : stagedFiles)
        if (! staged->gaveUp.exchange (true))
        {
            ::unlinkat (staged->folder.get(), staged->path.c_str(), 0);
            ++ended;
        }
    return ended;
}

std::unique_ptr<juce::AudioFormatWriter> StagedAudioFile::makeWriter (juce::AudioFormat& format, double rate, int channels,
                                                                      int bits, int quality)
{
    if (stream == nullptr || channels <= 0)
        return nullptr;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), rate, static_cast<unsigned> (channels), bits, {}, quality));
    if (writer != nullptr)
        stream.release(); // the writer owns and closes it now
    return writer;
}

juce::File StagedAudioFile::file() const
{
    return juce::File (juce::String::fromUTF8 (nameInFolder (folder.get(), path).c_str()));
}

bool StagedAudioFile::commit (int64_t minimumBytes)
{
    stream.reset(); // a stream no writer took
    std::lock_guard<std::mutex> lock (stagedMutex);
    if (path.empty() || abandoned())
    {
        lastStagedError = ECANCELED;
        return false;
    }
    struct stat st
    {};
    const bool complete = ! record.failed && ::fstatat (folder.get(), path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
        && static_cast<int64_t> (st.st_size) == record.end && record.end >= minimumBytes;
    lastStagedError = record.failed ? record.error : 0;
    if (complete)
    {
        if (::renameat (folder.get(), path.c_str(), folder.get(), name.c_str()) == 0)
        {
            syncFolder (folder.get());
            lastStagedError = 0;
            path.clear();
            // Told under the lock, so that a program ending at once (abandonAll() first,
            // then its own sweep) sees either the old file at the destination or the new one noted.
            tellStagingHook (destination, 2);
            return true;
        }
        lastStagedError = errno;
    }
    ::unlinkat (folder.get(), path.c_str(), 0);
    path.clear();
    return false;
}
} // namespace vantelo
