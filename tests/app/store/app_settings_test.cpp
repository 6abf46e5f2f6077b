/*
 * Runs the settings class against real files in a scratch configuration folder: what it reads,
 * what it refuses, and what survives a rewrite. A test creates its ScratchConfig first, because an
 * AppSettings built without a path then finds its folder there. Setters write the whole JSON file
 * when a value changes, save writes it at once, and saveInBackground queues the write for a writer
 * thread. Results are checked in the file itself, through a second object that loads it, or in
 * captured standard error. Where ownership or permissions matter, the work is done as another
 * user, since the superuser is not held back by file modes.
 */
#include "store/app_settings.h"
#include "store/preset_manager.h"
#include "support/config_scratch.h"
#include "support/other_user.h"
#include "support/sound_files.h"
#include "support/tool_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Pairs the loaded settings with what load printed, so that a test can check the values and the
// message together.
struct Loaded
{
    AppSettings settings;
    std::string stderrText;
};

// Puts the text in place as the settings file before loading it. The capture begins after the
// object is built, so stderrText holds the output of load alone and nothing from the constructor.
Loaded loadFrom (const ScratchConfig& scratch, const std::string& text)
{
    ScratchConfig::write (scratch.configDir() / "app-settings.json", text);
    Loaded l;
    testing::internal::CaptureStderr();
    l.settings.load();
    l.stderrText = testing::internal::GetCapturedStderr();
    return l;
}
} // namespace

TEST (AppSettings, ConfigurationFolderRule)
{
    ScratchConfig scratch ("settings");
    EXPECT_EQ (AppSettings().appDataDirectory(), scratch.configDir());
    // A relative or empty XDG_CONFIG_HOME does not count, and the folder becomes .config/vantelo
    // under the home. Accepting "cfg" would make the settings depend on the directory the program
    // was started from.
    for (const char* ignored : { "cfg", "" })
    {
        setenv ("XDG_CONFIG_HOME", ignored, 1);
        const auto dir = AppSettings().appDataDirectory();
        EXPECT_EQ (dir.filename(), "vantelo");
        EXPECT_EQ (dir.parent_path().filename(), ".config");
        // In the home the results' folder is in ($HOME), whatever the user database says.
        EXPECT_EQ (dir.parent_path().parent_path(), scratch.root / "home");
    }
}

TEST (AppSettings, NoFileGivesDefaultsAndCreatesNothing)
{
    ScratchConfig scratch ("settings");
    AppSettings s;
    s.load();
    EXPECT_EQ (s.exportFormat, vantelo::ExportFormat::wav);
    EXPECT_EQ (s.exportBitDepth, vantelo::ExportBitDepth::bits24);
    EXPECT_TRUE (s.lastExportDir.empty() && s.lastInputDir.empty() && s.dismissedUpdateVersion.empty());
    EXPECT_FALSE (s.hasWindowGeometry);
    // By the end of a load the folder exists, but the file appears only once a setting is changed.
    EXPECT_TRUE (fs::is_directory (scratch.configDir()));
    EXPECT_FALSE (fs::exists (s.settingsPath));
}

TEST (AppSettings, ReadRules)
{
    ScratchConfig scratch ("settings");
    // One file text with the values expected from it. The geometry flag is true when the window
    // fields are accepted as a set, and message is true when load has to report the file as a
    // whole.
    struct Case
    {
        const char* text;
        vantelo::ExportFormat format;
        vantelo::ExportBitDepth depth;
        bool geometry;
        bool message;
    };
    // A bad value falls back to its default without a message: "FLAC" in capitals, 16.0 because it
    // is no integer, 32 because it is no accepted depth. A window may start at -50, but a width of
    // 0 discards the geometry. So does 4294967297, which is 2^32 + 1 and would turn into a width
    // of 1 if cut to 32 bits. Only a text that is not one whole JSON object gives a message: an
    // array, trailing characters, or an empty file.
    const Case cases[] = {
        { R"({"exportFormat":"flac","exportBitDepth":16})", vantelo::ExportFormat::flac, vantelo::ExportBitDepth::bits16, false, false },
        { R"({"exportFormat":"FLAC"})", vantelo::ExportFormat::wav, vantelo::ExportBitDepth::bits24, false, false },
        { R"({"exportFormat":1,"exportBitDepth":32})", vantelo::ExportFormat::wav, vantelo::ExportBitDepth::bits24, false, false },
        { R"({"exportBitDepth":16.0})", vantelo::ExportFormat::wav, vantelo::ExportBitDepth::bits24, false, false },
        { R"({"exportBitDepth":"16"})", vantelo::ExportFormat::wav, vantelo::ExportBitDepth::bits24, false, false },
        { R"({"windowX":1,"windowY":2,"windowWidth":0,"windowHeight":5})",
          vantelo::ExportFormat::wav,
          vantelo::ExportBitDepth::bits24,
          false,
          false },
        { R"({"windowX":-50,"windowY":2,"windowWidth":800,"windowHeight":600})",
          vantelo::ExportFormat::wav,
          vantelo::ExportBitDepth::bits24,
          true,
          false },
        { R"({"windowX":1,"windowY":2,"windowWidth":4294967297,"windowHeight":600})",
          vantelo::ExportFormat::wav,
          vantelo::ExportBitDepth::bits24,
          false,
          false },
        { R"(["exportFormat","ogg"])", vantelo::ExportFormat::wav, vantelo::ExportBitDepth::bits24, false, true },
        { R"({"exportFormat":"ogg"} x)", vantelo::ExportFormat::wav, vantelo::ExportBitDepth::bits24, false, true },
        { "", vantelo::ExportFormat::wav, vantelo::ExportBitDepth::bits24, false, true },
    };
    for (const auto& c : cases)
    {
        const auto l = loadFrom (scratch, c.text);
        EXPECT_EQ (l.settings.exportFormat, c.format) << c.text;
        EXPECT_EQ (l.settings.exportBitDepth, c.depth) << c.text;
        EXPECT_EQ (l.settings.hasWindowGeometry, c.geometry) << c.text;
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix. Comparing with c.message also fails a row that prints when it should stay
        // quiet.
        EXPECT_EQ (l.stderrText.rfind ("[Vantelo] Failed to load app settings: ", 0) == 0, c.message) << c.text;
    }
}

TEST (AppSettings, ADamagedFileIsKeptAsideBeforeANewOneIsWritten)
{
    ScratchConfig scratch ("settings-damaged");
    const auto file = scratch.configDir() / "app-settings.json";
    // The first text breaks off inside the object; the second is a complete object with characters
    // after it. Both count as damaged, although the second starts with usable JSON.
    for (const std::string damaged : { R"({"exportFormat":"ogg", trunc)", R"({"lastExportDir": 5} tail)" })
    {
        auto l = loadFrom (scratch, damaged);
        EXPECT_NE (l.stderrText.find ("; it is kept as app-settings.json.damaged"), std::string::npos) << l.stderrText;
        EXPECT_EQ (std::count (l.stderrText.begin(), l.stderrText.end(), '\n'), 1) << l.stderrText;
        // FLAC differs from the default WAV, so the setter really writes. Without a change it
        // would leave the disk alone and the test would prove nothing about the new file.
        ASSERT_TRUE (l.settings.setExportFormat (vantelo::ExportFormat::flac));
        EXPECT_TRUE (fs::exists (file));
    }
    // The first damaged file is never written over by the second.
    EXPECT_EQ (ScratchConfig::read (fs::path (file.string() + ".damaged")), R"({"exportFormat":"ogg", trunc)");
    // The second round finds the first name taken and has to pick a numbered one.
    EXPECT_EQ (ScratchConfig::read (fs::path (file.string() + ".damaged-2")), R"({"lastExportDir": 5} tail)");
}

TEST (AppSettings, AFileThatIsNoUseIsKeptAsideWithoutBeingRead)
{
    // Nothing here may block the start or fill its memory: a pipe with no writer, a link to
    // an endless device, a folder, a huge sparse file, a big file of valid JSON.
    ScratchConfig scratch ("settings-hostile");
    const auto file = scratch.configDir() / "app-settings.json";
    struct Case
    {
        const char* what;
        std::function<void()> make;
    };
    const std::vector<Case> cases {
        { "a FIFO", [&] { ASSERT_EQ (::mkfifo (file.c_str(), 0600), 0); } },
        { "a link to /dev/zero", [&] { fs::create_symlink ("/dev/zero", file); } },
        { "a folder", [&] { fs::create_directories (file); } },
        { "sparse, 4 GB",
          [&] {
              ScratchConfig::write (file, "{");
              // Growing the file this way leaves a hole, so it reports 4 GiB while taking almost
              // no disk space. A reader that sized its buffer by the file would ask for all of it.
              fs::resize_file (file, 4ull << 30);
          } },
        { "2 MB of JSON", [&] { ScratchConfig::write (file, R"({"lastInputDir":")" + std::string (2u << 20, 'a') + "\"}"); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The folder is removed at the end of each round. Otherwise the earlier ".damaged" entry
        // would still be there and the next case would get a numbered name.
        fs::create_directories (scratch.configDir());
        c.make();
        struct stat before
        {};
        // lstat describes the entry itself. Plain stat would follow the link and report the device
        // instead.
        ASSERT_EQ (::lstat (file.c_str(), &before), 0);
        AppSettings s;
        testing::internal::CaptureStderr();
        s.load();
        const auto err = testing::internal::GetCapturedStderr();
        EXPECT_EQ (std::count (err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE (err.find ("; it is kept as app-settings.json.damaged"), std::string::npos) << err;
        // This matters for the 2 MB case, which is valid JSON: had it been parsed, the folder name
        // would hold 2097152 letters.
        EXPECT_TRUE (s.lastInputDir.empty());
        struct stat aside
        {};
        ASSERT_EQ (::lstat ((file.string() + ".damaged").c_str(), &aside), 0);
        // The same inode shows that the entry was moved and not copied. The check comes before any
        // setter runs, so load alone must have done it.
        EXPECT_EQ (aside.st_ino, before.st_ino);
        // The next change writes a plain file in its place.
        ASSERT_TRUE (s.setExportFormat (vantelo::ExportFormat::ogg));
        // symlink_status does not follow links, so a link still standing at this path would fail
        // the check.
        EXPECT_TRUE (fs::is_regular_file (fs::symlink_status (file)));
        fs::remove_all (scratch.configDir());
    }
}

TEST (AppSettings, SavesTheExactTextAndCarriesTheGeometry)
{
    ScratchConfig scratch ("settings");
    // The loaded file holds only the geometry and a key the program does not know. The save must
    // carry the geometry over, fill in the defaults for the rest and drop the unknown key.
    auto l = loadFrom (scratch, R"({"windowX":-50,"windowY":2,"windowWidth":800,"windowHeight":600,"unknown":true})");
    l.settings.setLastInputDir ("/home/me/Musique \xC3\xA9t\xC3\xA9");
    // The whole text is pinned: sorted keys, two-space indent, no final newline, and accented
    // letters as raw UTF-8 and not as escapes. A change in any of these shows up here.
    EXPECT_EQ (ScratchConfig::read (l.settings.settingsPath),
               "{\n"
               "  \"dismissedUpdateVersion\": \"\",\n"
               "  \"exportBitDepth\": 24,\n"
               "  \"exportFormat\": \"wav\",\n"
               "  \"lastExportDir\": \"\",\n"
               "  \"lastInputDir\": \"/home/me/Musique \xC3\xA9t\xC3\xA9\",\n"
               "  \"version\": 1,\n"
               "  \"windowHeight\": 600,\n"
               "  \"windowWidth\": 800,\n"
               "  \"windowX\": -50,\n"
               "  \"windowY\": 2\n"
               "}");

    AppSettings again;
    again.load();
    EXPECT_EQ (again.lastInputDir, l.settings.lastInputDir);
    EXPECT_EQ (again.windowX, -50);
}

TEST (AppSettings, UnchangedSetterLeavesTheFileAlone)
{
    ScratchConfig scratch ("settings");
    AppSettings s;
    // These three calls pass the values a new object already holds, so none of them may create the
    // file. AIFF below is the first real change.
    s.setExportFormat (vantelo::ExportFormat::wav);
    s.setExportBitDepth (vantelo::ExportBitDepth::bits24);
    s.setLastExportDir ("");
    EXPECT_FALSE (fs::exists (s.settingsPath));
    s.setExportFormat (vantelo::ExportFormat::aiff);
    EXPECT_TRUE (fs::exists (s.settingsPath));
}

TEST (AppSettings, FolderNameThatIsNotUtf8DoesNotStopLaterSaves)
{
    ScratchConfig scratch ("settings");
    AppSettings s;
    // The bytes FF and FE never occur in UTF-8, so JSON text cannot hold this path as it is.
    s.setLastInputDir ("/music/\xFF\xFE");
    s.setExportFormat (vantelo::ExportFormat::ogg);
    EXPECT_EQ (s.lastInputDir, "/music/\xFF\xFE"); // kept byte-exact for this session
    AppSettings again;
    again.load();
    // The format reached the disk although the path could not; the path reads back as empty. One
    // unusable field must not cost the others.
    EXPECT_EQ (again.exportFormat, vantelo::ExportFormat::ogg);
    EXPECT_EQ (again.lastInputDir, "");
}

TEST (AppSettings, UnusableConfigurationFolderIsNotFatal)
{
    ScratchConfig scratch ("settings");
    ScratchConfig::write (scratch.root / "file", "x");
    // The link points to its own name, so resolving it can never end and the system reports an
    // error.
    fs::create_symlink ("loop", scratch.root / "loop");
    // A plain file in the way, a name too long for the file system, a symbolic-link loop.
    for (const fs::path& bad : { scratch.root / "file", scratch.root / std::string (300, 'n'), scratch.root / "loop" })
    {
        setenv ("XDG_CONFIG_HOME", bad.c_str(), 1);
        testing::internal::CaptureStderr();
        // The optional lets the constructor run inside the no-throw check while the object stays
        // usable afterwards. The capture is already on, because the complaint may come as early as
        // construction.
        std::optional<AppSettings> s;
        EXPECT_NO_THROW (s.emplace());
        ASSERT_TRUE (s.has_value());
        s->load();
        s->setExportFormat (vantelo::ExportFormat::flac);
        const auto err = testing::internal::GetCapturedStderr();
        EXPECT_EQ (err.rfind ("[Vantelo] ", 0), 0u) << bad;
        // The choice holds for this run even though it could not be written.
        EXPECT_EQ (s->exportFormat, vantelo::ExportFormat::flac);
    }
}

TEST (AppSettings, RewriteKeepsTheFilesPermissions)
{
    ScratchConfig scratch ("settings");
    AppSettings s;
    s.setExportFormat (vantelo::ExportFormat::flac);
    // A new file usually gets 0644 under a common umask, so 0600 reveals a rewrite that forgets to
    // copy the mode.
    ASSERT_EQ (chmod (s.settingsPath.c_str(), 0600), 0);
    s.setExportFormat (vantelo::ExportFormat::aiff);
    struct stat st
    {};
    ASSERT_EQ (stat (s.settingsPath.c_str(), &st), 0);
    // The mask strips the file type bits and leaves the permissions with the setuid, setgid and
    // sticky bits.
    EXPECT_EQ (st.st_mode & 07777, 0600u);
    // Without proof that the new text arrived, an untouched file would pass the mode check too.
    EXPECT_NE (ScratchConfig::read (s.settingsPath).find ("\"aiff\""), std::string::npos);
}

// What the user gave the settings file beyond its bytes outlives a change of settings:
// its access list (a named user denied, its mask not taken as the group's bits) and the
// user's extended attributes.
TEST (AppSettings, RewriteKeepsTheFilesAccessListAndAttributes)
{
    ScratchConfig scratch ("settings");
    AppSettings s;
    s.setExportFormat (vantelo::ExportFormat::flac);
    const std::string path = s.settingsPath.string();
    ASSERT_EQ (chmod (path.c_str(), 0640), 0);
    // On a file with an access list, the group digit shown by stat is the mask. Here it reads 0660
    // although the group entry is only r--. A rewrite that copied the mode alone would give the
    // group write access and lose the entry for daemon.
    ASSERT_TRUE (soundfiles::run ({ "setfacl", "-m", "u:daemon:---,g::r--,m::rw-", path }));
    ASSERT_TRUE (soundfiles::run ({ "setfattr", "-n", "user.backup", "-v", "weekly", path }));
    const std::string list = tool_output::accessListOf (path), attributes = tool_output::userAttributesOf (path);
    // Confirms that the list really took hold before the comparison below relies on it.
    ASSERT_NE (list.find ("user:daemon:---"), std::string::npos) << list;
    s.setExportFormat (vantelo::ExportFormat::aiff);
    EXPECT_NE (ScratchConfig::read (s.settingsPath).find ("\"aiff\""), std::string::npos);
    EXPECT_EQ (tool_output::accessListOf (path), list);
    EXPECT_EQ (tool_output::userAttributesOf (path), attributes);
}

// A read-only settings file is saved again, and stays read-only, whether or not it carries
// an attribute of the user's; one that its owner may not read, whose attributes cannot be
// read, is refused alike with or without one, and one the file system marks immutable is
// refused, each with its cause.
TEST (AppSettings, AReadOnlySettingsFileIsSavedAlikeWithOrWithoutAnAttribute)
{
    ScratchConfig scratch ("settings");
    AppSettings s;
    s.setExportFormat (vantelo::ExportFormat::flac);
    other_user::handOver (scratch.root);
    const std::string path = s.settingsPath.string();
    // The expected cause is spelled out because the two 000 cases must give the same words, with
    // and without an attribute.
    const std::string unreadable =
        "its permissions (000) do not let you read it, so what it carries beyond its bytes cannot be kept";
    // The lambda returns its findings as text, one line for each case, so a single comparison
    // covers all six and a failure shows the whole picture.
    EXPECT_EQ (other_user::seenByAnotherUser ([&] {
                   std::string told;
                   // Each round first opens the file to 0600, because changing a user attribute
                   // needs write permission. The attribute from the round before is removed, a new
                   // one is set if wanted, and only then is the mode under test applied.
                   for (const bool attribute : { false, true })
                       for (const mode_t mode : { mode_t (0444), mode_t (0400), mode_t (0000) })
                       {
                           ::chmod (path.c_str(), 0600);
                           ::removexattr (path.c_str(), "user.origin");
                           if (attribute)
                               ::setxattr (path.c_str(), "user.origin", "backup", 6, 0);
                           ::chmod (path.c_str(), mode);
                           // This object never loads the file. Setting the field and calling save
                           // forces a write of its state and brings back the cause if it is
                           // refused.
                           AppSettings mine;
                           mine.exportFormat = vantelo::ExportFormat::aiff;
                           std::string why;
                           const bool saved = mine.save (&why);
                           // The mode is taken before the file is opened up again; the other way
                           // round it would read 600 in every round. Reading the attribute needs
                           // that opening, or the 000 case could not tell whether it was kept.
                           struct stat st
                           {};
                           ::stat (path.c_str(), &st);
                           ::chmod (path.c_str(), 0600);
                           char value[8] = {};
                           // getxattr returns the length of the value, 6 for "backup", and -1 when
                           // there is no such attribute.
                           const bool kept = ::getxattr (path.c_str(), "user.origin", value, sizeof value) == 6;
                           char bits[8];
                           std::snprintf (bits, sizeof bits, "%03o", unsigned (mode));
                           char after[8];
                           std::snprintf (after, sizeof after, "%03o", unsigned (st.st_mode & 07777));
                           told += std::string (bits) + (attribute ? " with an attribute" : "") + ": " + (saved ? "saved" : why)
                               + ", " + after + (kept ? ", attribute kept" : "") + "\n";
                       }
                   return told;
               }),
               std::string ("444: saved, 444\n400: saved, 400\n000: ") + unreadable
                   + ", 000\n444 with an attribute: saved, 444, attribute kept\n"
                     "400 with an attribute: saved, 400, attribute kept\n000 with an attribute: "
                   + unreadable + ", 000, attribute kept\n");
    ::chmod (path.c_str(), 0600);
    // Only a privileged process may set this mark, and some file systems do not support it, so the
    // rest is skipped where it cannot be set.
    if (::geteuid() != 0 || ! soundfiles::run ({ "chattr", "+i", path }))
        GTEST_SKIP() << "the immutable mark needs the superuser and a file system that keeps it (ext4, XFS, Btrfs)";
    std::string why;
    EXPECT_FALSE (s.save (&why));
    // The mark is taken off again at once, since an immutable file would also keep the scratch
    // folder from being deleted.
    soundfiles::run ({ "chattr", "-i", path });
    EXPECT_EQ (why, "it is marked immutable, so no program may replace or change it");
}

// A settings file another user left in the user's folder (the program once run as the
// superuser) is taken back at the next change, as before, with no rights for a group it
// could not keep.
TEST (AppSettings, ASettingsFileLeftByAnotherUserIsTakenBack)
{
    // Giving a file to another owner needs the superuser, so an ordinary run skips the test.
    if (::geteuid() != 0)
        GTEST_SKIP() << "the other user's file is made by the superuser";
    ScratchConfig scratch ("settings");
    AppSettings s;
    s.setExportFormat (vantelo::ExportFormat::flac);
    other_user::handOver (scratch.root);
    // One the user may read, and one the user may not, whose attributes go unread: it has none.
    for (const auto& [mode, expected] :
         { std::pair (mode_t (0664), "saved, 604, the user's"), std::pair (mode_t (0600), "saved, 600, the user's") })
    {
        // The first round leaves the file owned by the user, so ownership is handed back to the
        // superuser before each round.
        ASSERT_EQ (::chown (s.settingsPath.c_str(), 0, 0), 0);
        ASSERT_EQ (::chmod (s.settingsPath.c_str(), mode), 0);
        EXPECT_EQ (other_user::seenByAnotherUser ([&] {
                       AppSettings mine;
                       mine.load();
                       // Replacing a file by renaming needs write permission on the folder, not on
                       // the file, which is how a user can take over one that belongs to someone
                       // else.
                       if (! mine.save())
                           return std::string ("not saved");
                       struct stat st
                       {};
                       ::stat (mine.settingsPath.c_str(), &st);
                       char line[64];
                       std::snprintf (line,
                                      sizeof line,
                                      "saved, %03o, %s",
                                      unsigned (st.st_mode & 07777),
                                      st.st_uid == ::geteuid() ? "the user's" : "another user's");
                       return std::string (line);
                   }),
                   expected);
    }
}

TEST (AppSettings, InterruptedWriteKeepsTheOldFile)
{
    ScratchConfig scratch ("settings");
    AppSettings s;
    s.setExportFormat (vantelo::ExportFormat::flac);
    const std::string before = ScratchConfig::read (s.settingsPath);

    // The size limit cannot be raised again by an ordinary process, so it is set in a child and
    // the test run itself stays unlimited.
    const pid_t child = fork();
    if (child == 0)
    {
        // By default this signal kills the process when a write passes the limit. Ignored, the
        // write fails with an error that the save has to handle.
        std::signal (SIGXFSZ, SIG_IGN);
        // Sixteen bytes is less than any settings text, and the 4096-letter folder name below
        // makes the text far longer still.
        rlimit limit { 16, 16 };
        setrlimit (RLIMIT_FSIZE, &limit);
        s.setLastExportDir (std::string (4096, 'x'));
        // Exit code 0 stands for the expected failure. _exit leaves without running destructors or
        // exit handlers, which belong to the parent's copy of the test run.
        _exit (s.save() ? 1 : 0);
    }
    int status = 0;
    waitpid (child, &status, 0);
    // This also catches a child ended by a signal, whose exit code would mean nothing.
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0) << "the write should have failed";
    EXPECT_EQ (ScratchConfig::read (s.settingsPath), before);
    for (const auto& e : fs::directory_iterator (scratch.configDir()))
        EXPECT_EQ (e.path().filename(), "app-settings.json") << "temporary file left behind";
}

TEST (AppSettings, SettingsFileThatIsALinkIsWrittenThrough)
{
    ScratchConfig scratch ("settings");
    AppSettings s;
    const fs::path real = scratch.root / "dotfiles" / "settings.json";
    ScratchConfig::write (real, "{}");
    fs::create_symlink (real, s.settingsPath);
    s.setExportFormat (vantelo::ExportFormat::flac);
    // Renaming a new file over this path would replace the link and leave the user's real file
    // stale, so the save has to work on the target.
    EXPECT_TRUE (fs::is_symlink (s.settingsPath));
    EXPECT_NE (ScratchConfig::read (real).find ("\"flac\""), std::string::npos);
}

TEST (AppSettings, ExportChoicesReportAFailedWriteAndKeepTheValue)
{
    ScratchConfig scratch ("settings");
    AppSettings s;
    // A file where the folder was: no one, not even root, can write beneath it.
    fs::remove_all (scratch.configDir());
    // With a plain file at the folder's path, opening anything beneath it fails with ENOTDIR, the
    // exact cause expected below.
    ScratchConfig::write (scratch.configDir(), "not a folder");

    std::string reason;
    testing::internal::CaptureStderr();
    EXPECT_FALSE (s.setExportFormat (vantelo::ExportFormat::ogg, &reason));
    EXPECT_EQ (s.exportFormat, vantelo::ExportFormat::ogg);
    EXPECT_EQ (reason, std::strerror (ENOTDIR));
    reason.clear();
    EXPECT_FALSE (s.setExportBitDepth (vantelo::ExportBitDepth::bits16, &reason));
    EXPECT_EQ (s.exportBitDepth, vantelo::ExportBitDepth::bits16);
    EXPECT_EQ (reason, std::strerror (ENOTDIR));
    // The value held already needs no write, so nothing fails.
    reason.clear();
    EXPECT_TRUE (s.setExportFormat (vantelo::ExportFormat::ogg, &reason));
    EXPECT_TRUE (reason.empty());
    // The class itself prints nothing for a file it cannot write; its caller decides.
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "");

    fs::remove (scratch.configDir());
    fs::create_directories (scratch.configDir());
    EXPECT_TRUE (s.setExportFormat (vantelo::ExportFormat::aiff, &reason));
    AppSettings reloaded;
    reloaded.load();
    EXPECT_EQ (reloaded.exportFormat, vantelo::ExportFormat::aiff);
    // The depth was never written while the folder was blocked. It arrives with the later AIFF
    // change, because each write stores the whole state and not just the changed field.
    EXPECT_EQ (reloaded.exportBitDepth, vantelo::ExportBitDepth::bits16);
}

TEST (AppSettings, BackgroundSavesLandInOrderAndReportFailures)
{
    ScratchConfig scratch ("settings");
    std::vector<std::pair<bool, std::string>> outcomes; // written on the writer thread, read after a flush
    // The callback keeps a reference to outcomes, so the vector is declared outside the block and
    // outlives the settings object, whose end may still run it. There is no lock, so the vector
    // may be read only once the queue is empty.
    const auto record = [&] (bool written, const std::string& reason) { outcomes.emplace_back (written, reason); };
    {
        AppSettings s;
        for (const auto format : { vantelo::ExportFormat::flac, vantelo::ExportFormat::ogg, vantelo::ExportFormat::aiff })
        {
            // Assigning the field writes nothing by itself; the queued save does. Three different
            // formats make a wrong order visible, as AIFF must be the last.
            s.exportFormat = format;
            s.saveInBackground (record);
        }
        // A plain save after queued ones is the newest text on disk.
        s.exportBitDepth = vantelo::ExportBitDepth::bits16;
        // The direct save must let the queue finish first, or an older queued text could land on
        // top of it. It also stores the depth that was only assigned above.
        s.setLastInputDir ("/music");
        const auto text = ScratchConfig::read (s.settingsPath);
        EXPECT_NE (text.find ("\"exportFormat\": \"aiff\""), std::string::npos) << text;
        EXPECT_NE (text.find ("\"lastInputDir\": \"/music\""), std::string::npos) << text;
        // Three entries mean that each queued save reported back, with none merged into another,
        // and that all had finished by the time the setter returned.
        ASSERT_EQ (outcomes.size(), 3u);
        for (const auto& [written, reason] : outcomes)
            EXPECT_TRUE (written) << reason;

        // The object's end finishes what was queued.
        s.exportFormat = vantelo::ExportFormat::wav;
        // There is no flush here on purpose: reading WAV back below proves that the destructor
        // waited for the write.
        s.saveInBackground (record);
    }
    AppSettings again;
    again.load();
    EXPECT_EQ (again.exportFormat, vantelo::ExportFormat::wav);
    EXPECT_EQ (again.exportBitDepth, vantelo::ExportBitDepth::bits16);

    // A folder that became a file: the write fails, its reason reaches the callback, and
    // the old file is not touched by a half write.
    outcomes.clear();
    fs::remove_all (scratch.configDir());
    ScratchConfig::write (scratch.configDir(), "a file where the folder was");
    again.exportFormat = vantelo::ExportFormat::ogg;
    again.saveInBackground (record);
    // Without this wait the vector could be read while the writer thread is still adding to it.
    again.flushBackgroundWrites();
    ASSERT_EQ (outcomes.size(), 1u);
    EXPECT_FALSE (outcomes[0].first);
    EXPECT_EQ (outcomes[0].second, std::strerror (ENOTDIR));
    EXPECT_EQ (ScratchConfig::read (scratch.configDir()), "a file where the folder was");
}

// A configuration folder that other users may write to, with no sticky bit to keep their
// entries apart, is not the user's alone: a neighbour's settings file there (steering the
// export folder) is not read, a neighbour's link planted as the settings or presets file
// is not written through, and the window's notice and the one line on standard error name
// the folder and why. The settings of the run stay in memory. A sticky folder, and one
// only the user (or the user's own group) may write to, are used as ever.
TEST (AppSettings, AConfigurationFolderOthersMayWriteToIsNeitherReadNorWritten)
{
    ScratchConfig scratch ("settings_open");
    const fs::path folder = scratch.root / "open", important = scratch.root / "important.txt";
    const std::string neighbours = R"({"lastExportDir": "/tmp/the-neighbours"})";
    // 0757 differs from 0777 in denying the group, which shows that write access for others is
    // enough for a refusal. 01777 has the same access plus the sticky bit and is accepted, as is
    // 0770, where only the group joins the owner.
    const struct
    {
        mode_t mode;
        bool trusted;
    } cases[] = { { 0777, false }, { 0757, false }, { 01777, true }, { 0700, true }, { 0770, true } };
    for (const auto& c : cases)
    {
        char bits[8];
        std::snprintf (bits, sizeof bits, "%04o", unsigned (c.mode));
        fs::remove_all (folder);
        fs::create_directories (folder);
        // The mode is set separately because the umask would take bits away when the folder is
        // created.
        ASSERT_EQ (::chmod (folder.c_str(), c.mode), 0);
        ScratchConfig::write (important, "the user's own");
        ScratchConfig::write (folder / "app-settings.json", neighbours);
        // The link exists only in the refused folders, where no write may reach its target. In the
        // accepted ones the preset is to be saved as an ordinary file.
        if (! c.trusted)
            fs::create_symlink (important, folder / "custom-presets-native.json");

        testing::internal::CaptureStderr();
        // The folder is given directly, so the environment plays no part. The capture is already
        // running, because the check of the folder may report during construction.
        AppSettings settings (folder.string());
        settings.load();
        std::string settingsWhy, presetsWhy;
        const bool settingsSaved = settings.setExportFormat (vantelo::ExportFormat::flac, &settingsWhy);
        PresetManager presets (folder.string());
        CustomPresetDef preset;
        preset.id = "id-1";
        preset.name = "Rain";
        preset.styleId = "nuage";
        const bool presetSaved = presets.saveCustomPreset (preset, &presetsWhy);
        const std::string err = testing::internal::GetCapturedStderr();

        // Settings and presets must agree on each mode: both are saved or both are refused.
        EXPECT_EQ (settingsSaved, c.trusted) << bits << ": " << settingsWhy;
        EXPECT_EQ (presetSaved, c.trusted) << bits << ": " << presetsWhy;
        EXPECT_EQ (ScratchConfig::read (important), "the user's own") << bits;
        if (c.trusted)
        {
            EXPECT_EQ (settings.loadProblem, "") << bits;
            // In an accepted folder the file is read as usual, so its export folder shows up here.
            // This also proves that the refused cases stay empty because of the mode and not
            // because of the text.
            EXPECT_EQ (settings.lastExportDir, "/tmp/the-neighbours") << bits;
            continue;
        }
        // The mode is printed with four digits, so 0777 appears in the message just as it does in
        // the table.
        const std::string cause = std::string ("other users may write to it (its permissions are ") + bits
            + ", with no sticky bit), so a file in it could be theirs";
        EXPECT_EQ (settings.lastExportDir, "") << bits;
        // The file stays where it is, byte for byte: a refused folder is not treated like a
        // damaged file, which would be moved aside.
        EXPECT_EQ (ScratchConfig::read (folder / "app-settings.json"), neighbours) << bits;
        EXPECT_EQ (settings.loadProblem,
                   "Couldn't use the configuration folder " + folder.string() + ": " + cause
                       + " — settings and presets are the defaults and are not kept.")
            << bits;
        // The line break is part of the searched text, so the line must end right after the cause.
        EXPECT_NE (err.find ("[Vantelo] Cannot use the configuration folder " + folder.string() + ": " + cause + "\n"),
                   std::string::npos)
            << err;
        // Each save returns the same cause to its caller, so a failed change can be explained
        // where it was made.
        EXPECT_NE (settingsWhy.find (cause), std::string::npos) << settingsWhy;
        EXPECT_NE (presetsWhy.find (cause), std::string::npos) << presetsWhy;
    }
}
