#include "support/config_scratch.h"
#include "store/preset_manager.h"

#include <gtest/gtest.h>

#include <limits>
#include <regex>

namespace fs = std::filesystem;

namespace
{
class PresetStore : public ::testing::Test
{
protected:
    ScratchConfig scratch { "presets" };
    PresetManager store { scratch.configDir().string(), (scratch.root / "home").string() };

    fs::path file() const { return store.presetsPath; }
    fs::path legacyFile() const { return scratch.root / "home" / ".vantelo" / "custom-presets.json"; }

    std::vector<CustomPresetDef> loadQuietly (std::string* err = nullptr)
    {
        testing::internal::CaptureStderr();
        auto list = store.loadCustomPresets();
        const auto text = testing::internal::GetCapturedStderr();
        if (err != nullptr)
            *err = text;
        return list;
    }
    int migrate (std::string* err = nullptr)
    {
        testing::internal::CaptureStderr();
        const int n = store.migrateLegacyPresetsIfNeeded();
        const auto text = testing::internal::GetCapturedStderr();
        if (err != nullptr)
            *err = text;
        return n;
    }
};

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
} // namespace

TEST_F (PresetStore, WritesTheExactText)
{
    CustomPresetDef p = named ("Rain \xC3\xA9", "id-1");
    p.date = "2026-01-02T03:04:05Z";
    p.proSeed = 7;
    p.chainJSON = "[]";
    ASSERT_TRUE (store.saveCustomPreset (p));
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
               "      \"stretchIntensity\": 0,\n"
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
    EXPECT_TRUE (loadQuietly (&none).empty());  // no file at all: empty and silent
    EXPECT_TRUE (none.empty()) << none;
    struct Case { const char* text; size_t count; bool message; };
    const Case cases[] = {
        { "", 0, true },
        { R"({"presets":[{"name":"a"},{"name":"b","chaos":"x"},{"name":"c"}]})", 1, true },
        { R"({"presets":{"name":"a"}})", 0, false },
        { R"({"presets":[{"name":"a"},3]})", 1, true },
        { R"({"presets":[{"name":"a","chaos":true,"proSeed":-5,"legacySeed56":1e300,"brightness":1e30}]})", 1, false },
    };
    for (const auto& c : cases)
    {
        ScratchConfig::write (file(), c.text);
        std::string err;
        const auto list = loadQuietly (&err);
        EXPECT_EQ (list.size(), c.count) << c.text;
        EXPECT_EQ (err.rfind ("[Vantelo] Failed to load custom presets: ", 0) == 0, c.message) << c.text;
    }
    // Out-of-range numbers saturate instead of wrapping.
    const auto list = loadQuietly();
    EXPECT_EQ (list[0].chaos, 1);
    EXPECT_EQ (list[0].proSeed, 0u);
    EXPECT_EQ (list[0].legacySeed56, UINT64_MAX);
    EXPECT_EQ (list[0].brightness, INT32_MAX);
}

TEST_F (PresetStore, DamagedFileIsNeverRewritten)
{
    for (const char* damaged : { R"({"presets":[{"name":"a"},{"name":"b","chaos":"x"}]})", R"({"presets":[{"name":"a"})",
                                 R"({"presets":{"name":"a"}})" })
    {
        ScratchConfig::write (file(), damaged);
        testing::internal::CaptureStderr();
        EXPECT_FALSE (store.saveCustomPreset (named ("new")));
        EXPECT_FALSE (store.deleteCustomPreset ("a"));
        EXPECT_EQ (store.migrateLegacyPresetsIfNeeded(), 0);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ (ScratchConfig::read (file()), damaged);
    }
}

TEST_F (PresetStore, AppendsNeverReplacesAndDeletesEveryMatch)
{
    ASSERT_TRUE (store.saveCustomPreset (named ("a", "same")));
    ASSERT_TRUE (store.saveCustomPreset (named ("b", "other")));
    ASSERT_TRUE (store.saveCustomPreset (named ("c", "same")));
    EXPECT_EQ (store.loadCustomPresets().size(), 3u);
    ASSERT_TRUE (store.deleteCustomPreset ("same"));
    const auto list = store.loadCustomPresets();
    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0].name, "b");
    const std::string before = ScratchConfig::read (file());
    ASSERT_TRUE (store.deleteCustomPreset ("none"));
    EXPECT_EQ (ScratchConfig::read (file()), before);
}

TEST_F (PresetStore, FillsIdAndDate)
{
    ASSERT_TRUE (store.saveCustomPreset (named ("a")));
    CustomPresetDef dated = named ("b");
    dated.date = "yesterday";
    ASSERT_TRUE (store.saveCustomPreset (dated));
    const auto list = store.loadCustomPresets();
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
    fs::last_write_time (file(), fs::file_time_type::clock::now() - std::chrono::hours (1));
    const auto stamp = fs::last_write_time (file());
    EXPECT_EQ (migrate(), 0);
    EXPECT_EQ (fs::last_write_time (file()), stamp);
}

TEST_F (PresetStore, MigrationImportsAndFilters)
{
    ASSERT_TRUE (store.saveCustomPreset (named ("Stored", "taken-id")));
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
    EXPECT_EQ (list[1].styleId, "lumineux");
    EXPECT_EQ (list[1].chaos, 100);
    EXPECT_EQ (list[1].stretchIntensity, 1);
    EXPECT_EQ (list[1].targetDuration, 30.0);
    EXPECT_EQ (list[2].styleId, "random");
    EXPECT_EQ (list[2].targetDuration, 0.5);
    EXPECT_EQ (list[2].proSeed, 0u);
    EXPECT_EQ (list[3].legacySeed56, 1099511627776ull);
    EXPECT_EQ (list[3].proSeed, 65536u);  // bits 24..55
    EXPECT_NE (list[3].id, "taken-id");   // a colliding id gets a fresh one
    EXPECT_EQ (list[4].id, "legacy-7");
    EXPECT_EQ (migrate(), 0);  // only once
}

TEST_F (PresetStore, FailedMigrationImportsNothingButMarksTheStore)
{
    ASSERT_TRUE (store.saveCustomPreset (named ("Stored")));
    ScratchConfig::write (legacyFile(), R"({"presets":[{"name":"first"},5]})");
    std::string err;
    EXPECT_EQ (migrate (&err), 0);
    EXPECT_EQ (err.rfind ("[Vantelo] Legacy preset migration failed: ", 0), 0u);
    const auto list = store.loadCustomPresets();
    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0].name, "Stored");
    EXPECT_NE (ScratchConfig::read (file()).find ("\"legacy_migrated\": true"), std::string::npos);
}

TEST_F (PresetStore, DurationThatJsonCannotHoldDoesNotLockTheStore)
{
    CustomPresetDef odd = named ("odd", "odd");
    odd.targetDuration = std::numeric_limits<double>::quiet_NaN();
    ASSERT_TRUE (store.saveCustomPreset (odd));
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
    EXPECT_FALSE (fs::exists (unsure.presetsPath));
}
