#include "core/mmap_audio_buffer.h"

#include "core/module_base.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

namespace vantelo
{
namespace
{
/** Maps one channel on a file of its own. The file must not exist yet: an existing name
    may be a planted link or another engine's live buffer, and neither may be truncated.
    Returns false (and leaves nothing behind) when any step fails. */
bool mapFileChannel (const char* tempDir, int index, uint64_t bytes, float*& data, int& fd, std::string& path)
{
    char name[512];
    const int len = std::snprintf (name, sizeof (name), "%s/vantelo_buf_%d_%d.tmp", tempDir, index, static_cast<int> (getpid()));
    if (len < 0 || len >= static_cast<int> (sizeof (name)))
        return false;

    fd = open (name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;

    void* p = MAP_FAILED;
    if (ftruncate (fd, static_cast<off_t> (bytes)) == 0)
        p = mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED)
    {
        close (fd);
        fd = -1;
        unlink (name); // created above with O_EXCL, so it is ours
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

    channels.reserve (static_cast<size_t> (channelCount > 0 ? channelCount : 0));
    for (int i = 0; i < channelCount; ++i)
    {
        if (tempDir != nullptr)
        {
            float* data = nullptr;
            int fd = -1;
            std::string path;
            if (bytesPerChannel > 0 && mapFileChannel (tempDir, i, bytesPerChannel, data, fd, path))
            {
                channels.push_back (data);
                fds.push_back (fd);
                paths.push_back (std::move (path));
                fileBacked = true;
                continue;
            }
            std::fprintf (stderr, "[MmapAudioBuffer] File-backed alloc failed for ch %d, falling back to anonymous\n", i);
        }
        void* p = mapOnHugePageBoundary (bytesPerChannel);
        channels.push_back (static_cast<float*> (p));
        fds.push_back (-1);
        paths.emplace_back();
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
        if (i < paths.size() && ! paths[i].empty())
            unlink (paths[i].c_str());
    }
    channels.clear();
    fds.clear();
    paths.clear();
    fresh.clear();
    numChannels = 0;
    numSamples = 0;
    bytesPerChannel = 0;
    fileBacked = false;
}
} // namespace vantelo
