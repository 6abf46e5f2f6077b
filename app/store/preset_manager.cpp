#include "store/preset_manager.h"

#include "model/data_models.h"
#include "model/slider_ranges.h"
#include "store/json_file.h"
#include "store/path_utf8.h"
#include "vantelo_engine.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <random>
#include <unordered_set>
#include <utility>

using nlohmann::json;

namespace
{
// What a preset of either file takes for a key it lacks (and the Duration for one it
// cannot use).
constexpr int32_t kStoredChaos = 50, kStoredBrightness = 0, kStoredStretch = 20;
constexpr double kStoredMinutes = 3.0;

int32_t wholeIn (int32_t value, vantelo::SliderRange range)
{
    return std::clamp (value, static_cast<int32_t> (range.low), static_cast<int32_t> (range.high));
}

/** A stored Duration within the range either page can open; a missing or non-finite one is the default. */
double minutesIn (double minutes)
{
    if (! std::isfinite (minutes))
        return kStoredMinutes;
    return std::clamp (
        minutes, static_cast<double> (vantelo::kPresetMinutes.low), static_cast<double> (vantelo::kPresetMinutes.high));
}

std::string generateUUID()
{
    std::random_device entropy;
    std::mt19937 rng (entropy());
    const uint32_t d1 = rng(), d2 = rng(), d3 = rng(), d4 = rng(), d5 = rng(), d6 = rng();
    char text[40];
    std::snprintf (text,
                   sizeof (text),
                   "%08x-%04x-%04x-%04x-%08x%04x",
                   d6,
                   d5 & 0xFFFFu,
                   (d4 & 0x0FFFu) | 0x4000u,
                   (d3 & 0x3FFFu) | 0x8000u,
                   d2,
                   d1 & 0xFFFFu);
    return text;
}

std::string utcNow()
{
    const std::time_t now = std::time (nullptr);
    std::tm tm {};
    gmtime_r (&now, &tm);
    char text[32];
    std::strftime (text, sizeof (text), "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

/** A JSON number (or boolean, where allowed) saturated into [lo, hi]; fractions are cut
    toward zero and non-finite values give lo. Out-of-range casts would be undefined. */
double numberIn (const json& v, double lo, double hi)
{
    const double d = v.is_boolean() ? (v.get<bool>() ? 1.0 : 0.0) : v.get<double>();
    if (! std::isfinite (d))
        return lo;
    return std::clamp (std::trunc (d), lo, hi);
}

int32_t readInt (const json& obj, const char* key, int32_t fallback)
{
    auto it = obj.find (key);
    if (it == obj.end())
        return fallback;
    if (! it->is_number() && ! it->is_boolean())
        throw std::runtime_error (std::string ("preset key \"") + key + "\" is not a number");
    if (it->is_number_integer() && ! it->is_number_unsigned())
        return static_cast<int32_t> (std::clamp<int64_t> (it->get<int64_t>(), INT32_MIN, INT32_MAX));
    return static_cast<int32_t> (numberIn (*it, INT32_MIN, INT32_MAX));
}

/** Seeds: negative or non-finite give 0, too large gives the maximum. */
uint64_t readSeed (const json& obj, const char* key, bool allowBool, uint64_t max)
{
    auto it = obj.find (key);
    if (it == obj.end())
        return 0;
    if (! it->is_number() && ! (allowBool && it->is_boolean()))
        throw std::runtime_error (std::string ("preset key \"") + key + "\" is not a number");
    if (it->is_number_unsigned())
        return std::min<uint64_t> (it->get<uint64_t>(), max);
    if (it->is_number_integer())
        return it->get<int64_t>() < 0 ? 0 : std::min<uint64_t> (static_cast<uint64_t> (it->get<int64_t>()), max);
    const double d = it->is_boolean() ? (it->get<bool>() ? 1.0 : 0.0) : it->get<double>();
    if (! std::isfinite (d) || d <= 0.0)
        return 0;
    if (d >= static_cast<double> (max))
        return max;
    return static_cast<uint64_t> (d);
}

double readDouble (const json& obj, const char* key, double fallback)
{
    auto it = obj.find (key);
    if (it == obj.end())
        return fallback;
    if (! it->is_number())
        throw std::runtime_error (std::string ("preset key \"") + key + "\" is not a number");
    return it->get<double>();
}

std::string readString (const json& obj, const char* key, const std::string& fallback)
{
    auto it = obj.find (key);
    if (it == obj.end())
        return fallback;
    if (! it->is_string())
        throw std::runtime_error (std::string ("preset key \"") + key + "\" is not a string");
    return it->get<std::string>();
}

/** A preset of the older file (throws when an entry's value has the wrong type); none
    for the entries that older file kept for the other page. */
std::optional<CustomPresetDef> legacyPresetFromJson (const json& entry, const std::unordered_set<std::string>& knownStyles)
{
    if (! entry.is_object())
        throw std::runtime_error ("it is not an object");
    if (readString (entry, "mode", "ambient") == "pro")
        return std::nullopt;
    CustomPresetDef p;
    p.name = readString (entry, "name", "");
    p.styleId = readString (entry, "basePreset", vantelo::kFallbackStyleId);
    if (knownStyles.count (p.styleId) == 0)
        p.styleId = vantelo::kFallbackStyleId;
    p.date = readString (entry, "createdAt", "");
    if (p.date.empty())
        p.date = utcNow();
    p.chaos = wholeIn (readInt (entry, "chaos", kStoredChaos), vantelo::kChaosRange);
    p.brightness = wholeIn (readInt (entry, "brightness", kStoredBrightness), vantelo::kBrightnessRange);
    p.stretchIntensity = wholeIn (readInt (entry, "stretchIntensity", kStoredStretch), vantelo::kChosenStretchRange);
    p.targetDuration = minutesIn (readDouble (entry, "targetDuration", kStoredMinutes));
    p.legacySeed56 = readSeed (entry, "seed", false, std::numeric_limits<uint64_t>::max());
    if (p.legacySeed56 != 0)
        vantelo_decode_seed (p.legacySeed56, nullptr, nullptr, nullptr, &p.proSeed);
    return p;
}

CustomPresetDef presetFromJson (const json& obj)
{
    CustomPresetDef p;
    p.brightness = readInt (obj, "brightness", kStoredBrightness);
    p.chainJSON = readString (obj, "chainJSON", "");
    p.chaos = readInt (obj, "chaos", kStoredChaos);
    p.date = readString (obj, "date", "");
    p.description = readString (obj, "description", "");
    p.icon = readString (obj, "icon", "");
    p.id = readString (obj, "id", "");
    p.legacySeed56 = readSeed (obj, "legacySeed56", false, std::numeric_limits<uint64_t>::max());
    p.name = readString (obj, "name", "");
    p.proSeed = static_cast<uint32_t> (readSeed (obj, "proSeed", true, std::numeric_limits<uint32_t>::max()));
    p.stretchIntensity = readInt (obj, "stretchIntensity", kStoredStretch);
    p.styleId = readString (obj, "styleId", vantelo::kFallbackStyleId);
    p.targetDuration = readDouble (obj, "targetDuration", kStoredMinutes);
    return p;
}

/** The chain's parameters limited to the ranges of their modules; the text is rewritten
    only when a value had to move. */
std::string chainInRange (const std::string& chainJSON)
{
    auto chain = vantelo::Models::deserializeChain (chainJSON);
    bool moved = false;
    for (auto& item : chain)
    {
        const auto* module = vantelo::Models::findModule (item.module);
        if (module == nullptr)
            continue;
        for (const auto& def : module->params)
            if (auto it = item.params.find (def.id); it != item.params.end())
            {
                const float limited = std::clamp (it->second, def.minValue, def.maxValue);
                moved = moved || limited != it->second;
                it->second = limited;
            }
    }
    return moved ? vantelo::Models::serializeChain (chain) : chainJSON;
}

/** A hand-edited or older file may hold values no control can show: each is limited to
    the range of its slider, the stretch to the range a choice may hold (a factory row's 1
    is kept, so the preset runs as it was saved). The duration takes the wider of the two
    pages' ranges; a chain opened on the Custom page is brought to that page's range there. */
void limitToRanges (CustomPresetDef& p)
{
    p.chaos = wholeIn (p.chaos, vantelo::kChaosRange);
    p.brightness = wholeIn (p.brightness, vantelo::kBrightnessRange);
    p.stretchIntensity = wholeIn (p.stretchIntensity, vantelo::kChosenStretchRange);
    p.targetDuration = minutesIn (p.targetDuration);
    if (! p.chainJSON.empty())
        p.chainJSON = chainInRange (p.chainJSON);
}

json presetToJson (const CustomPresetDef& p)
{
    json o;
    o["brightness"] = p.brightness;
    if (! p.chainJSON.empty())
        o["chainJSON"] = p.chainJSON;
    o["chaos"] = p.chaos;
    o["date"] = p.date;
    if (! p.description.empty())
        o["description"] = p.description;
    if (! p.icon.empty())
        o["icon"] = p.icon;
    o["id"] = p.id;
    o["legacySeed56"] = p.legacySeed56;
    o["name"] = p.name;
    o["proSeed"] = p.proSeed;
    o["stretchIntensity"] = p.stretchIntensity;
    o["styleId"] = p.styleId;
    // JSON has no NaN or infinity: the writer would put null there, and that one preset
    // would then stop every later load (and with it every save) at its entry.
    o["targetDuration"] = std::isfinite (p.targetDuration) ? p.targetDuration : kStoredMinutes;
    return o;
}

std::string lowerAscii (std::string s)
{
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char> (c - 'A' + 'a');
    return s;
}
} // namespace

PresetManager::PresetManager()
{
    const auto dir = appDataDirectory();
    folderProblem = vantelo::ensureDirectory (dir, &folderOpenToOthers);
    presetsPath = dir / "custom-presets-native.json";
}

PresetManager::PresetManager (const std::string& folder)
{
    const auto dir = vantelo::utf8ToPath (folder);
    folderProblem = vantelo::ensureDirectory (dir, &folderOpenToOthers);
    presetsPath = dir / "custom-presets-native.json";
}

PresetManager::PresetManager (const std::string& folder, const std::string& home) : PresetManager (folder)
{
    homeOverride = home;
}

std::filesystem::path PresetManager::appDataDirectory() const
{
    return vantelo::configurationDirectory();
}

std::string PresetManager::userHomeDirectory() const
{
    return homeOverride.empty() ? vantelo::userHomeFolder() : homeOverride;
}

PresetManager::Loaded PresetManager::loadAll() const
{
    Loaded result;
    // A configuration folder that other users may write to is neither read nor written:
    // the file in it may be another user's.
    if (folderOpenToOthers)
    {
        result.problems.push_back ("the configuration folder is not used: " + folderProblem);
        return result;
    }
    std::error_code ec;
    const bool exists = std::filesystem::exists (presetsPath, ec);
    if (ec)
    {
        result.problems.push_back (ec.message());
        return result;
    }
    if (! exists)
    {
        result.complete = true;
        result.document = json::object();
        return result;
    }
    std::string damage;
    try
    {
        json j = vantelo::readJsonFile (presetsPath);
        auto presets = j.is_object() ? j.find ("presets") : j.end();
        if (! j.is_object())
            damage = "the file does not hold a JSON object";
        else if (presets != j.end() && ! presets->is_array())
            damage = "\"presets\" is not a list";
        else
        {
            if (auto flag = j.find ("legacy_migrated"); flag != j.end() && flag->is_boolean())
                result.migrated = flag->get<bool>();
            size_t number = 0;
            if (presets != j.end())
                for (const auto& entry : *presets)
                {
                    ++number;
                    try
                    {
                        if (! entry.is_object())
                            throw std::runtime_error ("it is not an object");
                        CustomPresetDef p = presetFromJson (entry);
                        limitToRanges (p);
                        result.presets.push_back (std::move (p));
                    }
                    catch (const std::exception& e)
                    {
                        // One damaged entry hides only itself; it stays in the file as it is.
                        ++result.skipped;
                        result.problems.push_back ("preset " + std::to_string (number) + " skipped: " + e.what());
                    }
                }
            result.document = std::move (j);
            result.complete = true;
            return result;
        }
    }
    catch (const vantelo::ConfigFileError& e)
    {
        if (! e.damaged())
        {
            // Unreadable just now (permissions, an I/O error): left as it is, and not written.
            result.problems.push_back (e.what());
            return result;
        }
        damage = e.what();
    }
    catch (const std::exception& e)
    {
        result.problems.push_back (e.what());
        return result;
    }

    // A file that is no use as it stands would refuse every save for ever: it is kept aside
    // under a new name and the store starts a new file, as if there had been none.
    const auto aside = vantelo::keepAside (presetsPath);
    if (! aside)
    {
        result.problems.push_back (damage);
        return result;
    }
    keptAsideName = vantelo::pathToUtf8 (aside->filename());
    keptAsideCause = damage;
    std::fprintf (stderr, "[Vantelo] Failed to load custom presets: %s; it is kept as %s\n", damage.c_str(), keptAsideName.c_str());
    result.complete = true;
    result.document = json::object();
    return result;
}

std::string PresetManager::takeKeptAside (std::string* why)
{
    std::string cause = std::exchange (keptAsideCause, {});
    if (why != nullptr)
        *why = std::move (cause);
    return std::exchange (keptAsideName, {});
}

std::vector<CustomPresetDef> PresetManager::loadCustomPresets (LoadReport* report) const
{
    auto loaded = loadAll();
    if (report != nullptr)
    {
        for (const auto& problem : loaded.problems)
            std::fprintf (stderr, "[Vantelo] Failed to load custom presets: %s\n", problem.c_str());
        report->skipped = loaded.skipped;
        report->unreadable = ! loaded.complete;
        report->problem = loaded.problems.empty() ? std::string() : loaded.problems.back();
    }
    return loaded.presets;
}

bool PresetManager::writeDocument (json document, std::string* why) const
{
    std::string reason;
    try
    {
        document["version"] = 2;
        if (! document.contains ("presets"))
            document["presets"] = json::array();
        if (vantelo::writeFileAtomically (presetsPath, document.dump (2), &reason))
            return true;
        std::fprintf (
            stderr, "[Vantelo] Failed to save custom presets: %s: %s\n", vantelo::pathToUtf8 (presetsPath).c_str(), reason.c_str());
    }
    catch (const std::exception& e)
    {
        reason = e.what();
        std::fprintf (stderr, "[Vantelo] Failed to save custom presets: %s\n", e.what());
    }
    if (why != nullptr)
        *why = reason;
    return false;
}

bool PresetManager::leftUnchanged (const Loaded& loaded, std::string* why)
{
    const std::string cause = loaded.problems.empty() ? std::string ("could not be read completely")
                                                      : "could not be read (" + loaded.problems.back() + ")";
    std::fprintf (stderr, "[Vantelo] Custom presets file left unchanged: it %s\n", cause.c_str());
    if (why != nullptr)
        *why = "the presets file " + cause;
    return false;
}

bool PresetManager::writeMigrated (json document, const std::vector<CustomPresetDef>& imported, std::string* why) const
{
    document["legacy_migrated"] = true;
    if (! document.contains ("presets"))
        document["presets"] = json::array();
    for (const auto& p : imported)
        document["presets"].push_back (presetToJson (p));
    return writeDocument (std::move (document), why);
}

// Saving and deleting change only their own entry in the file as it was read: entries
// that could not be read, values out of range and keys of other versions all stay.
bool PresetManager::saveCustomPreset (const CustomPresetDef& preset, std::string* why)
{
    try
    {
        auto loaded = loadAll();
        if (! loaded.complete)
            return leftUnchanged (loaded, why);
        CustomPresetDef copy = preset;
        if (copy.id.empty())
            copy.id = generateUUID();
        if (copy.date.empty())
            copy.date = utcNow();
        if (! loaded.document.contains ("legacy_migrated"))
            loaded.document["legacy_migrated"] = false;
        loaded.document["presets"].push_back (presetToJson (copy));
        return writeDocument (std::move (loaded.document), why);
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "[Vantelo] Failed to save custom preset: %s\n", e.what());
        if (why != nullptr)
            *why = e.what();
        return false;
    }
}

bool PresetManager::deleteCustomPreset (const std::string& id, std::string* why)
{
    try
    {
        auto loaded = loadAll();
        if (! loaded.complete)
            return leftUnchanged (loaded, why);
        if (! loaded.document.contains ("legacy_migrated"))
            loaded.document["legacy_migrated"] = false;
        if (auto presets = loaded.document.find ("presets"); presets != loaded.document.end())
        {
            json kept = json::array();
            for (auto& entry : *presets)
            {
                const auto entryId = entry.is_object() ? entry.find ("id") : entry.end();
                if (entry.is_object() && entryId != entry.end() && entryId->is_string() && entryId->get<std::string>() == id)
                    continue;
                kept.push_back (std::move (entry));
            }
            *presets = std::move (kept);
        }
        return writeDocument (std::move (loaded.document), why);
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "[Vantelo] Failed to delete custom preset: %s\n", e.what());
        if (why != nullptr)
            *why = e.what();
        return false;
    }
}

int PresetManager::migrateLegacyPresetsIfNeeded (MigrationReport* report)
{
    MigrationReport told;
    const auto tell = [&] (int count) {
        if (report != nullptr)
            *report = told;
        return count;
    };
    // A configuration folder that cannot be used holds no store to import into.
    if (! folderProblem.empty())
        return tell (0);
    try
    {
        // A file that says it has been dealt with ends the import, whatever its entries hold.
        // The load that follows at start-up says what is wrong with the file.
        const auto stored = loadAll();
        if (stored.migrated)
            return tell (0);
        // Never rewrite a presets file that could not be read whole: it is retried next start.
        if (! stored.complete)
            return tell (0);

        const auto legacyPath = olderPresetsPath();
        std::error_code ec;
        const bool legacyExists = std::filesystem::exists (legacyPath, ec);
        if (ec)
            return tell (0); // cannot tell whether there is anything to import: try again next start
        if (! legacyExists)
        {
            writeMigrated (stored.document, {}, &told.writeFailure);
            return tell (0);
        }

        json legacy;
        try
        {
            legacy = vantelo::readJsonFile (legacyPath);
        }
        catch (const std::exception& e)
        {
            // Cut short, damaged or unreadable for now: nothing is imported, the store is
            // not marked, so the next start tries again, and the window says so.
            std::fprintf (stderr, "[Vantelo] Legacy preset migration failed: %s\n", e.what());
            told.fileUnreadable = true;
            told.unreadableCause = e.what();
            return tell (0);
        }
        auto entries = legacy.is_object() ? legacy.find ("presets") : legacy.end();
        if (! legacy.is_object() || entries == legacy.end() || ! entries->is_array())
        {
            writeMigrated (stored.document, {}, &told.writeFailure);
            return tell (0);
        }

        std::vector<CustomPresetDef> list = stored.presets;
        std::unordered_set<std::string> takenNames, takenIds, knownStyles;
        for (const auto& p : list)
        {
            takenNames.insert (lowerAscii (p.name));
            takenIds.insert (p.id);
        }
        for (const auto& s : vantelo::Models::allStyles())
            knownStyles.insert (s.id);

        int count = 0, skipped = 0;
        size_t number = 0;
        for (const auto& entry : *entries)
        {
            ++number;
            // One damaged entry is left out alone; the good ones around it are imported.
            try
            {
                auto read = legacyPresetFromJson (entry, knownStyles);
                if (! read || read->name.empty() || takenNames.count (lowerAscii (read->name)) > 0)
                    continue;
                CustomPresetDef p = std::move (*read);
                // A kept id must not collide: deleting one preset would remove both.
                const std::string fresh = generateUUID();
                p.id = readString (entry, "id", fresh);
                if (p.id.empty() || takenIds.count (p.id) > 0)
                    p.id = fresh;
                takenNames.insert (lowerAscii (p.name));
                takenIds.insert (p.id);
                list.push_back (std::move (p));
                ++count;
            }
            catch (const std::exception& e)
            {
                ++skipped;
                std::fprintf (stderr, "[Vantelo] Older preset %zu not imported: %s\n", number, e.what());
            }
        }

        if (! writeMigrated (
                stored.document, { list.begin() + std::ptrdiff_t (stored.presets.size()), list.end() }, &told.writeFailure))
            return tell (0);
        if (count > 0)
            std::fprintf (stderr, "[Vantelo] Migrated %d legacy custom preset(s) from Electron\n", count);
        told.skipped = skipped;
        return tell (count);
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "[Vantelo] Legacy preset migration failed: %s\n", e.what());
        return tell (0);
    }
}

std::filesystem::path PresetManager::olderPresetsPath() const
{
    return vantelo::utf8ToPath (userHomeDirectory()) / ".vantelo" / "custom-presets.json";
}
