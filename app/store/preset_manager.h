#pragma once
// The user's saved presets ("custom-presets-native.json" in the configuration folder) and
// the one-time import of the older preset file. The store keeps no list in memory: every
// operation reads the file, and a change rewrites only its own entry. An entry that cannot be
// read is left out of the list but kept in the file; a file that is no use as a whole (not
// JSON, cut short, not a regular file) is kept aside under a new name and a new one started;
// a file that cannot be read just now is never rewritten. A damaged file never turns into
// lost presets, and never stops later saves.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct CustomPresetDef
{
    std::string id;
    std::string name;
    std::string date;
    std::string styleId;
    int32_t chaos = 0;
    int32_t brightness = 0;
    int32_t stretchIntensity = 0;
    double targetDuration = 0.0;
    uint32_t proSeed = 0;
    uint64_t legacySeed56 = 0;
    std::string icon;
    std::string description;
    std::string chainJSON;

    bool operator== (const CustomPresetDef&) const = default;
};

class PresetManager
{
public:
    PresetManager();
    explicit PresetManager (const std::string& folder);
    /** A store in the given folder that looks for the older preset file under home
        instead of the user's home folder (tests use scratch folders for both). */
    PresetManager (const std::string& folder, const std::string& home);

    std::filesystem::path appDataDirectory() const;
    std::string userHomeDirectory() const;

    /** What a load could not use. */
    struct LoadReport
    {
        int skipped = 0; // entries left out (they stay in the file)
        bool unreadable = false; // the file as a whole could not be read
        std::string problem; // why, when it could not
    };
    /** The presets that could be read, each value limited to its range. With a report,
        every problem is also printed, one line each. */
    std::vector<CustomPresetDef> loadCustomPresets (LoadReport* report = nullptr) const;
    /** Appends the preset (filling an empty id and date); false when nothing was written,
        and then why, when asked (the system's word for a failed write: "Read-only file
        system", "No space left on device"). */
    bool saveCustomPreset (const CustomPresetDef& preset, std::string* why = nullptr);
    /** Removes every preset with the id; false when nothing was written, and why. */
    bool deleteCustomPreset (const std::string& id, std::string* why = nullptr);
    /** What the import of the older preset file could not do. */
    struct MigrationReport
    {
        int skipped = 0; // entries left out, once the import was written
        bool fileUnreadable = false; // the older file could not be read: nothing imported, tried again next start
        std::string unreadableCause; // why it could not be read, when it could not
        std::string writeFailure; // why the store could not be written, when it could not
    };
    /** Imports the older preset file once; the number of presets imported and written.
        Entries that cannot be read are left out, one line each. A file that cannot be read
        as a whole imports nothing and leaves the store unmarked. */
    int migrateLegacyPresetsIfNeeded (MigrationReport* report = nullptr);
    /** The name a damaged presets file was kept under since the last call; empty when none.
        With why, what was wrong with it. */
    std::string takeKeptAside (std::string* why = nullptr);

    std::filesystem::path presetsPath;
    /** Why the configuration folder cannot be used (made, or reached through no
        neighbour's link, or it is open to other users); empty when it can. */
    std::string folderProblem;
    /** The folder is there but other users may write to it: nothing in it is read. */
    bool folderOpenToOthers = false;

private:
    std::string homeOverride;
    // Set by the load that moved a damaged file aside, which any operation may run.
    mutable std::string keptAsideName;
    mutable std::string keptAsideCause;
    struct Loaded
    {
        std::vector<CustomPresetDef> presets;
        bool complete = false; // the file parsed and may be rewritten (a missing file counts)
        bool migrated = false; // its "legacy_migrated" flag
        int skipped = 0; // entries that could not be read
        std::vector<std::string> problems;
        nlohmann::json document; // the file as read, rewritten with only the change made
    };
    Loaded loadAll() const;
    /** Where the older preset file is looked for. */
    std::filesystem::path olderPresetsPath() const;
    bool writeDocument (nlohmann::json document, std::string* why = nullptr) const;
    /** A file that could not be read whole is never rewritten: false, and why. */
    static bool leftUnchanged (const Loaded& loaded, std::string* why);
    bool writeMigrated (nlohmann::json document, const std::vector<CustomPresetDef>& imported, std::string* why) const;
};
