// Output channel buffers: page-rounded sizes, private temporary files, and the
// anonymous fallback whenever a file cannot be created safely.

#include "engine/support/fixtures.h"
#include "core/mmap_audio_buffer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace vantelo;
namespace fs = std::filesystem;

namespace
{
std::string bufferFile (const std::string& dir, int channel)
{
    // The name depends only on folder, channel and process id, so two buffers of one process ask
    // for the same path. It must match the name the buffer builds, or the planted files below
    // would not be in its way.
    return dir + "/vantelo_buf_" + std::to_string (channel) + "_" + std::to_string (getpid()) + ".tmp";
}
} // namespace

TEST (MmapAudioBuffer, SizesRoundUpToWholePagesAndReadAsZeros)
{
    const uint64_t page = static_cast<uint64_t> (sysconf (_SC_PAGESIZE));
    MmapAudioBuffer buffer;
    // A sample takes four bytes, so with 4096-byte pages 1024 samples fill one page exactly, and
    // the 1025th below needs a second.
    buffer.allocateImpl (2, static_cast<int> (page / 4), nullptr);
    EXPECT_EQ (buffer.bytesPerChannel, page);
    buffer.allocateImpl (2, static_cast<int> (page / 4) + 1, nullptr);
    EXPECT_EQ (buffer.bytesPerChannel, 2 * page);
    ASSERT_TRUE (buffer.allChannelsMapped());
    // This index is the first sample of the second page, the one the extra sample brought in.
    EXPECT_EQ (buffer.channel (1)[page / 4], 0.0f);
    // Two channels have indices 0 and 1; an index past the end gives null.
    EXPECT_EQ (buffer.channel (2), nullptr);
    EXPECT_FALSE (buffer.fileBacked);

    buffer.allocateImpl (1, 0, nullptr); // nothing to map
    EXPECT_FALSE (buffer.allChannelsMapped());
    buffer.release();
    // Releasing twice must be harmless.
    buffer.release();
    EXPECT_EQ (buffer.numChannels, 0);
}

TEST (MmapAudioBuffer, FileBackedChannelsAreDeletedOnRelease)
{
    const auto dir = fixtures::freshFolder ("mmap_files");
    MmapAudioBuffer buffer;
    buffer.allocateImpl (2, 1000, dir.c_str());
    ASSERT_TRUE (buffer.fileBacked);
    for (int c : { 0, 1 })
    {
        ASSERT_TRUE (fs::exists (bufferFile (dir, c)));
        EXPECT_EQ (fs::file_size (bufferFile (dir, c)), buffer.bytesPerChannel);
        // Only the owner may read or write the file, mode 0600.
        EXPECT_EQ (fs::status (bufferFile (dir, c)).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    }
    buffer.channel (1)[999] = 0.5f;
    buffer.release();
    // The folder held nothing but the two channel files, so an empty folder means both were
    // deleted.
    EXPECT_TRUE (fs::is_empty (dir));
}

TEST (MmapAudioBuffer, UnsafeOrImpossibleFilesFallBackToAnonymousMemory)
{
    const auto dir = fixtures::freshFolder ("mmap_fallback");

    // A planted link at the predictable name must not be followed, truncated or deleted.
    const std::string victim = dir + "/victim.txt";
    std::ofstream (victim) << "precious";
    // The link takes channel 0's name and the busy file below takes channel 1's, so in the
    // reachable folder both channels have to fall back.
    fs::create_symlink (victim, bufferFile (dir, 0));
    // A live file of another buffer (or anyone else) must not be truncated either.
    std::ofstream (bufferFile (dir, 1)) << "busy";

    // A folder that cannot be reached is named first, with why.
    struct Case
    {
        std::string folder;
        std::string cause;
    } cases[] = { { dir, "" },
                  { dir + "/does/not/exist", "No such file or directory" },
                  { std::string (600, 'x'), "File name too long" } };
    // An empty cause marks the folder that can be reached: there only the two per-channel lines
    // are expected, without the line about the folder.
    for (const auto& c : cases)
    {
        MmapAudioBuffer buffer;
        testing::internal::CaptureStderr();
        buffer.allocateImpl (2, 1000, c.folder.c_str());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ (
            err,
            (c.cause.empty() ? std::string() : "[Vantelo] The temporary folder '" + c.folder + "' is not used: " + c.cause + "\n")
                + "[MmapAudioBuffer] File-backed alloc failed for ch 0, falling back to anonymous\n"
                  "[MmapAudioBuffer] File-backed alloc failed for ch 1, falling back to anonymous\n");
        EXPECT_FALSE (buffer.fileBacked);
        EXPECT_TRUE (buffer.allChannelsMapped());
        buffer.channel (0)[0] = 1.0f;
    }
    // Read after the loop, when its buffers are gone, so damage done while tearing one down would
    // show as well.
    std::ifstream in (victim);
    std::string text;
    in >> text;
    EXPECT_EQ (text, "precious");
    EXPECT_TRUE (fs::is_symlink (bufferFile (dir, 0)));
    // "busy" is four bytes long; a truncated file would report 0 and one resized for samples would
    // report more.
    EXPECT_EQ (fs::file_size (bufferFile (dir, 1)), 4u);
}

TEST (MmapAudioBuffer, TwoBuffersInOneProcessNeverShareAFile)
{
    const auto dir = fixtures::freshFolder ("mmap_two");
    MmapAudioBuffer first, second;
    first.allocateImpl (1, 1000, dir.c_str());
    first.channel (0)[10] = 0.75f;
    // Captured only to keep the expected fallback message out of the test output.
    testing::internal::CaptureStderr();
    second.allocateImpl (1, 1000, dir.c_str());
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE (first.fileBacked);
    EXPECT_FALSE (second.fileBacked);
    // The second buffer never owned the file at this path, so its release must leave both the
    // first buffer's samples and its file alone.
    second.release();
    EXPECT_EQ (first.channel (0)[10], 0.75f);
    EXPECT_TRUE (fs::exists (bufferFile (dir, 0)));
}

TEST (MmapAudioBuffer, ChannelsCountAsUntouchedOnlyUntilAWritablePointerIsHandedOut)
{
    const auto dir = fixtures::freshFolder ("mmap_untouched");
    for (const char* folder : { static_cast<const char*> (nullptr), dir.c_str() })
    {
        MmapAudioBuffer buffer;
        buffer.allocateImpl (2, 1 << 20, folder); // large enough to be offered huge pages
        ASSERT_TRUE (buffer.allChannelsMapped());
        EXPECT_TRUE (buffer.untouched (0));
        EXPECT_TRUE (buffer.untouched (1));
        // The const reference selects the read-only channel call; the same read through buffer
        // would count as handing out a writable pointer.
        const MmapAudioBuffer& reader = buffer;
        EXPECT_EQ (reader.channel (1)[(1 << 20) - 1], 0.0f); // reading leaves it untouched
        EXPECT_TRUE (buffer.untouched (1));

        buffer.channel (0)[5] = 0.5f;
        EXPECT_FALSE (buffer.untouched (0));
        EXPECT_TRUE (buffer.untouched (1));
        // Indices outside the two channels, on either side, are never reported as untouched.
        EXPECT_FALSE (buffer.untouched (2));
        EXPECT_FALSE (buffer.untouched (-1));

        // Allocating over a live buffer replaces its mapping without a release first, so the 0.5
        // written above must be gone.
        buffer.allocateImpl (2, 1000, folder); // a new mapping reads as zeros again
        // Ask this before the next line, whose writable channel call ends the untouched state.
        EXPECT_TRUE (buffer.untouched (0));
        EXPECT_EQ (buffer.channel (0)[5], 0.0f);
        buffer.release();
        EXPECT_FALSE (buffer.untouched (0));
    }
}
