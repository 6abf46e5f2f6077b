// Saving the output as a dithered 24-bit WAV: the file's format and content, byte-exact
// repeats, the input fallback, and that a failed save never harms an existing file.

#include "engine/object/convert_test_support.h"
#include "engine/support/engine_test_util.h"
#include "support/other_user.h"
#include "support/scoped_settings.h"
#include "support/sound_files.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

using convert_test::folderEntries;

namespace
{
std::unique_ptr<juce::AudioFormatReader> openWav (const std::string& path)
{
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileInputStream> (juce::File (path));
    if (stream->failedToOpen())
        return nullptr;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.get(), true));
    if (reader != nullptr)
        stream.release();
    return reader;
}

struct SaveProgress
{
    std::vector<float> fractions;
    static void callback (float f, const char* stage, void* user)
    {
        EXPECT_STREQ (stage, "Saving...");
        static_cast<SaveProgress*> (user)->fractions.push_back (f);
    }
};
} // namespace

TEST (SaveAudio, WritesTheOutputAsDithered24BitWavInOneSecondBlocks)
{
    const auto dir = fixtures::freshFolder ("save_output");
    ScopedEngine engine;
    loadTone (engine, dir, 8000, 1, 4 * 8000);
    ASSERT_EQ (generateChain (engine, {}, 3.0f / 60.0f), 0); // 4 s cut to 3 s
    ASSERT_EQ (vantelo_get_output_num_samples (engine), 24000);

    const std::string a = dir + "/a.wav", b = dir + "/b.wav";
    SaveProgress progress;
    ASSERT_EQ (vantelo_save_audio_with_progress (engine, a.c_str(), &SaveProgress::callback, &progress), 0);
    ASSERT_EQ (progress.fractions.size(), 3u); // 8192, 8192, 7616 samples
    EXPECT_NEAR (progress.fractions[0], 0.341f, 1e-3f);
    EXPECT_NEAR (progress.fractions[1], 0.683f, 1e-3f);
    EXPECT_EQ (progress.fractions[2], 1.0f);

    auto reader = openWav (a);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->numChannels, 1u);
    EXPECT_EQ (reader->sampleRate, 8000.0);
    ASSERT_EQ (reader->lengthInSamples, 24000);
    juce::AudioBuffer<float> back (1, 24000);
    reader->read (&back, 0, 24000, 0, true, false);
    const float* out = vantelo_get_output_channel_data (engine, 0);
    float worst = 0.0f;
    for (int i = 0; i < 24000; ++i)
        worst = std::max (worst, std::abs (back.getSample (0, i) - out[i]));
    EXPECT_LT (worst, 3.0f / 8388608.0f); // dither of at most one step plus rounding

    ASSERT_EQ (vantelo_save_audio (engine, b.c_str()), 0);
    EXPECT_EQ (fixtures::readBytes (a), fixtures::readBytes (b));
    EXPECT_EQ (folderEntries (dir), (std::vector<std::string> { "a.wav", "b.wav", "tone.wav" })); // no leftovers
}

TEST (SaveAudio, WithoutOutputTheInputIsWrittenAndDitherIsNeverSilent)
{
    const auto dir = fixtures::freshFolder ("save_input");
    ScopedEngine engine;
    const std::string silent = dir + "/silent.wav";
    fixtures::writeWav16 (silent, 8000, 2, std::vector<float> (2 * 8000, 0.0f));
    ASSERT_EQ (vantelo_load_audio (engine, silent.c_str()), 0);
    const std::string path = dir + "/input.wav";
    ASSERT_EQ (vantelo_save_audio (engine, path.c_str()), 0);
    auto reader = openWav (path);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->lengthInSamples, 8000);
    juce::AudioBuffer<float> back (2, 8000);
    reader->read (&back, 0, 8000, 0, true, true);
    EXPECT_GT (back.getMagnitude (0, 8000), 0.0f);
    EXPECT_LE (back.getMagnitude (0, 8000), 1.0f / 8388608.0f);
}

TEST (SaveAudio, ClearingTheOutputReportsItsSizeAndTheNextSaveWritesTheInput)
{
    const auto dir = fixtures::freshFolder ("save_after_clear");
    ScopedEngine engine;
    loadTone (engine, dir, 8000, 1, 8000);
    // Straight to a 36-second output (1 s of tone, then silence): 1,152,000 bytes.
    const int result = [&] {
        const ScopedEnv straight ("VANTELO_BYPASS_CORRECTION", "1");
        return generateChain (engine, {}, 0.6f);
    }();
    ASSERT_EQ (result, 0);
    ASSERT_EQ (vantelo_get_output_num_samples (engine), 288000);
    EXPECT_EQ (vantelo_get_output_channel_data (engine, 1), nullptr); // a mono output has no channel 1

    // The output's peaks span the output, not the 1-second input.
    float peaks[80];
    ASSERT_EQ (vantelo_get_output_waveform_peaks (engine, peaks, 80), 80);
    EXPECT_GT (peaks[0], 0.1f);
    EXPECT_EQ (peaks[79], 0.0f);

    testing::internal::CaptureStderr();
    vantelo_clear_output_buffer (engine);
    vantelo_clear_output_buffer (engine);
    EXPECT_EQ (testing::internal::GetCapturedStderr(),
               "[Vantelo] clearOutputBuffer: munmap freed ~1 MB\n"
               "[Vantelo] clearOutputBuffer: munmap freed ~0 MB\n");
    EXPECT_EQ (vantelo_get_output_waveform_peaks (engine, peaks, 80), 0);

    const std::string path = dir + "/input.wav";
    ASSERT_EQ (vantelo_save_audio (engine, path.c_str()), 0);
    auto reader = openWav (path);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->lengthInSamples, 8000);
}

TEST (SaveAudio, AFailedSaveLeavesTheExistingFileAsItWas)
{
    const auto dir = fixtures::freshFolder ("save_fail");
    ScopedEngine engine;
    loadTone (engine, dir, 8000, 1, 10 * 8000);
    ASSERT_EQ (generateChain (engine, {}, 10.0f / 60.0f), 0);

    const std::string path = dir + "/keep.wav";
    fixtures::writeWav16 (path, 8000, 1, std::vector<float> (100, 0.25f));
    const auto before = fixtures::readBytes (path);

    const std::string whole = dir + "/whole.wav";
    ASSERT_EQ (vantelo_save_audio (engine, whole.c_str()), 0);
    const auto fullSize = static_cast<rlim_t> (std::filesystem::file_size (whole));
    std::filesystem::remove (whole);

    // A file-size limit makes the disk "full" halfway through the file, and once so close
    // to its end that only the writer's closing flush and header update fail, which JUCE
    // never reports.
    for (const rlim_t size : { fullSize / 2, fullSize - 100 })
    {
        SCOPED_TRACE ("limit " + std::to_string (size) + " of " + std::to_string (fullSize));
        const pid_t child = fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            std::signal (SIGXFSZ, SIG_IGN);
            rlimit limit { size, size };
            setrlimit (RLIMIT_FSIZE, &limit);
            _exit (-vantelo_save_audio (engine, path.c_str()));
        }
        int status = 0;
        ASSERT_EQ (waitpid (child, &status, 0), child);
        ASSERT_TRUE (WIFEXITED (status));
        EXPECT_EQ (WEXITSTATUS (status), 3);
        EXPECT_EQ (fixtures::readBytes (path), before);
        EXPECT_EQ (folderEntries (dir), (std::vector<std::string> { "keep.wav", "tone.wav" }));
    }

    // A folder that does not exist: the failure comes back as a failed block.
    EXPECT_EQ (vantelo_save_audio (engine, (dir + "/missing/out.wav").c_str()), -3);
}

// A tool that links the engine gets the program's rules for a destination: a link at the
// name, or a chain of them, leads the save or conversion to its file and stays a link; a
// file that would not be wholly replaced (it has a second name) and a link that leads
// nowhere are refused, the cause told through vantelo_last_failure. As the superuser,
// another user's link in a sticky folder everyone may write to is refused wherever it
// stands: the name, a folder of the path, the second hop of a chain.
TEST (SaveAudio, ASaveOrConversionFollowsLinksButRefusesWhatTheProgramRefuses)
{
    namespace fs = std::filesystem;
    const auto dir = fixtures::freshFolder ("save_links");
    ScopedEngine engine;
    loadTone (engine, dir, 8000, 1, 8000);
    const std::string source = convert_test::floatSource (dir, "source.wav", 8000, 1, 8000);
    const std::vector<unsigned char> own { 'm', 'i', 'n', 'e' };
    const auto write = [] (const fs::path& p, const std::vector<unsigned char>& bytes) {
        std::ofstream (p, std::ios::binary).write (reinterpret_cast<const char*> (bytes.data()), std::streamsize (bytes.size()));
    };
    // Each way a tool writes a file: a save, and a conversion to every format.
    std::vector<std::pair<std::string, std::function<int (const std::string&)>>> ways {
        { "save", [&] (const std::string& to) { return vantelo_save_audio (engine, to.c_str()); } }
    };
    for (int format = 0; format < 4; ++format)
        ways.push_back ({ std::string ("convert to ") + convert_test::extension (format), [&source, format] (const std::string& to) {
                             return vantelo_convert_file (source.c_str(), to.c_str(), format, 24, nullptr, nullptr);
                         } });

    const fs::path mine = fs::path (dir) / "mine", shared = fs::path (dir) / "shared";
    struct Case
    {
        const char* what;
        fs::path chosen, reaches; // the destination given, the user's file it reaches
        int rc;
        std::string cause;
        bool asSuperuser; // the case needs another user's link
    };
    const std::string neighbours = ", another user's link in a shared folder";
    // clang-format off
    const Case cases[] = {
        { "a link",                      mine / "link",        mine / "file",      0,  "", false },
        { "a chain of links",            mine / "chain",       mine / "file",      0,  "", false },
        { "a second name",               mine / "twice",       mine / "file",      -8, "it has another name (a hard link), which would keep the old audio", false },
        { "a link that leads nowhere",   mine / "nowhere",     mine / "gone",      -8, "it is a link to a file that does not exist", false },
        { "a neighbour's link",          shared / "l",         mine / "file",      -8, "it is another user's link in a shared folder", true },
        { "a neighbour's folder link",   shared / "dl" / "file", mine / "file",    -8, "it leads through '" + (shared / "dl").string() + "'" + neighbours, true },
        { "a neighbour's second hop",    mine / "hop",         mine / "file",      -8, "it leads through '" + (shared / "l").string() + "'" + neighbours, true },
    };
    // clang-format on
    for (const auto& [way, writeTo] : ways)
        for (const auto& c : cases)
        {
            const std::string label = way + " onto " + c.what;
            if (c.asSuperuser && ::geteuid() != 0)
                continue;
            fs::remove_all (mine);
            fs::remove_all (shared);
            fs::create_directories (mine);
            fs::create_directories (shared);
            ASSERT_EQ (::chmod (shared.c_str(), 01777), 0);
            write (mine / "file", own);
            fs::create_symlink (mine / "file", mine / "link");
            fs::create_symlink ("link", mine / "chain");
            fs::create_symlink (mine / "gone", mine / "nowhere");
            if (std::string (c.what) == "a second name")
                fs::create_hard_link (mine / "file", mine / "twice");
            if (c.asSuperuser)
            {
                fs::create_symlink (mine / "file", shared / "l");
                fs::create_symlink (mine, shared / "dl");
                fs::create_symlink (shared / "l", mine / "hop");
                for (const auto& link : { shared / "l", shared / "dl" })
                    ASSERT_EQ (::lchown (link.c_str(), 65534, 65534), 0);
            }
            const auto before = folderEntries (mine.string());

            const int rc = writeTo (c.chosen.string());
            EXPECT_EQ (rc, c.rc) << label;
            EXPECT_EQ (folderEntries (mine.string()), before) << label; // the link is kept, nothing left beside
            if (c.rc == 0)
            {
                EXPECT_TRUE (fs::is_symlink (c.chosen)) << label;
                EXPECT_NE (fixtures::readBytes (c.reaches.string()), own) << label;
                continue;
            }
            EXPECT_EQ (std::string (vantelo_last_failure()), c.cause) << label;
            if (fs::exists (c.reaches))
                EXPECT_EQ (fixtures::readBytes (c.reaches.string()), own) << label;
            else
                EXPECT_FALSE (fs::exists (fs::symlink_status (c.reaches))) << label;
        }

    // A loop of links leads to no file: the write fails as the kernel's walk would, and the
    // links stay links.
    fs::create_symlink ("loop2", mine / "loop");
    fs::create_symlink ("loop", mine / "loop2");
    for (const auto& [way, writeTo] : ways)
    {
        EXPECT_NE (writeTo ((mine / "loop").string()), 0) << way;
        EXPECT_EQ (vantelo_last_file_error(), ELOOP) << way;
        EXPECT_TRUE (fs::is_symlink (mine / "loop")) << way;
        EXPECT_TRUE (fs::is_symlink (mine / "loop2")) << way;
    }
}

// What the program's export names before it makes anything, the engine's save and
// conversion name alike, with the refusal's code and the cause in vantelo_last_failure(),
// and nothing is left beside the destination: a file or folder the file system marks
// immutable or append-only (a staged file there could be neither renamed nor removed), a
// file of the user's whose permissions withhold reading (000, 200), a folder on the way the
// user cannot search (named).
TEST (SaveAudio, ASaveOrConversionNamesWhatTheFileSystemOrPermissionsRefuseBeforeMakingAnything)
{
    namespace fs = std::filesystem;
    if (::geteuid() != 0)
        GTEST_SKIP() << "the marks need the superuser, and the permissions another user than the caller";
    const auto dir = fixtures::freshFolder ("save_refusals");
    ScopedEngine engine;
    loadTone (engine, dir, 8000, 1, 8000);
    const std::string source = convert_test::floatSource (dir, "source.wav", 8000, 1, 8000);
    ::chmod (source.c_str(), 0644);
    std::vector<std::pair<std::string, std::function<int (const std::string&)>>> ways {
        { "save", [&] (const std::string& to) { return vantelo_save_audio (engine, to.c_str()); } },
        { "save with progress",
          [&] (const std::string& to) { return vantelo_save_audio_with_progress (engine, to.c_str(), nullptr, nullptr); } }
    };
    for (int format = 0; format < 4; ++format)
        ways.push_back ({ std::string ("convert to ") + convert_test::extension (format), [&source, format] (const std::string& to) {
                             return vantelo_convert_file (source.c_str(), to.c_str(), format, 24, nullptr, nullptr);
                         } });
    // One answer per way, as "rc cause", with what the folder then holds.
    const auto answers = [&ways] (const fs::path& to, const fs::path& folder) {
        std::string all;
        for (const auto& [way, writeTo] : ways)
        {
            const auto before = folderEntries (folder.string());
            const int rc = writeTo (to.string());
            all += way + ": " + std::to_string (rc) + " " + vantelo_last_failure()
                + (folderEntries (folder.string()) == before ? "" : " (the folder changed)") + "\n";
        }
        return all;
    };
    const auto every = [&ways] (const std::string& answer) {
        std::string all;
        for (const auto& way : ways)
            all += way.first + ": " + answer + "\n";
        return all;
    };

    const fs::path sub = fs::path (dir) / "sub", file = sub / "marked.wav";
    fs::create_directories (sub);
    std::ofstream (file) << "the user's own audio";
    if (! soundfiles::run ({ "chattr", "+i", file.string() }))
        GTEST_SKIP() << "the file system keeps no immutable mark (ext4, XFS, Btrfs do)";
    soundfiles::run ({ "chattr", "-i", file.string() });
    const struct
    {
        const char* flag;
        fs::path marked, to;
        std::string cause;
    } marks[] = {
        { "+i", file, file, "it is marked immutable, so no program may replace or change it" },
        { "+a", file, file, "it is marked append-only, so no program may replace it" },
        { "+i", sub, sub / "new.wav", "the folder is marked immutable, so no file in it may be made, replaced or removed" },
        { "+a", sub, sub / "new.wav", "the folder is marked append-only, so no file in it may be renamed, replaced or removed" },
        { "+a", sub, file, "the folder is marked append-only, so no file in it may be renamed, replaced or removed" },
    };
    for (const auto& m : marks)
    {
        ASSERT_TRUE (soundfiles::run ({ "chattr", m.flag, m.marked.string() })) << m.flag << " " << m.marked;
        EXPECT_EQ (answers (m.to, sub), every ("-8 " + m.cause)) << m.flag << " " << m.marked;
        soundfiles::run ({ "chattr", std::string ("-") + (m.flag + 1), m.marked.string() });
    }

    // As another user: a file of that user's that withholds reading, a folder that cannot be searched.
    const fs::path theirs = fs::path (dir) / "theirs";
    fs::create_directories (theirs / "shut");
    std::ofstream (theirs / "closed.wav") << "the user's own audio";
    std::ofstream (theirs / "writeonly.wav") << "the user's own audio";
    other_user::handOver (theirs);
    fs::permissions (dir, fs::perms::others_exec, fs::perm_options::add);
    ::chmod ((theirs / "closed.wav").c_str(), 0000);
    ::chmod ((theirs / "writeonly.wav").c_str(), 0200);
    ::chmod ((theirs / "shut").c_str(), 0600);
    // ".." after that folder asks the folder to be searched too, as the kernel does: the same
    // answer, and a load or a conversion from there is refused alike.
    std::ofstream (theirs / "in.wav") << "the user's own audio";
    ::chmod ((theirs / "in.wav").c_str(), 0644);
    const std::string seen = other_user::seenByAnotherUser ([&] {
        const std::string through = (theirs / "shut" / ".." / "in.wav").string();
        const int load = vantelo_load_audio (engine, through.c_str());
        std::string loaded = std::to_string (load) + " " + vantelo_last_failure() + "\n";
        const int convert = vantelo_convert_file (through.c_str(), (theirs / "x.wav").c_str(), 0, 24, nullptr, nullptr);
        loaded += std::to_string (convert) + "\n";
        return answers (theirs / "closed.wav", theirs) + answers (theirs / "writeonly.wav", theirs)
            + answers (theirs / "shut" / "x.wav", theirs) + answers (theirs / "shut" / ".." / "x.wav", theirs) + loaded;
    });
    const std::string unsearchable = "the folder '" + (theirs / "shut").string() + "' cannot be searched (Permission denied)";
    EXPECT_EQ (seen,
               every ("-8 its permissions (000) do not let you read it, so what it carries beyond its bytes cannot be kept")
                   + every ("-8 its permissions (200) do not let you read it, so what it carries beyond its bytes cannot be kept")
                   + every ("-8 " + unsearchable) + every ("-8 " + unsearchable) + std::to_string (VANTELO_LOAD_NO_FILE) + " "
                   + unsearchable + "\n" + std::to_string (VANTELO_CONVERT_UNREADABLE) + "\n");
    ::chmod ((theirs / "shut").c_str(), 0700);
}

// A neighbour's own folder on the destination's path (in a sticky folder everyone may
// write to) is judged fit, and then, before the write ends, moved away and a link of the
// neighbour's put in its place that leads to a folder of the user's. The write acts on the
// folder it judged: the finished file is in the moved folder, and the user's folder is as
// it was, at every moment between the judgement and the rename (the staged file about to
// be made, just made, written to, written whole), on every road a tool writes by. The same
// path asked for again is then refused for the link.
TEST (SaveAudio, ASaveOrConversionWritesIntoTheFolderItJudgedWhateverIsPutInItsPlaceMeanwhile)
{
    namespace fs = std::filesystem;
    const auto dir = fixtures::freshFolder ("save_swapped");
    ScopedEngine engine;
    loadTone (engine, dir, 8000, 1, 8000);
    const std::string source = convert_test::floatSource (dir, "source.wav", 8000, 1, 8000);
    const fs::path shared = fs::path (dir) / "shared", nb = shared / "nb", judged = shared / "nb-moved",
                   users = fs::path (dir) / "users";
    const std::vector<unsigned char> own { 'm', 'i', 'n', 'e' };

    struct Swap
    {
        fs::path nb, judged, users;
        int moment = 0; // which moment swaps: 1 and 2 the staging hook's steps, 3 the first progress, 4 the last
        bool done = false;
        void at (int now)
        {
            if (now != moment || done)
                return;
            done = true;
            fs::rename (nb, judged);
            fs::create_symlink (users, nb);
            if (::geteuid() == 0)
                ::lchown (nb.c_str(), other_user::nobody, other_user::nogroup);
        }
    } swap { nb, judged, users };
    const auto hook = [] (const char*, int step, void* user) {
        if (step == 1 || step == 2)
            static_cast<Swap*> (user)->at (step);
    };
    const EngineProgressCallback progress = [] (float fraction, const char*, void* user) {
        auto* s = static_cast<Swap*> (user);
        s->at (3);
        if (fraction >= 1.0f)
            s->at (4);
    };
    std::vector<std::pair<std::string, std::function<int (const std::string&)>>> ways {
        { "save", [&] (const std::string& to) { return vantelo_save_audio_with_progress (engine, to.c_str(), progress, &swap); } }
    };
    for (int format = 0; format < 4; ++format)
        ways.push_back ({ std::string ("convert to ") + convert_test::extension (format), [&, format] (const std::string& to) {
                             return vantelo_convert_file (source.c_str(), to.c_str(), format, 24, progress, &swap);
                         } });

    vantelo_set_staging_hook (hook, &swap);
    struct HookReset
    {
        ~HookReset() { vantelo_set_staging_hook (nullptr, nullptr); }
    } hookReset;
    for (const auto& [way, writeTo] : ways)
        for (const int moment : { 1, 2, 3, 4 })
        {
            const std::string label = way + ", swapped at moment " + std::to_string (moment);
            fs::remove_all (shared);
            fs::remove_all (users);
            fs::create_directories (nb);
            fs::create_directories (users);
            ASSERT_EQ (::chmod (shared.c_str(), 01777), 0);
            ASSERT_EQ (::chmod (nb.c_str(), 0777), 0);
            if (::geteuid() == 0)
            {
                ASSERT_EQ (::chown (nb.c_str(), other_user::nobody, other_user::nogroup), 0);
            }
            std::ofstream (users / "out", std::ios::binary).write (reinterpret_cast<const char*> (own.data()), 4);
            swap.moment = moment;
            swap.done = false;

            EXPECT_EQ (writeTo ((nb / "out").string()), 0) << label << ": " << vantelo_last_failure();
            EXPECT_TRUE (swap.done) << label;
            EXPECT_EQ (folderEntries (users.string()), std::vector<std::string> { "out" }) << label;
            EXPECT_EQ (fixtures::readBytes ((users / "out").string()), own) << label;
            EXPECT_EQ (folderEntries (judged.string()), std::vector<std::string> { "out" }) << label;
            EXPECT_GT (fs::file_size (judged / "out"), 44u) << label;
        }

    if (::geteuid() == 0)
        for (const auto& [way, writeTo] : ways)
        {
            EXPECT_EQ (writeTo ((nb / "out").string()), -8) << way;
            EXPECT_EQ (std::string (vantelo_last_failure()),
                       "it leads through '" + nb.string() + "', another user's link in a shared folder")
                << way;
            EXPECT_EQ (fixtures::readBytes ((users / "out").string()), own) << way;
        }
}

// A working folder whose name is longer than one call of the kernel takes (PATH_MAX) is
// walked all the same: a relative name there is loaded, saved to and converted into, as
// the kernel itself reads and writes there.
TEST (SaveAudio, ALongWorkingFolderIsWalkedNotRefused)
{
    namespace fs = std::filesystem;
    const auto dir = fixtures::freshFolder ("save_long_folder");
    fixtures::writeWav16 (dir + "/tone.wav", 8000, 1, toneSamples (8000, 1, 8000, 0.5f));
    const int back = ::open (".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE (back, 0);
    ASSERT_EQ (::chdir (dir.c_str()), 0);
    const std::string part (200, 'd');
    size_t length = dir.size();
    for (; length <= 4253; length += part.size() + 1)
        ASSERT_TRUE (::mkdir (part.c_str(), 0700) == 0 && ::chdir (part.c_str()) == 0);
    ASSERT_TRUE (fs::copy_file (fs::path (dir) / "tone.wav", "in.wav"));
    EXPECT_GT (length, size_t (PATH_MAX));

    ScopedEngine engine;
    const int load = vantelo_load_audio (engine, "in.wav");
    const std::string loadFailure = vantelo_last_failure();
    const int save = vantelo_save_audio (engine, "saved.wav");
    const int convert = vantelo_convert_file ("in.wav", "converted.flac", 1, 24, nullptr, nullptr);
    const auto here = folderEntries (".");
    ASSERT_EQ (::fchdir (back), 0);
    ::close (back);

    EXPECT_EQ (load, 0) << loadFailure;
    EXPECT_EQ (save, 0);
    EXPECT_EQ (convert, 0);
    EXPECT_EQ (here, (std::vector<std::string> { "converted.flac", "in.wav", "saved.wav" }));
    std::error_code ignored;
    fs::remove_all (fs::path (dir) / part, ignored);
}
