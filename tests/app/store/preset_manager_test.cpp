/*
 * Runs the preset store against real files and judges it by the bytes on disk, the presets read
 * back, the lines on standard error and the reports it fills in. The common path is to write a
 * store file or an older legacy file by hand, run a load, save, delete or migration, and then look
 * at the disk again. The fixture's helpers capture standard error around a single call; tests that
 * need several calls under one capture use the store directly. The rules checked throughout are
 * that damage hides as little as possible, that unread data stays on disk, and that a failure is
 * told with its cause.
 */
#include "support/config_scratch.h"
#include "support/small_disk.h"
#include "model/data_models.h"
#include "store/preset_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <limits>
#include <regex>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace
{
class PresetStore : public ::testing::Test
{
protected:
    // Must stay above store: members are built in the order they are declared, and store takes
    // both its folders from scratch.
    ScratchConfig scratch { "presets" };
    PresetManager store { scratch.configDir().string(), (scratch.root / "home").string() };

    fs::path file() const { return store.presetsPath; }
    // Lies under the folder given to the store as its second argument, so a test can plant an
    // older file without touching the store's own.
    fs::path legacyFile() const { return scratch.root / "home" / ".vantelo" / "custom-presets.json"; }

    // Loads with standard error captured, so that a test can count or match the messages. The
    // report is dropped here; a test that needs the skipped count calls the store itself.
    std::vector<CustomPresetDef> loadQuietly (std::string* err = nullptr)
    {
        testing::internal::CaptureStderr();
        PresetManager::LoadReport report;
        auto list = store.loadCustomPresets (&report);
        const auto text = testing::internal::GetCapturedStderr();
        if (err != nullptr)
            *err = text;
        return list;
    }
    // Same capture around the migration. The report pointer is handed on as it is, null included,
    // and the result is the number of presets imported.
    int migrate (std::string* err = nullptr, PresetManager::MigrationReport* report = nullptr)
    {
        testing::internal::CaptureStderr();
        const int n = store.migrateLegacyPresetsIfNeeded (report);
        const auto text = testing::internal::GetCapturedStderr();
        if (err != nullptr)
            *err = text;
        return n;
    }
};

// Uses values unlike the defaults for missing keys (style "lumineux", chaos 50, duration 3.0), so
// a field lost on the way to disk would show. An empty id is what makes the store give one on
// saving.
CustomPresetDef named (const std::string& name, const std::string& id = "")
{
    CustomPresetDef p;
    p.id = id;
    p.name = name;
    p.styleId = "nuage";
    p.chaos = 40;
    p.targetDuration = 2.5;
    return p;
}
/** One way a file on disk can be damaged: what it is, and how the test makes it. */
struct DamageCase
{
    const char* what;
    std::function<void (const fs::path&)> make;
};

/** Makes the file with exactly this text. */
std::function<void (const fs::path&)> text (std::string t)
{
    // Copies t into the lambda, because the function runs long after text() has returned and its
    // argument is gone.
    return [t] (const fs::path& p) { ScratchConfig::write (p, t); };
}
} // namespace

TEST_F (PresetStore, WritesTheExactText)
{
    CustomPresetDef p = named ("Rain \xC3\xA9", "id-1");
    p.date = "2026-01-02T03:04:05Z";
    p.proSeed = 7;
    p.stretchIntensity = 20;
    p.chainJSON = "[]";
    ASSERT_TRUE (store.saveCustomPreset (p));
    // Pins the whole file: keys in alphabetical order, two spaces of indent, the accented letter
    // as raw UTF-8 and no newline at the end. The icon and description, not set here, are not
    // written, while zeros such as brightness are.
    EXPECT_EQ (ScratchConfig::read (file()),
               "{\n"
               "  \"legacy_migrated\": false,\n"
               "  \"presets\": [\n"
               "    {\n"
               "      \"brightness\": 0,\n"
               "      \"chainJSON\": \"[]\",\n"
               "      \"chaos\": 40,\n"
               "      \"date\": \"2026-01-02T03:04:05Z\",\n"
               "      \"id\": \"id-1\",\n"
               "      \"legacySeed56\": 0,\n"
               "      \"name\": \"Rain \xC3\xA9\",\n"
               "      \"proSeed\": 7,\n"
               "      \"stretchIntensity\": 20,\n"
               "      \"styleId\": \"nuage\",\n"
               "      \"targetDuration\": 2.5\n"
               "    }\n"
               "  ],\n"
               "  \"version\": 2\n"
               "}");
    EXPECT_EQ (store.loadCustomPresets(), std::vector<CustomPresetDef> { p });
}

TEST_F (PresetStore, MissingKeysTakeTheirDefaults)
{
    ScratchConfig::write (file(), R"({"presets":[{"name":"x"}]})");
    const auto list = store.loadCustomPresets();
    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0].styleId, "lumineux");
    EXPECT_EQ (list[0].targetDuration, 3.0);
    EXPECT_EQ (list[0].chaos, 50);
    EXPECT_EQ (list[0].stretchIntensity, 20);
    EXPECT_TRUE (list[0].icon.empty() && list[0].description.empty() && list[0].chainJSON.empty());
}

TEST_F (PresetStore, LoadFailuresAndShapes)
{
    std::string none;
    EXPECT_TRUE (loadQuietly (&none).empty()); // no file at all: empty and silent
    EXPECT_TRUE (none.empty()) << none;
    // Each problem is told once, in one line; a damaged entry hides only itself.
    struct Case
    {
        const char* text;
        size_t count;
        int lines;
    };
    // Each row gives the text, the presets that should load and the lines that should be told. In
    // the third row 3 is not an object and 7 is not a name, so two entries remain and two lines
    // appear. The last row's values are odd but readable, so nothing is told.
    const Case cases[] = {
        { "", 0, 1 },
        { R"({"presets":[{"name":"a"},{"name":"b","chaos":"x"},{"name":"c"}]})", 2, 1 },
        { R"({"presets":[{"name":"a"},3,{"name":7},{"name":"d"}]})", 2, 2 },
        { R"({"presets":{"name":"a"}})", 0, 1 },
        { R"([{"name":"a"}])", 0, 1 },
        { R"({"other":1})", 0, 0 },
        { R"({"presets":[{"name":"a","chaos":true,"proSeed":-5,"legacySeed56":1e300,"brightness":1e30}]})", 1, 0 },
    };
    for (const auto& c : cases)
    {
        ScratchConfig::write (file(), c.text);
        std::string err;
        const auto list = loadQuietly (&err);
        EXPECT_EQ (list.size(), c.count) << c.text;
        // A message ends in one newline, so counting newlines counts messages.
        EXPECT_EQ (std::count (err.begin(), err.end(), '\n'), c.lines) << c.text << err;
        EXPECT_TRUE (err.empty() || err.rfind ("[Vantelo] Failed to load custom presets: ", 0) == 0) << err;
    }
    // Out-of-range numbers saturate instead of wrapping.
    const auto list = loadQuietly();
    // The file still holds the last row above. There true reads as 1, -5 as 0 for the unsigned
    // seed, 1e300 as the largest 64-bit value, and 1e30 stops at the brightness limit of 100.
    EXPECT_EQ (list[0].chaos, 1);
    EXPECT_EQ (list[0].proSeed, 0u);
    EXPECT_EQ (list[0].legacySeed56, UINT64_MAX);
    EXPECT_EQ (list[0].brightness, 100);
}

TEST_F (PresetStore, ValuesAreLimitedToTheirControlsWhenRead)
{
    const std::string text = R"({"presets":[
        {"name":"loud","chaos":150,"brightness":-300,"stretchIntensity":1000,"targetDuration":99.0},
        {"name":"quiet","chaos":-4,"brightness":300,"stretchIntensity":0,"targetDuration":0.1},
        {"name":"chain","targetDuration":0.2,"chainJSON":"[{\"module\":\"reverb\",\"params\":{\"wet\":5.0,\"damping\":0.5}}]"},
        {"name":"fine","chaos":37,"brightness":-12,"stretchIntensity":55,"targetDuration":4.5}]})";
    ScratchConfig::write (file(), text);
    const auto list = loadQuietly();
    ASSERT_EQ (list.size(), 4u);
    // Rows follow the entries in the file. The third entry names only a duration and a chain, so
    // its chaos, brightness and intensity are the defaults 50, 0 and 20, while its 0.2 is raised
    // to the lowest duration, 0.5.
    const struct
    {
        int chaos, brightness, intensity;
        double minutes;
    } expected[] = { { 100, -100, 100, 30.0 }, { 0, 100, 1, 0.5 }, { 50, 0, 20, 0.5 }, { 37, -12, 55, 4.5 } };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (list[i].chaos, expected[i].chaos) << i;
        EXPECT_EQ (list[i].brightness, expected[i].brightness) << i;
        EXPECT_EQ (list[i].stretchIntensity, expected[i].intensity) << i;
        EXPECT_EQ (list[i].targetDuration, expected[i].minutes) << i;
    }
    // A chain's parameters take their module's range.
    const auto chain = vantelo::Models::deserializeChain (list[2].chainJSON);
    ASSERT_EQ (chain.size(), 1u);
    // The stored wet of 5.0 comes down to 0.92, while the damping of 0.5 is already in range and
    // stays.
    EXPECT_FLOAT_EQ (chain[0].params.at ("wet"), 0.92f);
    EXPECT_FLOAT_EQ (chain[0].params.at ("damping"), 0.5f);
    // Reading changes nothing in the file.
    EXPECT_EQ (ScratchConfig::read (file()), text);
}

TEST_F (PresetStore, AParseErrorAtStartUpIsToldOnce)
{
    ScratchConfig::write (file(), R"({"presets":[{"name":"a"})");
    // One capture spans both the migration and the load, in the order used at start-up. If the
    // load told the same damage again, the count below would be 2.
    testing::internal::CaptureStderr();
    store.migrateLegacyPresetsIfNeeded();
    PresetManager::LoadReport report;
    EXPECT_TRUE (store.loadCustomPresets (&report).empty());
    const auto err = testing::internal::GetCapturedStderr();
    EXPECT_EQ (std::count (err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE (err.find ("; it is kept as custom-presets-native.json.damaged"), std::string::npos) << err;
    // Taking the name also clears it, which is why the second call gives an empty string.
    EXPECT_EQ (store.takeKeptAside(), "custom-presets-native.json.damaged");
    EXPECT_EQ (store.takeKeptAside(), ""); // told once
}

TEST_F (PresetStore, ADamagedFileIsKeptAsideAndANewOneStarted)
{
    ASSERT_TRUE (store.saveCustomPreset (named ("one", "1")));
    ASSERT_TRUE (store.saveCustomPreset (named ("two", "2")));
    // A sound file to damage: one case keeps its first half, another has its length in NUL bytes.
    const std::string good = ScratchConfig::read (file());
    const auto nested = [] (int levels) { return std::string (size_t (levels), '[') + std::string (size_t (levels), ']'); };
    // Several of these would trap a plain read: opening a FIFO waits for a writer, and /dev/zero
    // has no end. The store has to refuse them without hanging or filling memory.
    const std::vector<DamageCase> cases {
        { "empty", text ("") },
        { "cut in half", text (good.substr (0, good.size() / 2)) },
        { "NUL bytes", text (std::string (good.size(), '\0')) },
        { "a list", text (R"([{"name":"a"}])") },
        { "presets not a list", text (R"({"presets":{"name":"a"}})") },
        { "nested too deep", text (R"({"presets":[],"x":)" + nested (100000) + "}") },
        { "a FIFO", [] (const fs::path& p) { ASSERT_EQ (::mkfifo (p.c_str(), 0600), 0); } },
        { "a folder", [] (const fs::path& p) { fs::create_directory (p); } },
        { "a link to /dev/zero", [] (const fs::path& p) { fs::create_symlink ("/dev/zero", p); } },
        { "sparse, 4 GB",
          [] (const fs::path& p) {
              ScratchConfig::write (p, "{");
              // Growing the file leaves a hole, so it reports 4 GB while taking almost no disk
              // space.
              fs::resize_file (p, 4ull << 30);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Clears the name first, since mkfifo and create_symlink fail where something already
        // exists.
        fs::remove (file());
        c.make (file());
        struct stat before
        {};
        // lstat looks at the link itself. With stat, the link case would give the inode of
        // /dev/zero, and the comparison after the save would be wrong.
        ASSERT_EQ (::lstat (file().c_str(), &before), 0);
        // Only a regular file under 1 MB is read back; reading the FIFO or the link would not
        // return. For the rest, and for the empty file, the inode is the evidence.
        const std::string bytes = S_ISREG (before.st_mode) && before.st_size < (1 << 20) ? ScratchConfig::read (file()) : "";

        testing::internal::CaptureStderr();
        EXPECT_TRUE (store.saveCustomPreset (named ("new", "n")));
        const auto err = testing::internal::GetCapturedStderr();
        EXPECT_EQ (std::count (err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE (err.find ("; it is kept as custom-presets-native.json.damaged"), std::string::npos) << err;

        // What the user had is beside the new file, as it was; the new file holds the save.
        const auto aside = store.presetsPath.parent_path() / store.takeKeptAside();
        struct stat after
        {};
        ASSERT_EQ (::lstat (aside.c_str(), &after), 0) << aside;
        // The same inode shows that the damaged file was renamed, not copied, which also works for
        // things that have no readable content.
        EXPECT_EQ (after.st_ino, before.st_ino);
        if (! bytes.empty())
        {
            EXPECT_EQ (ScratchConfig::read (aside), bytes);
        }
        const auto list = store.loadCustomPresets();
        ASSERT_EQ (list.size(), 1u);
        EXPECT_EQ (list[0].name, "new");
        // Frees the ".damaged" name for the next case. remove_all takes a folder as well as a
        // file, and removes a link without following it.
        fs::remove_all (aside);
    }

    // An earlier copy is never written over.
    ScratchConfig::write (file(), "first");
    // With "first" as a store that is not JSON and ".damaged" already taken, the next free name is
    // ".damaged-2".
    ScratchConfig::write (fs::path (file().string() + ".damaged"), "older");
    testing::internal::CaptureStderr();
    // No preset has this id, yet the delete still meets the damaged file, sets it aside and
    // reports success.
    EXPECT_TRUE (store.deleteCustomPreset ("x"));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ (store.takeKeptAside(), "custom-presets-native.json.damaged-2");
    EXPECT_EQ (ScratchConfig::read (fs::path (file().string() + ".damaged")), "older");
    EXPECT_EQ (ScratchConfig::read (fs::path (file().string() + ".damaged-2")), "first");
}

TEST_F (PresetStore, AnEntryNestedDeepHidesOnlyItself)
{
    // 70 levels are too many for one entry but far below the 512 allowed for a whole file, so "b"
    // is dropped and the file is not set aside.
    const std::string text = R"({"legacy_migrated":true,"presets":[{"name":"a","id":"a"},{"name":"b","id":"b","icon":)"
        + std::string (70, '[') + std::string (70, ']') + R"(},{"name":"c","id":"c"}]})";
    ScratchConfig::write (file(), text);
    PresetManager::LoadReport report;
    testing::internal::CaptureStderr();
    const auto list = store.loadCustomPresets (&report);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ (list.size(), 2u);
    EXPECT_EQ (list[1].name, "c");
    EXPECT_EQ (report.skipped, 1);
    // Saving keeps the entry that could not be read.
    ASSERT_TRUE (store.saveCustomPreset (named ("d", "d")));
    testing::internal::CaptureStderr();
    // The list is now "a", "c" and "d". Skipping one entry again proves that the save wrote "b"
    // back instead of dropping it.
    EXPECT_EQ (store.loadCustomPresets (&report).size(), 3u);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ (report.skipped, 1);
    EXPECT_EQ (store.takeKeptAside(), "");
}

TEST_F (PresetStore, SavingAndDeletingKeepWhatCouldNotBeRead)
{
    // Four kinds of entry: "a" is readable with a value out of range and an unknown key, "b" has a
    // chaos of the wrong type, 7 is not an object, and "c" is sound and gets deleted.
    ScratchConfig::write (file(),
                          R"({"legacy_migrated":true,"presets":[{"name":"a","id":"a","chaos":150,"extra":[1]},)"
                          R"({"name":"b","chaos":"x","id":"b"},7,{"name":"c","id":"c"}],"note":"mine"})");
    testing::internal::CaptureStderr();
    ASSERT_TRUE (store.saveCustomPreset (named ("new", "n")));
    ASSERT_TRUE (store.deleteCustomPreset ("c"));
    PresetManager::LoadReport report;
    const auto list = store.loadCustomPresets (&report);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ (report.skipped, 2);
    ASSERT_EQ (list.size(), 2u);
    EXPECT_EQ (list[0].name, "a");
    EXPECT_EQ (list[1].name, "new");
    // The unread entries, the stored values out of range and unknown keys stay as they were.
    const auto text = ScratchConfig::read (file());
    // Looks for the raw text: chaos must still be 150, not the 100 a load gives. The lone 7 is
    // matched with its four spaces of indent and the comma before the entry that follows it.
    for (const char* kept :
         { "\"chaos\": 150", "\"extra\"", "\"chaos\": \"x\"", "    7,", "\"note\": \"mine\"", "\"legacy_migrated\": true" })
        EXPECT_NE (text.find (kept), std::string::npos) << kept << "\n" << text;
    EXPECT_EQ (text.find ("\"id\": \"c\""), std::string::npos) << text;
}

TEST (PresetStoreOnDisk, AWriteThatFailsSaysWhyAndLeavesTheFileAsItWas)
{
    ScratchConfig scratch ("presets-disk");
    SmallDisk readOnly (scratch.root / "ro", "size=64k", 0), full (scratch.root / "full", "size=64k", 0);
    // Mounting usually needs privileges, so the test is skipped where it is refused instead of
    // failing.
    if (! readOnly.mounted || ! full.mounted)
        GTEST_SKIP() << "mounting a small file system is not allowed here";
    const struct
    {
        SmallDisk& disk;
        const char* why;
    } cases[] = { { readOnly, "Read-only file system" }, { full, "No space left on device" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        PresetManager store ((c.disk.at / "vantelo").string(), (scratch.root / "home").string());
        // Saved while the disk still accepts writes, so there is an earlier file that the failing
        // calls could harm.
        ASSERT_TRUE (store.saveCustomPreset (named ("kept", "k")));
        const std::string before = ScratchConfig::read (store.presetsPath);
        // The case holds a reference to its disk, so comparing addresses tells which of the two it
        // is.
        if (&c.disk == &readOnly)
            ASSERT_TRUE (readOnly.makeReadOnly());
        else
        {
            std::ofstream filler (c.disk.at / "filler", std::ios::binary);
            const std::string block (4096, 'x');
            // Flushing each block makes a full disk show at once; otherwise the data could wait in
            // the stream's buffer. The loop ends at the first failed write or flush, and the
            // filler file stays to keep the disk full.
            while (filler.write (block.data(), std::streamsize (block.size())) && filler.flush())
                ;
        }
        std::string saveWhy, deleteWhy;
        testing::internal::CaptureStderr();
        EXPECT_FALSE (store.saveCustomPreset (named ("new", "n"), &saveWhy));
        EXPECT_FALSE (store.deleteCustomPreset ("k", &deleteWhy));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ (saveWhy, c.why);
        EXPECT_EQ (deleteWhy, c.why);
        // Both calls tell their own failure, so the same line appears twice. It carries the path,
        // while the reason handed back through the pointer is the bare system text.
        EXPECT_EQ (err,
                   "[Vantelo] Failed to save custom presets: " + store.presetsPath.string() + ": " + c.why + "\n"
                       + "[Vantelo] Failed to save custom presets: " + store.presetsPath.string() + ": " + c.why + "\n");
        EXPECT_EQ (ScratchConfig::read (store.presetsPath), before);
    }
}

TEST_F (PresetStore, AppendsNeverReplacesAndDeletesEveryMatch)
{
    // Saving a second preset with the id "same" adds an entry instead of replacing the first, so
    // one delete has to remove both "a" and "c".
    ASSERT_TRUE (store.saveCustomPreset (named ("a", "same")));
    ASSERT_TRUE (store.saveCustomPreset (named ("b", "other")));
    ASSERT_TRUE (store.saveCustomPreset (named ("c", "same")));
    EXPECT_EQ (store.loadCustomPresets().size(), 3u);
    ASSERT_TRUE (store.deleteCustomPreset ("same"));
    const auto list = store.loadCustomPresets();
    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0].name, "b");
    const std::string before = ScratchConfig::read (file());
    // An id that matches nothing counts as success and leaves the bytes alone.
    ASSERT_TRUE (store.deleteCustomPreset ("none"));
    EXPECT_EQ (ScratchConfig::read (file()), before);
}

TEST_F (PresetStore, FillsIdAndDate)
{
    ASSERT_TRUE (store.saveCustomPreset (named ("a")));
    CustomPresetDef dated = named ("b");
    // Not in the format the store writes itself, which shows that a given date is kept without
    // being checked.
    dated.date = "yesterday";
    ASSERT_TRUE (store.saveCustomPreset (dated));
    const auto list = store.loadCustomPresets();
    // The form of a random (version 4) UUID: the third group starts with 4 and the fourth with 8,
    // 9, a or b.
    const std::regex uuid ("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    EXPECT_TRUE (std::regex_match (list[0].id, uuid)) << list[0].id;
    EXPECT_TRUE (std::regex_match (list[1].id, uuid)) << list[1].id;
    EXPECT_NE (list[0].id, list[1].id);
    EXPECT_TRUE (std::regex_match (list[0].date, std::regex (R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"))) << list[0].date;
    EXPECT_EQ (list[1].date, "yesterday");
}

TEST_F (PresetStore, MigrationWithoutFilesMarksTheStore)
{
    std::string err;
    EXPECT_EQ (migrate (&err), 0);
    EXPECT_TRUE (err.empty());
    EXPECT_EQ (ScratchConfig::read (file()), "{\n  \"legacy_migrated\": true,\n  \"presets\": [],\n  \"version\": 2\n}");
    // Once marked, the legacy file is not consulted and the store not rewritten.
    ScratchConfig::write (legacyFile(), R"({"presets":[{"name":"late"}]})");
    // Sets the time an hour back so that a rewrite would show even on a file system with coarse
    // timestamps. The time is then read back, since it may have been rounded.
    fs::last_write_time (file(), fs::file_time_type::clock::now() - std::chrono::hours (1));
    const auto stamp = fs::last_write_time (file());
    EXPECT_EQ (migrate(), 0);
    EXPECT_EQ (fs::last_write_time (file()), stamp);
}

TEST_F (PresetStore, MigrationImportsAndFilters)
{
    // Gives the import both a name and an id to collide with.
    ASSERT_TRUE (store.saveCustomPreset (named ("Stored", "taken-id")));
    // Four of the eight come in. "RAIN" repeats "Rain" and "stored" repeats "Stored" when case is
    // ignored, "Pro one" has the mode "pro", and one name is empty.
    ScratchConfig::write (legacyFile(), R"({"presets":[
        {"name":"Rain","basePreset":"nope","chaos":150,"stretchIntensity":0,"targetDuration":45},
        {"name":"RAIN"},
        {"name":"stored"},
        {"name":"Pro one","mode":"pro"},
        {"name":""},
        {"name":"Random","basePreset":"random","targetDuration":0.2,"seed":0},
        {"name":"Seeded","seed":1099511627776,"id":"taken-id"},
        {"name":"Keeps id","id":"legacy-7"}
    ]})");
    std::string err;
    EXPECT_EQ (migrate (&err), 4);
    EXPECT_EQ (err, "[Vantelo] Migrated 4 legacy custom preset(s) from Electron\n");

    const auto list = store.loadCustomPresets();
    ASSERT_EQ (list.size(), 5u);
    EXPECT_EQ (list[1].name, "Rain");
    // The unknown base preset "nope" falls back to the default style, while "random" below is
    // accepted as a style.
    EXPECT_EQ (list[1].styleId, "lumineux");
    EXPECT_EQ (list[1].chaos, 100);
    EXPECT_EQ (list[1].stretchIntensity, 1); // imported as 1 and kept, as a factory row's 1 is
    EXPECT_EQ (list[1].targetDuration, 30.0);
    EXPECT_EQ (list[2].styleId, "random");
    EXPECT_EQ (list[2].targetDuration, 0.5);
    EXPECT_EQ (list[2].proSeed, 0u);
    EXPECT_EQ (list[3].legacySeed56, 1099511627776ull);
    // The seed is 2^40; dropping its lowest 24 bits leaves 2^16, which is 65536.
    EXPECT_EQ (list[3].proSeed, 65536u); // bits 24..55
    EXPECT_NE (list[3].id, "taken-id"); // a colliding id gets a fresh one
    EXPECT_EQ (list[4].id, "legacy-7");
    EXPECT_EQ (migrate(), 0); // only once
}

TEST_F (PresetStore, DamagedOlderEntriesAreLeftOutAloneAndCounted)
{
    ASSERT_TRUE (store.saveCustomPreset (named ("Stored")));
    ScratchConfig::write (legacyFile(), R"({"presets":[{"name":"one"},{"name":"two"},{"name":42},{"name":"three"},5]})");
    std::string err;
    PresetManager::MigrationReport report;
    EXPECT_EQ (migrate (&err, &report), 3);
    EXPECT_EQ (report.skipped, 2);
    EXPECT_FALSE (report.fileUnreadable);
    // Entries are numbered from 1 in the messages: 42 as a name is in the third, and the bare 5 is
    // the fifth.
    EXPECT_EQ (err,
               "[Vantelo] Older preset 3 not imported: preset key \"name\" is not a string\n"
               "[Vantelo] Older preset 5 not imported: it is not an object\n"
               "[Vantelo] Migrated 3 legacy custom preset(s) from Electron\n");
    std::vector<std::string> names;
    for (const auto& p : store.loadCustomPresets())
        names.push_back (p.name);
    EXPECT_EQ (names, (std::vector<std::string> { "Stored", "one", "two", "three" }));
    EXPECT_EQ (migrate (nullptr, &report), 0); // only once, and nothing to tell again
    // The report still held 2 from the first run, so 0 shows that a migration resets what it is
    // given.
    EXPECT_EQ (report.skipped, 0);
}

TEST_F (PresetStore, AnOlderFileThatCannotBeReadIsTriedAgainAndToldEachTime)
{
    ScratchConfig::write (legacyFile(), R"({"presets":[{"name":"first"},{"name":"second"}]})");
    const std::string good = ScratchConfig::read (legacyFile());
    const std::vector<DamageCase> cases {
        { "empty", text ("") },
        { "cut short", text (good.substr (0, good.size() / 2)) },
        { "NUL bytes", text (std::string (good.size(), '\0')) },
        { "nested too deep",
          text (R"({"presets":[{"name":"a","x":)" + std::string (100000, '[') + std::string (100000, ']') + "}]}") },
        { "a FIFO", [] (const fs::path& p) { ASSERT_EQ (::mkfifo (p.c_str(), 0600), 0); } },
        { "a link to /dev/zero", [] (const fs::path& p) { fs::create_symlink ("/dev/zero", p); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A store left here with the migration mark would end the run before the older file was
        // looked at.
        fs::remove (file());
        fs::remove (legacyFile());
        c.make (legacyFile());
        // Reads the type without following a link or opening the FIFO, so the later check can tell
        // a link from what it points to.
        const auto kind = fs::symlink_status (legacyFile()).type();
        std::string err;
        PresetManager::MigrationReport report;
        EXPECT_EQ (migrate (&err, &report), 0);
        EXPECT_TRUE (report.fileUnreadable);
        EXPECT_EQ (err.rfind ("[Vantelo] Legacy preset migration failed: ", 0), 0u) << err;
        // The window is told the same cause as standard error.
        EXPECT_FALSE (report.unreadableCause.empty());
        EXPECT_NE (err.find ("failed: " + report.unreadableCause + "\n"), std::string::npos) << err;
        // Creating the store with its mark here would end the migration for good, and the older
        // presets would never be imported.
        EXPECT_FALSE (fs::exists (file())); // not marked done
        EXPECT_EQ (fs::symlink_status (legacyFile()).type(), kind); // and the older file untouched
    }

    // Once it reads, the next start imports it.
    fs::remove (legacyFile());
    ScratchConfig::write (legacyFile(), good);
    PresetManager::MigrationReport report;
    EXPECT_EQ (migrate (nullptr, &report), 2);
    EXPECT_FALSE (report.fileUnreadable);
    EXPECT_NE (ScratchConfig::read (file()).find ("\"legacy_migrated\": true"), std::string::npos);
}

TEST_F (PresetStore, AnOlderEntryNestedDeepIsLeftOutAlone)
{
    // The same 70 levels that hide a store entry are placed in an older one; it counts as skipped
    // and its neighbours are still imported.
    ScratchConfig::write (legacyFile(),
                          R"({"presets":[{"name":"one"},{"name":"deep","chaos":)" + std::string (70, '[') + std::string (70, ']')
                              + R"(},{"name":"two"}]})");
    PresetManager::MigrationReport report;
    EXPECT_EQ (migrate (nullptr, &report), 2);
    EXPECT_EQ (report.skipped, 1);
    const auto list = store.loadCustomPresets();
    ASSERT_EQ (list.size(), 2u);
    EXPECT_EQ (list[1].name, "two");
}

TEST_F (PresetStore, DurationThatJsonCannotHoldDoesNotLockTheStore)
{
    CustomPresetDef odd = named ("odd", "odd");
    // JSON has no way to write NaN. The preset must still save, and its duration then loads as the
    // default 3.0.
    odd.targetDuration = std::numeric_limits<double>::quiet_NaN();
    ASSERT_TRUE (store.saveCustomPreset (odd));
    // A second save has to read the file the first one wrote, so it would fail or set that file
    // aside if the NaN had spoiled it.
    ASSERT_TRUE (store.saveCustomPreset (named ("after", "after")));
    std::string err;
    const auto list = loadQuietly (&err);
    EXPECT_TRUE (err.empty()) << err;
    ASSERT_EQ (list.size(), 2u);
    EXPECT_EQ (list[0].targetDuration, 3.0);
    EXPECT_EQ (list[1].name, "after");
}

TEST_F (PresetStore, MarkedStoreEndsTheMigrationEvenWithADamagedEntry)
{
    const std::string marked = R"({"legacy_migrated":true,"presets":[{"name":"a"},{"name":"b","chaos":"x"}]})";
    ScratchConfig::write (file(), marked);
    ScratchConfig::write (legacyFile(), R"({"presets":[{"name":"late"}]})");
    std::string err;
    // The mark alone decides. Neither the damaged "b" nor the waiting older file causes a message,
    // an import or a rewrite.
    EXPECT_EQ (migrate (&err), 0);
    EXPECT_TRUE (err.empty()) << err;
    EXPECT_EQ (ScratchConfig::read (file()), marked);
}

TEST_F (PresetStore, LegacyFileThatCannotBeCheckedIsTriedAgainLater)
{
    // A home whose name the file system refuses: whether a legacy file exists is unknown.
    PresetManager unsure (scratch.configDir().string(), (scratch.root / std::string (300, 'h')).string());
    testing::internal::CaptureStderr();
    EXPECT_EQ (unsure.migrateLegacyPresetsIfNeeded(), 0);
    testing::internal::GetCapturedStderr();
    // A name of 300 characters is over the usual limit of 255 bytes, so the lookup fails with an
    // error instead of answering "not there". With no store written, there is no mark to stop a
    // later start from looking again.
    EXPECT_FALSE (fs::exists (unsure.presetsPath));
}

TEST_F (PresetStore, AFileTooDeepOrTooLargeIsRefusedAndKeptAside)
{
    // The outer object counts as a level too, so nested (511) is 512 deep and nested (512) is 513.
    const auto nested = [] (int levels) {
        std::string text = R"({"legacy_migrated":true,"presets":[],"x":)";
        text.append (static_cast<size_t> (levels), '[');
        text.append (static_cast<size_t> (levels), ']');
        return text + "}";
    };
    struct Case
    {
        std::string text;
        const char* reason;
    };
    // The last text is valid JSON followed by spaces, one byte more than 64 MB in spaces alone, so
    // its size is the one thing wrong with it.
    const std::vector<Case> cases {
        { nested (100000), "nests deeper than 512 levels" },
        { nested (512), "nests deeper than 512 levels" }, // with the outer object, one level too many
        { R"({"presets":[]})" + std::string ((64u << 20) + 1, ' '), "is larger than 64 MB" },
    };
    for (const auto& c : cases)
    {
        ScratchConfig::write (file(), c.text);
        std::string err;
        EXPECT_EQ (migrate (&err), 0);
        EXPECT_NE (err.find (std::string ("[Vantelo] Failed to load custom presets: the file ") + c.reason
                             + "; it is kept as custom-presets-native.json.damaged"),
                   std::string::npos)
            << err;
        const auto aside = store.presetsPath.parent_path() / store.takeKeptAside();
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both texts on a mismatch, here
        // up to 64 MB each.
        EXPECT_TRUE (ScratchConfig::read (aside) == c.text) << c.reason;
        EXPECT_TRUE (loadQuietly().empty());
        fs::remove (aside);
    }

    // Up to the limit a file loads and saves; brackets inside names do not count.
    ScratchConfig::write (file(), nested (511));
    // The name opens 400 brackets and closes none. If they counted, the 511 levels of "x", written
    // after the presets, would pass the limit and the next load would refuse the file.
    ASSERT_TRUE (store.saveCustomPreset (named (std::string (200, '[') + std::string (200, '{'))));
    EXPECT_EQ (store.loadCustomPresets().size(), 1u);
    EXPECT_EQ (store.takeKeptAside(), "");
}
