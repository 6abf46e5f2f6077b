#include "store/region_crop.h"
#include "support/scoped_settings.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace fs = std::filesystem;

namespace
{
class CropFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tmp = fs::temp_directory_path() / ("vantelo-crop-test-" + std::to_string (getpid()));
        fs::remove_all (tmp);
        fs::create_directories (tmp);
        tmpdir.emplace ("TMPDIR", tmp.string());
    }
    void TearDown() override
    {
        tmpdir.reset();
        fs::remove_all (tmp);
    }

    /** A stereo 44.1 kHz 16-bit WAV of the given length: left a ramp, right its negative. */
    std::string makeSource (double seconds)
    {
        const auto path = tmp / "source.wav";
        const int frames = static_cast<int> (seconds * 44100);
        juce::AudioBuffer<float> buffer (2, frames);
        for (int i = 0; i < frames; ++i)
        {
            buffer.setSample (0, i, (i % 1000) / 2000.0f);
            buffer.setSample (1, i, -(i % 1000) / 2000.0f);
        }
        juce::WavAudioFormat wav;
        auto stream = std::make_unique<juce::FileOutputStream> (juce::File (path.string()));
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.release(), 44100, 2, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (buffer, 0, frames);
        return path.string();
    }

    static std::vector<unsigned char> readAll (const std::string& path)
    {
        std::ifstream in (path, std::ios::binary);
        return { std::istreambuf_iterator<char> (in), {} };
    }

    static uint32_t le32 (const std::vector<unsigned char>& b, size_t at)
    {
        return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t (b[at + 3]) << 24);
    }

    fs::path tmp;
    std::optional<ScopedEnv> tmpdir; // TMPDIR comes back as it was
};
} // namespace

TEST (CropNames, RemovableRules)
{
    struct Case
    {
        std::string name;
        bool removable;
    };
    const std::string own = std::to_string (getpid());
    const Case cases[] = {
        { "vantelo_crop_", true },
        { "vantelo_crop_.wav", true },
        { "vantelo_crop__1_2.wav", true },
        { "vantelo_crop_12ab_3_4.wav", true },
        { "vantelo_crop_123.wav", true },
        { "vantelo_crop_0_5_6.wav", true },
        { "vantelo_crop_" + own + "_5_6.wav", true },
        { "vantelo_crop_1_5_6.wav", false }, // init runs
        { "vantelo_crop_99999999999999999999999_1_2.wav", true }, // beyond int64
        { "vantelo_crop_4294967295_1_2.wav", true }, // beyond pid_t
        { "vantelo_crop_2147483646_1_2.wav", true }, // no such process
        { "vantelo_crop.wav", false },
        { "other.wav", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vantelo_crop::cropFileIsRemovable (c.name), c.removable) << c.name;
}

TEST (CropNames, WavContainerLimit)
{
    EXPECT_FALSE (vantelo_crop::cropFitsWavContainer (0, 0));
    EXPECT_FALSE (vantelo_crop::cropFitsWavContainer (10, 0));
    // The header after the RIFF size (64 bytes and 8 a channel) and the data must fit the
    // 32-bit RIFF size.
    EXPECT_TRUE (vantelo_crop::cropFitsWavContainer (536870901ull, 2));
    EXPECT_FALSE (vantelo_crop::cropFitsWavContainer (536870902ull, 2));
    EXPECT_TRUE (vantelo_crop::cropFitsWavContainer (1073741805ull, 1));
    EXPECT_FALSE (vantelo_crop::cropFitsWavContainer (1073741806ull, 1));
}

TEST_F (CropFiles, PrivateFolderAndFreshNames)
{
    const std::string dir = vantelo_crop::cropDirectory();
    ASSERT_EQ (dir, (tmp / "vantelo_input").string());
    struct stat st
    {};
    ASSERT_EQ (lstat (dir.c_str(), &st), 0);
    EXPECT_EQ (st.st_mode & 0777, 0700u);

    const std::string a = vantelo_crop::newCropPath(), b = vantelo_crop::newCropPath();
    EXPECT_NE (a, b);
    // Names end in the process-wide counter, which counts up by one per path.
    const auto counter = [] (const std::string& path) {
        const size_t dot = path.rfind (".wav"), us = path.rfind ('_', dot);
        return std::stoul (path.substr (us + 1, dot - us - 1));
    };
    EXPECT_EQ (a.size() - 4, a.rfind (".wav"));
    EXPECT_EQ (counter (b), counter (a) + 1);
    EXPECT_EQ (a.rfind (dir + "/vantelo_crop_" + std::to_string (getpid()) + "_", 0), 0u);
    EXPECT_FALSE (fs::exists (a));
}

TEST_F (CropFiles, ForeignOrWritableSharedFolderIsNotUsed)
{
    // A symlink planted at the shared name must not be followed.
    fs::create_directories (tmp / "elsewhere");
    fs::create_directory_symlink (tmp / "elsewhere", tmp / "vantelo_input");
    const std::string dir = vantelo_crop::cropDirectory();
    EXPECT_EQ (dir, (tmp / ("vantelo_input-" + std::to_string (geteuid()))).string());

    // A world-writable folder of ours is tightened before use.
    fs::remove (tmp / "vantelo_input");
    fs::create_directory (tmp / "vantelo_input");
    chmod ((tmp / "vantelo_input").c_str(), 0777);
    EXPECT_EQ (vantelo_crop::cropDirectory(), (tmp / "vantelo_input").string());
    struct stat st
    {};
    lstat ((tmp / "vantelo_input").c_str(), &st);
    EXPECT_EQ (st.st_mode & 0777, 0700u);

    // A temporary folder reached through another user's link in a shared sticky folder
    // (as /tmp) is the neighbour's choice: nothing is made there, nor read back from it.
    // One through the user's own link there is used.
    if (::geteuid() == 0)
    {
        const auto shared = tmp / "shared", mine = tmp / "mine";
        fs::create_directories (shared);
        fs::create_directories (mine);
        ASSERT_EQ (chmod (shared.c_str(), 01777), 0);
        fs::create_directory_symlink (mine, shared / "dl");
        ASSERT_EQ (lchown ((shared / "dl").c_str(), 65534, 65534), 0);
        fs::create_directory_symlink (mine, shared / "own");
        {
            ScopedEnv through ("TMPDIR", (shared / "dl").string());
            EXPECT_EQ (vantelo_crop::cropDirectory(), "");
            EXPECT_TRUE (fs::is_empty (mine));
        }
        ScopedEnv through ("TMPDIR", (shared / "own").string());
        EXPECT_EQ (vantelo_crop::cropDirectory(), (shared / "own" / "vantelo_input").string());
        EXPECT_TRUE (fs::is_directory (mine / "vantelo_input"));
    }
}

// Where another user holds both names in the shared temporary folder (a folder of theirs
// at the shared one, a link at the user's own), the trimmed inputs go to a new folder
// private from its making, which no one could have named first; the crops that a process
// no longer running left in such a folder are removed at the next clean-up, and the
// folder with them. Without any temporary folder the failure says why.
TEST_F (CropFiles, NamesHeldByAnotherUserLeadToANewPrivateFolder)
{
    fs::create_directories (tmp / "theirs");
    fs::create_directory_symlink (tmp / "theirs", tmp / ("vantelo_input-" + std::to_string (geteuid())));
    if (::geteuid() == 0)
    {
        fs::create_directories (tmp / "vantelo_input");
        ASSERT_EQ (chmod (tmp.c_str(), 01777), 0);
        ASSERT_EQ (chown ((tmp / "vantelo_input").c_str(), 65534, 65534), 0);
        ASSERT_EQ (lchown ((tmp / ("vantelo_input-" + std::to_string (geteuid()))).c_str(), 65534, 65534), 0);
    }
    else
        std::ofstream (tmp / "vantelo_input") << "not a folder"; // as a name another user holds

    const std::string dir = vantelo_crop::cropDirectory();
    const std::string name = fs::path (dir).filename().string();
    EXPECT_EQ (fs::path (dir).parent_path(), tmp);
    ASSERT_EQ (name.size(), std::string ("vantelo_input-XXXXXX").size()) << dir;
    EXPECT_EQ (name.rfind ("vantelo_input-", 0), 0u) << dir;
    struct stat st
    {};
    ASSERT_EQ (lstat (dir.c_str(), &st), 0);
    EXPECT_TRUE (S_ISDIR (st.st_mode));
    EXPECT_EQ (st.st_mode & 07777, 0700u);
    EXPECT_EQ (st.st_uid, geteuid());
    EXPECT_EQ (vantelo_crop::cropDirectory(), dir); // one folder for the process

    const std::string source = makeSource (1.0), crop = vantelo_crop::newCropPath();
    EXPECT_EQ (fs::path (crop).parent_path(), fs::path (dir));
    EXPECT_TRUE (vantelo_crop::writeCroppedWavF32 (source, crop, 0.25, 0.75, nullptr)) << vantelo_crop::cropFailure();
    EXPECT_TRUE (fs::is_empty (tmp / "theirs"));

    // Another process's folder whose crops are no one's now.
    const auto earlier = tmp / "vantelo_input-aB3dE9";
    fs::create_directory (earlier);
    ASSERT_EQ (chmod (earlier.c_str(), 0700), 0);
    std::ofstream (earlier / "vantelo_crop_0_1_0.wav") << "x";
    vantelo_crop::cleanupCropFiles();
    EXPECT_FALSE (fs::exists (earlier));
    EXPECT_TRUE (fs::is_directory (dir));

    // No temporary folder at all: said, not left blank.
    std::ofstream (tmp / "plain") << "x";
    ScopedEnv noFolder ("TMPDIR", (tmp / "plain" / "sub").string());
    EXPECT_EQ (vantelo_crop::newCropPath(), "");
    EXPECT_NE (vantelo_crop::cropFailure(), "");
}

TEST_F (CropFiles, WritesTheRegionAsFloatWav)
{
    const std::string source = makeSource (4.0);
    const std::string target = vantelo_crop::newCropPath();
    ASSERT_TRUE (vantelo_crop::writeCroppedWavF32 (source, target, 1.0, 3.0, nullptr));

    const auto bytes = readAll (target);
    // RIFF, a 16-byte "fmt " chunk, "fact" with the frame count, padding, then the data.
    ASSERT_EQ (bytes.size(), 88u + 705600u);
    EXPECT_EQ (std::string (bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ (le32 (bytes, 4), 80u + 705600u);
    EXPECT_EQ (le32 (bytes, 16), 16u);
    EXPECT_EQ (bytes[20] | (bytes[21] << 8), 3); // IEEE float
    EXPECT_EQ (bytes[22] | (bytes[23] << 8), 2); // channels
    EXPECT_EQ (le32 (bytes, 24), 44100u);
    EXPECT_EQ (le32 (bytes, 28), 44100u * 8u);
    EXPECT_EQ (std::string (bytes.begin() + 36, bytes.begin() + 40), "fact");
    EXPECT_EQ (le32 (bytes, 44), 88200u);
    EXPECT_EQ (std::string (bytes.begin() + 48, bytes.begin() + 52), "PAD ");
    EXPECT_EQ (std::string (bytes.begin() + 80, bytes.begin() + 84), "data");
    EXPECT_EQ (le32 (bytes, 84), 705600u);

    // The first frame is source frame 44100, channels in order.
    float first[2];
    std::memcpy (first, bytes.data() + 88, 8);
    EXPECT_NEAR (first[0], (44100 % 1000) / 2000.0f, 1e-4);
    EXPECT_NEAR (first[1], -(44100 % 1000) / 2000.0f, 1e-4);

    struct stat st
    {};
    stat (target.c_str(), &st);
    EXPECT_EQ (st.st_mode & 0777, 0600u);
}

TEST_F (CropFiles, RefusesOrCutsBadRegions)
{
    const std::string source = makeSource (2.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        double start, end;
        bool ok;
    };
    for (const auto& c : { Case { 1.0, 5.0, true }, // cut at the source's end
                           Case { 2.5, 3.0, false }, // starts past the end
                           Case { 1.0, 1.0, false },
                           Case { -1.0, 1.0, false },
                           Case { nan, 1.0, false },
                           Case { 0.0, 1e6, true },
                           Case { 0.0, 1e300, false } })
    {
        const std::string target = vantelo_crop::newCropPath();
        EXPECT_EQ (vantelo_crop::writeCroppedWavF32 (source, target, c.start, c.end, nullptr), c.ok) << c.start << ".." << c.end;
        EXPECT_EQ (fs::exists (target), c.ok);
    }
    const std::string target = vantelo_crop::newCropPath();
    ASSERT_TRUE (vantelo_crop::writeCroppedWavF32 (source, target, 1.0, 5.0, nullptr));
    EXPECT_EQ (fs::file_size (target), 88u + 44100u * 8u);
    EXPECT_FALSE (vantelo_crop::writeCroppedWavF32 ((tmp / "missing.wav").string(), vantelo_crop::newCropPath(), 0.0, 1.0, nullptr));
}

TEST_F (CropFiles, ARegionPastWhatTheFileHoldsEndsWhereItsSamplesDo)
{
    // The data chunk claims 10 s; the file holds 2 s.
    const std::string source = makeSource (2.0);
    auto bytes = readAll (source);
    const std::string tag = "data";
    const auto data = std::search (bytes.begin(), bytes.end(), tag.begin(), tag.end()) - bytes.begin();
    ASSERT_LT (static_cast<size_t> (data) + 8, bytes.size());
    const uint32_t claimed = 10u * 44100u * 4u;
    for (int k = 0; k < 4; ++k)
        bytes[static_cast<size_t> (data + 4 + k)] = static_cast<unsigned char> (claimed >> (8 * k));
    std::ofstream (source, std::ios::binary)
        .write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));

    const std::string target = vantelo_crop::newCropPath();
    ASSERT_TRUE (vantelo_crop::writeCroppedWavF32 (source, target, 1.0, 8.0, nullptr));
    EXPECT_EQ (fs::file_size (target), 88u + 44100u * 8u);
    EXPECT_FALSE (vantelo_crop::writeCroppedWavF32 (source, vantelo_crop::newCropPath(), 3.0, 8.0, nullptr)); // nothing there
}

TEST_F (CropFiles, CancelledOrBlockedWritesLeaveNoFile)
{
    const std::string source = makeSource (1.0);
    std::atomic<bool> cancel { true };
    const std::string target = vantelo_crop::newCropPath();
    EXPECT_FALSE (vantelo_crop::writeCroppedWavF32 (source, target, 0.0, 1.0, &cancel));
    EXPECT_FALSE (fs::exists (target));

    // A link planted at the target name is not followed and its target is not touched.
    const auto victim = tmp / "victim.txt";
    std::ofstream (victim) << "keep me";
    const std::string planted = vantelo_crop::newCropPath();
    fs::create_symlink (victim, planted);
    EXPECT_FALSE (vantelo_crop::writeCroppedWavF32 (source, planted, 0.0, 1.0, nullptr));
    EXPECT_EQ (fs::file_size (victim), 7u);
}

TEST_F (CropFiles, CleanupRemovesOnlyRemovableCrops)
{
    const fs::path dir = vantelo_crop::cropDirectory();
    const std::string own = std::to_string (getpid());
    std::ofstream (dir / ("vantelo_crop_" + own + "_1_0.wav")) << "x";
    std::ofstream (dir / ("vantelo_crop_" + own + "_1_1.tmp")) << "x"; // ending not examined
    std::ofstream (dir / "vantelo_crop_1_1_2.wav") << "x"; // a running process's crop
    std::ofstream (dir / "notes.txt") << "x";
    fs::create_directory (dir / ("vantelo_crop_" + own + "_dir"));
    // A link to a regular file is removed itself; what it points to stays.
    std::ofstream (tmp / "linked.wav") << "keep";
    fs::create_symlink (tmp / "linked.wav", dir / ("vantelo_crop_" + own + "_1_3.wav"));
    vantelo_crop::cleanupCropFiles();
    EXPECT_FALSE (fs::is_symlink (dir / ("vantelo_crop_" + own + "_1_3.wav")));
    EXPECT_TRUE (fs::exists (tmp / "linked.wav"));
    EXPECT_FALSE (fs::exists (dir / ("vantelo_crop_" + own + "_1_0.wav")));
    EXPECT_FALSE (fs::exists (dir / ("vantelo_crop_" + own + "_1_1.tmp")));
    EXPECT_TRUE (fs::exists (dir / "vantelo_crop_1_1_2.wav"));
    EXPECT_TRUE (fs::exists (dir / "notes.txt"));
    EXPECT_TRUE (fs::exists (dir / ("vantelo_crop_" + own + "_dir")));
}
