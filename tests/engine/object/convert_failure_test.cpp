// Conversion failures: every result code, and that the file at the destination is left
// exactly as it was after each of them, a disk that fills up included.

#include "engine/object/convert_test_support.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>

// Runs conversions that must fail and checks the returned code together with the state of the
// folder. The first test walks a table of bad arguments, unreadable sources and unusable
// destinations in one shared folder, and compares bytes and names with a snapshot after each row.
// The second measures a successful output, then repeats the conversion in a forked child under a
// smaller file-size limit and reads the result from its exit status. Both snapshots have to be
// taken after the setup and before the first failing call.
TEST (ConvertFailure, EveryCodeLeavesTheDestinationAsItWas)
{
    const auto dir = fixtures::freshFolder ("convert_codes");
    const std::string source = convert_test::floatSource (dir, "source.wav", 8000, 1, 8000);
    const std::string empty = dir + "/empty.wav";
    fixtures::writeWavWithClaim (empty, 8000, 1, {}, 0);
    const std::string text = dir + "/notes.txt";
    std::ofstream (text) << "not audio at all\n";
    const std::string keep = dir + "/keep.wav";
    fixtures::writeWav16 (keep, 8000, 1, std::vector<float> (100, 0.25f));
    const auto keepBytes = fixtures::readBytes (keep);
    const std::string folder = dir + "/folder.wav";
    std::filesystem::create_directory (folder);
    const std::string fifo = dir + "/pipe.wav";
    ASSERT_EQ (mkfifo (fifo.c_str(), 0600), 0);
    const auto entries = convert_test::folderEntries (dir);

    struct Case
    {
        const char* what;
        const char* source;
        const char* destination;
        int format, bits, expected;
    };
    // Named strings, because the table stores only c_str() pointers and a temporary would be gone
    // before the loop reads it.
    const std::string missingSource = dir + "/nothing.wav", missingFolder = dir + "/missing/out.wav";
    // Each row has one fault and is otherwise valid, so the expected code does not depend on the
    // order of the converter's checks.
    const Case cases[] = {
        { "null source", nullptr, keep.c_str(), convert_test::Wav, 16, -1 },
        { "null destination", source.c_str(), nullptr, convert_test::Wav, 16, -1 },
        { "missing source", missingSource.c_str(), keep.c_str(), convert_test::Wav, 16, -2 },
        { "source not audio", text.c_str(), keep.c_str(), convert_test::Wav, 16, -2 },
        { "source without samples", empty.c_str(), keep.c_str(), convert_test::Wav, 16, -3 },
        { "destination folder missing", source.c_str(), missingFolder.c_str(), convert_test::Wav, 16, -4 },
        { "destination is a folder", source.c_str(), folder.c_str(), convert_test::Wav, 16, -4 },
        { "destination is a pipe", source.c_str(), fifo.c_str(), convert_test::Wav, 16, -4 },
        { "format code 4", source.c_str(), keep.c_str(), 4, 16, -5 },
        { "format code -1", source.c_str(), keep.c_str(), -1, 24, -5 },
        { "no 32-bit AIFF writer", source.c_str(), keep.c_str(), convert_test::Aiff, 32, -6 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (vantelo_convert_file (c.source, c.destination, c.format, c.bits, nullptr, nullptr), c.expected);
        EXPECT_EQ (fixtures::readBytes (keep), keepBytes);
        EXPECT_EQ (convert_test::folderEntries (dir), entries); // nothing left behind, nothing removed
    }
    struct stat st
    {};
    // The list of names cannot tell a pipe from a regular file renamed over it, so the type is
    // checked too; lstat also shows a link put in its place.
    ASSERT_EQ (lstat (fifo.c_str(), &st), 0);
    EXPECT_TRUE (S_ISFIFO (st.st_mode));
    EXPECT_TRUE (std::filesystem::is_directory (folder));
}

namespace
{
struct DiskCase
{
    int format, bits;
};

class ConvertOnAFullDisk : public ::testing::TestWithParam<DiskCase>
{};
} // namespace

// A file-size limit in a child process stands in for a disk that fills up: once halfway,
// and once so close to the end that only the writer's closing writes fail, which JUCE's
// writers never report.
TEST_P (ConvertOnAFullDisk, FailsWithMinus7AndKeepsTheOldFile)
{
    const auto [format, bits] = GetParam();
    const auto dir = fixtures::freshFolder (std::string ("convert_full_") + convert_test::extension (format));
    const std::string source = convert_test::floatSource (dir, "source.wav", 22050, 2, 44100);
    const std::string probe = dir + "/probe." + convert_test::extension (format);
    ASSERT_EQ (vantelo_convert_file (source.c_str(), probe.c_str(), format, bits, nullptr, nullptr), 0);
    const auto fullSize = static_cast<rlim_t> (std::filesystem::file_size (probe));
    // Removed so that the folder listing after each failure holds just the old file and the
    // source.
    std::filesystem::remove (probe);

    const std::string keep = dir + "/keep." + convert_test::extension (format);
    fixtures::writeWav16 (keep, 8000, 1, std::vector<float> (100, 0.25f));
    const auto keepBytes = fixtures::readBytes (keep);
    // A 24-bit WAV of 44100 stereo frames has 264600 data bytes, so the first limit cuts it off in
    // mid-audio and the second 100 bytes before its end.
    for (const rlim_t limit : { fullSize / 2, fullSize - 100 })
    {
        SCOPED_TRACE ("limit " + std::to_string (limit) + " of " + std::to_string (fullSize));
        // The limit and the ignored signal stay in the child; a lowered hard limit could not be
        // raised again by an ordinary process.
        const pid_t child = fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            // By default SIGXFSZ kills the process; when ignored, the write over the limit returns
            // an error instead.
            std::signal (SIGXFSZ, SIG_IGN);
            rlimit rl { limit, limit };
            setrlimit (RLIMIT_FSIZE, &rl);
            // An exit status carries 0 to 255, so -7 is passed as 7. _exit skips the exit handlers
            // and stdio buffers copied from the parent.
            _exit (-vantelo_convert_file (source.c_str(), keep.c_str(), format, bits, nullptr, nullptr));
        }
        int status = 0;
        ASSERT_EQ (waitpid (child, &status, 0), child);
        ASSERT_TRUE (WIFEXITED (status));
        EXPECT_EQ (WEXITSTATUS (status), 7);
        EXPECT_EQ (fixtures::readBytes (keep), keepBytes);
        EXPECT_EQ (convert_test::folderEntries (dir),
                   (std::vector<std::string> { "keep." + std::string (convert_test::extension (format)), "source.wav" }));
    }
}

INSTANTIATE_TEST_SUITE_P (Convert, ConvertOnAFullDisk,
                          ::testing::Values (DiskCase { convert_test::Wav, 24 }, DiskCase { convert_test::Flac, 24 },
                                             DiskCase { convert_test::Ogg, 16 }, DiskCase { convert_test::Aiff, 16 }),
                          [] (const ::testing::TestParamInfo<DiskCase>& c) {
                              // The name comes from the format alone, so a second depth of one
                              // format would give a duplicate test name.
                              return std::string (convert_test::extension (c.param.format));
                          });
