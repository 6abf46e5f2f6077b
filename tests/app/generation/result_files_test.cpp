// A library file is the result only while every one of its samples is: a change anywhere in
// a long result, however late, is named.

#include "generation/result_files.h"
#include "model/quoted_name.h"
#include "support/sound_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace vantelo;

namespace
{
// 40 s of 16-bit mono at 8 kHz: far longer than any one block the reader decodes.
constexpr int64_t rate = 8000, frames = 40 * rate;

std::string fortySecondTone (const std::string& name)
{
    return soundfiles::sox (name, "wav", { "-r", "8000", "-c", "1", "-b", "16" }, { "synth", "40", "sine", "440", "vol", "0.5" });
}

/** made copied to src, as the save wrote it. */
void saveAsResult (ResultFiles& files, const std::string& made, const std::string& src)
{
    fs::copy_file (made, src, fs::copy_options::overwrite_existing);
    files.expect (src, frames, 1, int (rate));
    const int fd = ::open (src.c_str(), O_RDONLY | O_CLOEXEC);
    files.written (src, fd);
    ::close (fd);
}
} // namespace

TEST (ResultFiles, OneSampleChangedAnywhereInALongResultIsNamed)
{
    const std::string made = fortySecondTone ("library-long");
    ASSERT_FALSE (made.empty());
    const fs::path dir = soundfiles::folder ("result-files");
    const std::string src = (dir / "vantelo_1_0.wav").string();
    const int64_t size = int64_t (fs::file_size (made));
    for (const int64_t frame : { int64_t { 0 }, 20 * rate, frames / 2 + 1, frames - 1 })
    {
        ResultFiles files;
        saveAsResult (files, made, src);
        ASSERT_TRUE (files.find (src)->samples) << frame;

        // The lowest bit of one sample (the samples are the file's last bytes).
        const int fd = ::open (src.c_str(), O_RDWR | O_CLOEXEC);
        const off_t at = off_t (size - 2 * (frames - frame));
        unsigned char low = 0;
        ASSERT_EQ (::pread (fd, &low, 1, at), 1) << frame;
        low ^= 1u;
        ASSERT_EQ (::pwrite (fd, &low, 1, at), 1) << frame;
        ::close (fd);

        const auto found = openLibraryFile (src, *files.find (src), LibraryCheck::samples);
        if (found.fd >= 0)
            ::close (found.fd);
        EXPECT_LT (found.fd, 0) << frame;
        EXPECT_EQ (loggedText (found.damage),
                   "the result's file " + src + " was changed after it was saved (it holds other audio of the same length)")
            << frame;
        EXPECT_TRUE (found.gone) << frame;
    }
    fs::remove_all (dir);
}

TEST (ResultFiles, ACopyPutBackShortIsNamedByWhatItHoldsWhicheverLookFindsIt)
{
    // A copy put back, or the file cut in place, keeps the header's 40 s over 26 s of samples.
    const std::string made = fortySecondTone ("library-short");
    ASSERT_FALSE (made.empty());
    const fs::path dir = soundfiles::folder ("result-files-short");
    const std::string src = (dir / "vantelo_1_0.wav").string(), copy = (dir / "copy.wav").string();
    const int64_t size = int64_t (fs::file_size (made)), header = size - 2 * frames;
    const int64_t left = header + 2 * 26 * rate;
    const std::string named = "the result's file " + src;
    const std::string putBack = named
        + " was replaced by another file (it holds 0:26 of mono 8000 Hz audio, the result 0:40 of mono 8000 Hz audio)";
    const std::string cutShort = named + " was cut short (" + std::to_string (left) + " of its " + std::to_string (size)
        + " bytes are left)";
    struct Case
    {
        LibraryCheck check;
        bool inPlace;
    };
    for (const auto& c : { Case { LibraryCheck::header, false },
                           Case { LibraryCheck::samples, false },
                           Case { LibraryCheck::header, true },
                           Case { LibraryCheck::samples, true } })
    {
        ResultFiles files;
        saveAsResult (files, made, src);
        const std::string& cut = c.inPlace ? src : copy;
        if (! c.inPlace)
            fs::copy_file (src, copy, fs::copy_options::overwrite_existing);
        fs::resize_file (cut, uint64_t (left));
        if (! c.inPlace)
            fs::rename (copy, src);

        const auto found = openLibraryFile (src, *files.find (src), c.check);
        if (found.fd >= 0)
            ::close (found.fd);
        EXPECT_LT (found.fd, 0);
        EXPECT_EQ (loggedText (found.damage), c.inPlace ? cutShort : putBack) << int (c.check) << c.inPlace;
    }
    fs::remove_all (dir);
}
