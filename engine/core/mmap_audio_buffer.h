#pragma once
// The engine's output: one float array per channel, each in a page mapping of its own,
// backed by a private temporary file when a folder is given and by anonymous memory
// otherwise. The application plays the channels in place, so they are never copied.

#include <cstdint>
#include <string>
#include <vector>

namespace vantelo
{
class MmapAudioBuffer
{
public:
    MmapAudioBuffer() = default;
    ~MmapAudioBuffer();
    MmapAudioBuffer (const MmapAudioBuffer&) = delete;
    MmapAudioBuffer& operator= (const MmapAudioBuffer&) = delete;

    /** Releases what the buffer held and maps numChannels zeroed channels of numSamples
        floats; tempDir null selects anonymous memory. A channel whose mapping failed is
        null: callers check allChannelsMapped() before writing. */
    void allocateImpl (int numChannels, int numSamples, const char* tempDir);

    /** Unmaps every channel, closes its file and deletes the files this buffer created. */
    void release() noexcept;

    /** Channel i, writable, or null. The channel no longer counts as untouched. */
    float* channel (int i) noexcept
    {
        if (i < 0 || i >= static_cast<int> (channels.size()))
            return nullptr;
        if (static_cast<size_t> (i) < fresh.size())
            fresh[static_cast<size_t> (i)] = 0;
        return channels[static_cast<size_t> (i)];
    }

    /** Channel i to read, or null. */
    const float* channel (int i) const noexcept
    {
        return i >= 0 && i < static_cast<int> (channels.size()) ? channels[static_cast<size_t> (i)] : nullptr;
    }

    /** True while channel i still reads as the zeros it was mapped with: no writable
        pointer to it was handed out since. A writer that needs zeros can then skip
        writing them, which would only make every page resident before its time. */
    bool untouched (int i) const noexcept
    {
        return i >= 0 && static_cast<size_t> (i) < fresh.size() && fresh[static_cast<size_t> (i)] != 0;
    }

    bool allChannelsMapped() const noexcept;

    std::vector<float*> channels;
    std::vector<int> fds;
    std::vector<std::string> paths; // where each channel's file was made, for people
    std::vector<std::string> names; // each channel's file in folderFd
    int numChannels = 0;
    int numSamples = 0;
    uint64_t bytesPerChannel = 0;
    bool fileBacked = false;

private:
    int folderFd = -1; // the temporary folder as its walk opened it, while files are in it
    // One byte per channel (not vector<bool>): the two channels' writers run at once.
    std::vector<unsigned char> fresh;
};
} // namespace vantelo
