#include "core/mmap_audio_buffer.h"

#include "core/module_base.h"
#include "vantelo/write_path.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace vantelo
{
namespace
{
/** Maps one channel on a file of its own. The file must not exist yet: an existing name
    may be a planted link or another engine's live buffer, and neither may be truncated.
    Returns false (and leaves nothing behind) when any step fails. */
bool mapFileChannel (int folder, int index, uint64_t bytes, float*& data, int& fd, std::string& path)
{
    char name[64];
    const int len = std::snprintf (name, sizeof (name), "vantelo_buf_%d_%d.tmp", index, static_cast<int> (getpid()));
    if (len < 0 || len >= static_cast<int> (sizeof (name)))
        return false;

    fd = openat (folder, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;

    void* p = MAP_FAILED;
    if (ftruncate (fd, static_cast<off_t> (bytes)) == 0)
        p = mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED)
    {
        close (fd);
        fd = -1;
        unlinkat (folder, name, 0); // created above with O_EXCL, so it is ours
        return false;
    }
    data = static_cast<float*> (p);
    path = name;
    return true;
}
} // namespace

MmapAudioBuffer::~MmapAudioBuffer()
{
    release();
}

void MmapAudioBuffer::allocateImpl (int channelCount, int sampleCount, const char* tempDir)
{
    release();
    fileBacked = false;
    numChannels = channelCount;
    numSamples = sampleCount;
    const auto page = static_cast<uint64_t> (sysconf (_SC_PAGESIZE));
    const uint64_t raw = sampleCount > 0 ? static_cast<uint64_t> (sampleCount) * sizeof (float) : 0u;
    bytesPerChannel = (raw + page - 1) & ~(page - 1);

    // The folder is walked as any path the engine writes to (no link the rule refuses, a
    // neighbour's in a shared folder), and the buffers are made in the folder so judged.
    if (tempDir != nullptr)
    {
        WritePath walked = resolveWritePath (tempDir);
        struct stat st
        {};
        if (walked.end.valid() && ::fstat (walked.end.get(), &st) == 0 && S_ISDIR (st.st_mode))
            folderFd = ::fcntl (walked.end.get(), F_DUPFD_CLOEXEC, 0);
        else
        {
            const std::string cause = walked.file.empty()
                ? walkFailureOf (walked, [] (const std::string& n) { return "'" + n + "'"; })
                : std::string ("it is not a folder");
            std::fprintf (stderr, "[Vantelo] The temporary folder '%s' is not used: %s\n", tempDir, cause.c_str());
        }
    }
    channels.reserve (static_cast<size_t> (channelCount > 0 ? channelCount : 0));
    for (int i = 0; i < channelCount; ++i)
    {
        if (tempDir != nullptr)
        {
            float* data = nullptr;
            int fd = -1;
            std::string name;
            if (folderFd >= 0 && bytesPerChannel > 0 && mapFileChannel (folderFd, i, bytesPerChannel, data, fd, name))
            {
                channels.push_back (data);
                fds.push_back (fd);
                paths.push_back (std::string (tempDir) + "/" + name);
                names.push_back (std::move (name));
                fileBacked = true;
                continue;
            }
            std::fprintf (stderr, "[MmapAudioBuffer] File-backed alloc failed for ch %d, falling back to anonymous\n", i);
        }
        void* p = mapOnHugePageBoundary (bytesPerChannel);
        channels.push_back (static_cast<float*> (p));
        fds.push_back (-1);
        paths.emplace_back();
        names.emplace_back();
    }
    // A new anonymous mapping and a new file just truncated to size both read as zeros.
    fresh.assign (channels.size(), 1);
}

bool MmapAudioBuffer::allChannelsMapped() const noexcept
{
    if (channels.empty())
        return false;
    for (auto* c : channels)
        if (c == nullptr)
            return false;
    return true;
}

void MmapAudioBuffer::release() noexcept
{
    for (size_t i = 0; i < channels.size(); ++i)
    {
        if (channels[i] != nullptr)
            munmap (channels[i], bytesPerChannel);
        if (i < fds.size() && fds[i] >= 0)
            close (fds[i]);
        if (i < names.size() && ! names[i].empty() && folderFd >= 0)
            unlinkat (folderFd, names[i].c_str(), 0);
    }
    if (folderFd >= 0)
        close (folderFd);
    folderFd = -1;
    channels.clear();
    fds.clear();
    paths.clear();
    names.clear();
    fresh.clear();
    numChannels = 0;
    numSamples = 0;
    bytesPerChannel = 0;
    fileBacked = false;
}
} // namespace vantelo
