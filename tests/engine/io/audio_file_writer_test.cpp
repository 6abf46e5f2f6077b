// The staged writer shared by saving and conversion: only a checked, complete file ever
// replaces what sits at the destination, and never a folder or a special file.

#include "io/audio_file_writer.h"
#include "engine/object/convert_test_support.h"
#include "support/scoped_settings.h"

#include <sys/stat.h>

#include <fstream>

using convert_test::folderEntries;

TEST (StagedAudioFile, ACommitThatFailsItsCheckLeavesTheDestinationAndNoTemporaryFile)
{
    const auto dir = fixtures::freshFolder ("staged_check");
    const std::string keep = dir + "/keep.wav";
    fixtures::writeWav16 (keep, 8000, 1, std::vector<float> (100, 0.25f));
    const auto keepBytes = fixtures::readBytes (keep);

    for (const bool complete : { false, true })
    {
        vantelo::StagedAudioFile staged (keep.c_str());
        ASSERT_TRUE (staged.ok());
        juce::WavAudioFormat wav;
        auto writer = staged.makeWriter (wav, 8000, 1, 16, 0);
        ASSERT_NE (writer, nullptr);
        juce::AudioBuffer<float> block (1, 1000);
        block.clear();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (block, 0, 1000));
        writer.reset();
        // 1000 frames need 2000 bytes after the header; ask for one more on the first pass.
        EXPECT_EQ (staged.commit (complete ? 2044 : 1000000), complete);
        if (! complete)
        {
            EXPECT_EQ (fixtures::readBytes (keep), keepBytes);
            EXPECT_EQ (folderEntries (dir), (std::vector<std::string> { "keep.wav" }));
        }
    }
    EXPECT_EQ (convert_test::readBack (keep).samples.getNumSamples(), 1000);
    EXPECT_EQ (folderEntries (dir), (std::vector<std::string> { "keep.wav" }));
}

TEST (StagedAudioFile, SavingNeverReplacesAFolderOrAPipe)
{
    const auto dir = fixtures::freshFolder ("staged_special");
    ScopedEngine engine;
    loadTone (engine, dir, 8000, 1, 8000);
    const std::string folder = dir + "/folder.wav", fifo = dir + "/pipe.wav";
    std::filesystem::create_directory (folder);
    ASSERT_EQ (mkfifo (fifo.c_str(), 0600), 0);

    EXPECT_EQ (vantelo_save_audio (engine, folder.c_str()), -3);
    EXPECT_EQ (vantelo_save_audio (engine, fifo.c_str()), -3);
    struct stat st
    {};
    ASSERT_EQ (lstat (fifo.c_str(), &st), 0);
    EXPECT_TRUE (S_ISFIFO (st.st_mode));
    EXPECT_TRUE (std::filesystem::is_directory (folder));
    EXPECT_EQ (folderEntries (dir), (std::vector<std::string> { "folder.wav", "pipe.wav", "tone.wav" }));
}

// A new file gets what any new file of the user gets (0666 less the mask); a file that is
// replaced keeps its own permissions, whatever the mask.
TEST (StagedAudioFile, WrittenFilesFollowTheFileCreationMask)
{
    const auto dir = fixtures::freshFolder ("staged_mask");
    ScopedEngine engine;
    const std::string tone = loadTone (engine, dir, 8000, 1, 8000);
    const ScopedUmask restored (022);
    for (const mode_t mask : { mode_t { 022 }, mode_t { 077 }, mode_t { 027 } })
    {
        char label[16];
        std::snprintf (label, sizeof (label), "umask %03o", static_cast<unsigned> (mask));
        SCOPED_TRACE (label);
        umask (mask);
        const std::string saved = dir + "/saved.wav", converted = dir + "/converted.flac";
        for (const mode_t before : { mode_t (0), mode_t (0600), mode_t (0444), mode_t (0664) }) // 0: a new name
        {
            for (const auto& path : { saved, converted })
            {
                unlink (path.c_str());
                if (before != 0)
                {
                    std::ofstream (path) << "the user's own file";
                    ASSERT_EQ (chmod (path.c_str(), before), 0);
                }
            }
            ASSERT_EQ (vantelo_save_audio (engine, saved.c_str()), 0);
            ASSERT_EQ (vantelo_convert_file (tone.c_str(), converted.c_str(), convert_test::Flac, 16, nullptr, nullptr), 0);
            for (const auto& path : { saved, converted })
            {
                struct stat st
                {};
                ASSERT_EQ (stat (path.c_str(), &st), 0);
                EXPECT_EQ (st.st_mode & 07777, before != 0 ? before : 0666 & ~mask) << path << " over " << before;
            }
        }
    }
}

TEST (TriangularDither, BlocksFollowTheSeededSequenceThatFilesAreMadeOf)
{
    // The same audio must keep giving the same file: the values are those of two draws of
    // std::mt19937 seeded 42 per sample, however the calls are cut into blocks.
    std::mt19937 reference (42u);
    auto unit = [&reference] { return vantelo::unitFloat (static_cast<uint32_t> (reference())) - 0.5f; };

    vantelo::TriangularDither dither;
    const std::vector<float> in (3000, 0.25f);
    std::vector<float> out (in.size());
    size_t at = 0;
    for (const int n : { 1, 511, 512, 513, 1000, 463 })
    {
        dither.add (in.data() + at, out.data() + at, n, 1.0f / 32768.0f);
        at += static_cast<size_t> (n);
    }
    ASSERT_EQ (at, in.size());
    for (size_t i = 0; i < in.size(); ++i)
    {
        const float d1 = unit();
        const float d2 = unit();
        ASSERT_EQ (out[i], 0.25f + (1.0f / 32768.0f) * (d1 + d2)) << i;
    }
}

TEST (StagedAudioFile, AbandonedWritesStopRemoveTheirTemporaryFileAndKeepTheDestination)
{
    const auto dir = fixtures::freshFolder ("staged_abandon");
    ScopedEngine engine;
    // Several blocks of either writer, so that each is still writing when it is abandoned.
    const std::string tone = loadTone (engine, dir, 48000, 2, 48000 * 8);
    const std::string keep = dir + "/keep.wav";
    fixtures::writeWav16 (keep, 8000, 1, std::vector<float> (100, 0.25f));
    const auto keepBytes = fixtures::readBytes (keep);

    struct Seen
    {
        int abandoned = -1;
        std::vector<std::string> entries;
        std::string dir;
    };
    // The first progress report comes after the first block reached the staged file.
    const auto abandonOnce = [] (float, const char*, void* data) {
        auto& seen = *static_cast<Seen*> (data);
        if (seen.abandoned < 0)
        {
            seen.abandoned = vantelo_abandon_file_writes();
            seen.entries = folderEntries (seen.dir);
        }
    };
    const auto before = folderEntries (dir);
    for (const bool save : { true, false })
    {
        SCOPED_TRACE (save ? "save" : "conversion");
        Seen seen { -1, {}, dir };
        const int rc = save ? vantelo_save_audio_with_progress (engine, keep.c_str(), abandonOnce, &seen)
                            : vantelo_convert_file (tone.c_str(), keep.c_str(), convert_test::Flac, 16, abandonOnce, &seen);
        EXPECT_LT (rc, 0);
        EXPECT_EQ (seen.abandoned, 1);
        EXPECT_EQ (seen.entries, before); // the temporary file went at once
        EXPECT_EQ (fixtures::readBytes (keep), keepBytes);
        EXPECT_EQ (folderEntries (dir), before);
    }
    // Nothing under way: nothing to end, and later writes are not affected.
    EXPECT_EQ (vantelo_abandon_file_writes(), 0);
    EXPECT_EQ (vantelo_save_audio (engine, keep.c_str()), 0);
}

TEST (StagedAudioFile, ATemporaryFileRemovedOnceMadeIsNeverMadeAgainByItsName)
{
    // A process that ends at once removes every temporary file it made, then exits: a write
    // that reached its file again by name would make a new one there that nobody removes.
    const auto dir = fixtures::freshFolder ("staged_removed");
    ScopedEngine engine;
    const std::string tone = loadTone (engine, dir, 48000, 2, 48000);
    const std::string keep = dir + "/keep.wav";
    fixtures::writeWav16 (keep, 8000, 1, std::vector<float> (100, 0.25f));
    const auto keepBytes = fixtures::readBytes (keep);
    const auto before = folderEntries (dir);

    struct Removed
    {
        std::string destination;
        std::vector<std::string> removed;
    } seen { keep, {} };
    vantelo_set_staging_hook (
        [] (const char* path, int begin, void* data) {
            auto& s = *static_cast<Removed*> (data);
            if (begin == 2 && s.destination != path && ::unlink (path) == 0)
                s.removed.push_back (path);
        },
        &seen);
    for (const bool save : { true, false })
    {
        SCOPED_TRACE (save ? "save" : "conversion");
        seen.removed.clear();
        const int rc = save ? vantelo_save_audio (engine, keep.c_str())
                            : vantelo_convert_file (tone.c_str(), keep.c_str(), convert_test::Flac, 16, nullptr, nullptr);
        EXPECT_LT (rc, 0);
        EXPECT_EQ (seen.removed.size(), 1u);
        EXPECT_EQ (fixtures::readBytes (keep), keepBytes);
        EXPECT_EQ (folderEntries (dir), before);
    }
    vantelo_set_staging_hook (nullptr, nullptr);
    EXPECT_EQ (vantelo_save_audio (engine, keep.c_str()), 0);
}
