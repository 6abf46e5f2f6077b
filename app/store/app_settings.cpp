#include "store/app_settings.h"

#include "model/quoted_name.h"
#include "store/json_file.h"
#include "store/path_utf8.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <limits>

using nlohmann::json;

namespace
{
bool fitsInt32 (const json& v)
{
    if (v.is_number_unsigned())
        return v.get<uint64_t>() <= static_cast<uint64_t> (std::numeric_limits<int32_t>::max());
    const auto i = v.get<int64_t>();
    return i >= std::numeric_limits<int32_t>::min() && i <= std::numeric_limits<int32_t>::max();
}

/** Folder names read from disk need not be valid UTF-8, which the JSON writer refuses;
    such a field is written empty so the other settings still persist. */
std::string storable (const std::string& text)
{
    return vantelo::isValidUtf8 (text) ? text : std::string();
}
} // namespace

AppSettings::AppSettings()
{
    const auto dir = appDataDirectory();
    folderProblem = vantelo::ensureDirectory (dir, &folderOpenToOthers);
    settingsPath = dir / "app-settings.json";
}

AppSettings::AppSettings (const std::string& folder)
{
    const auto dir = vantelo::utf8ToPath (folder);
    folderProblem = vantelo::ensureDirectory (dir, &folderOpenToOthers);
    settingsPath = dir / "app-settings.json";
}

std::filesystem::path AppSettings::appDataDirectory() const
{
    return vantelo::configurationDirectory();
}

void AppSettings::keepDamagedFile (const std::string& reason)
{
    // The next change writes a new file; what the user had stays beside it.
    if (const auto aside = vantelo::keepAside (settingsPath))
    {
        const std::string name = vantelo::pathToUtf8 (aside->filename());
        std::fprintf (stderr, "[Vantelo] Failed to load app settings: %s; it is kept as %s\n", reason.c_str(), name.c_str());
        loadProblem = "Couldn't read your settings: " + reason + ". The file is kept as " + name + " in "
            + vantelo::quotedName (vantelo::pathToUtf8 (settingsPath.parent_path())) + ", and the defaults are used.";
    }
    else
        cannotLoad (reason);
}

void AppSettings::cannotLoad (const std::string& reason)
{
    std::fprintf (stderr, "[Vantelo] Failed to load app settings: %s\n", reason.c_str());
    loadProblem = "Couldn't read your settings: " + reason + " — the defaults are used.";
}

void AppSettings::load()
{
    loadProblem.clear();
    if (! folderProblem.empty())
    {
        loadProblem = "Couldn't use the configuration folder " + vantelo::pathToUtf8 (settingsPath.parent_path()) + ": "
            + folderProblem + " — settings and presets are the defaults and are not kept.";
        return;
    }
    json j;
    try
    {
        j = vantelo::readJsonFile (settingsPath, vantelo::kMaxSettingsFileBytes);
    }
    catch (const vantelo::ConfigFileError& e)
    {
        // No file yet (nor its folder) is no problem; one reached only through a link that
        // must not be followed is.
        if (e.missing())
            return;
        // A file that is no use as it stands (a pipe, a link to a device, a huge or
        // damaged file) is kept aside; one that cannot be read just now is left alone.
        if (e.damaged())
            keepDamagedFile (e.what());
        else
            cannotLoad (e.what());
        return;
    }
    catch (const std::exception& e)
    {
        cannotLoad (e.what());
        return;
    }
    if (! j.is_object())
    {
        keepDamagedFile ("the file holds no settings");
        return;
    }
    try
    {
        if (auto it = j.find ("exportFormat"); it != j.end() && it->is_string())
            exportFormat = vantelo::ExportFormats::fromString (it->get<std::string>());
        if (auto it = j.find ("exportBitDepth"); it != j.end() && it->is_number_integer())
            exportBitDepth = (it->is_number_unsigned() ? it->get<uint64_t>() == 16u : it->get<int64_t>() == 16)
                ? vantelo::ExportBitDepth::bits16
                : vantelo::ExportBitDepth::bits24;
        if (auto it = j.find ("lastExportDir"); it != j.end() && it->is_string())
            lastExportDir = it->get<std::string>();
        if (auto it = j.find ("lastInputDir"); it != j.end() && it->is_string())
            lastInputDir = it->get<std::string>();
        if (auto it = j.find ("dismissedUpdateVersion"); it != j.end() && it->is_string())
            dismissedUpdateVersion = it->get<std::string>();

        // The geometry is carried along only when all four values are sane 32-bit integers.
        const char* keys[] = { "windowX", "windowY", "windowWidth", "windowHeight" };
        bool valid = true;
        for (const char* key : keys)
        {
            auto it = j.find (key);
            valid = valid && it != j.end() && it->is_number_integer() && fitsInt32 (*it);
        }
        if (valid && j["windowWidth"].get<int64_t>() >= 1 && j["windowHeight"].get<int64_t>() >= 1)
        {
            windowX = static_cast<int32_t> (j["windowX"].get<int64_t>());
            windowY = static_cast<int32_t> (j["windowY"].get<int64_t>());
            windowWidth = static_cast<uint32_t> (j["windowWidth"].get<int64_t>());
            windowHeight = static_cast<uint32_t> (j["windowHeight"].get<int64_t>());
            hasWindowGeometry = true;
        }
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "[Vantelo] Failed to load app settings: %s\n", e.what());
    }
}

bool AppSettings::serialise (std::string& text, std::string& error) const
{
    try
    {
        json j;
        j["version"] = 1;
        j["exportFormat"] = vantelo::ExportFormats::toString (exportFormat);
        j["exportBitDepth"] = static_cast<int> (exportBitDepth);
        j["lastExportDir"] = storable (lastExportDir);
        j["lastInputDir"] = storable (lastInputDir);
        j["dismissedUpdateVersion"] = storable (dismissedUpdateVersion);
        if (hasWindowGeometry)
        {
            j["windowX"] = windowX;
            j["windowY"] = windowY;
            j["windowWidth"] = static_cast<int64_t> (static_cast<int32_t> (windowWidth));
            j["windowHeight"] = static_cast<int64_t> (static_cast<int32_t> (windowHeight));
        }
        text = j.dump (2);
        return true;
    }
    catch (const std::exception& e)
    {
        error = e.what();
        return false;
    }
}

bool AppSettings::save (std::string* error) const
{
    // The text is produced before the file is touched, so a failure leaves it intact.
    std::string text, reason;
    if (! serialise (text, reason))
    {
        if (error != nullptr)
            *error = reason;
        else
            std::fprintf (stderr, "[Vantelo] Failed to save app settings: %s\n", reason.c_str());
        return false;
    }
    if (refusedByFolder (error))
        return false;
    // An older text still queued must not land after this newer one.
    flushBackgroundWrites();
    return vantelo::writeFileAtomically (settingsPath, text, error);
}

void AppSettings::saveInBackground (vantelo::SerialFileWriter::Done done)
{
    std::string text, reason;
    if (! serialise (text, reason))
    {
        if (done)
            done (false, reason);
        return;
    }
    if (refusedByFolder (&reason))
    {
        if (done)
            done (false, reason);
        return;
    }
    if (! writer)
        writer = std::make_unique<vantelo::SerialFileWriter>();
    writer->write (settingsPath, std::move (text), std::move (done));
}

bool AppSettings::refusedByFolder (std::string* error) const
{
    // A folder that other users may write to (said at the start) takes no file: the
    // settings of this run are kept in memory only.
    if (! folderOpenToOthers)
        return false;
    if (error != nullptr)
        *error = "the configuration folder " + vantelo::pathToUtf8 (settingsPath.parent_path()) + " is not used: " + folderProblem;
    return true;
}

void AppSettings::flushBackgroundWrites() const
{
    if (writer)
        writer->flush();
}

bool AppSettings::setExportFormat (vantelo::ExportFormat format, std::string* error)
{
    if (format == exportFormat)
        return true;
    exportFormat = format;
    return save (error);
}

bool AppSettings::setExportBitDepth (vantelo::ExportBitDepth depth, std::string* error)
{
    if (depth == exportBitDepth)
        return true;
    exportBitDepth = depth;
    return save (error);
}

void AppSettings::setLastExportDir (const std::string& dir)
{
    if (dir != lastExportDir)
    {
        lastExportDir = dir;
        save();
    }
}

void AppSettings::setLastInputDir (const std::string& dir)
{
    if (dir != lastInputDir)
    {
        lastInputDir = dir;
        save();
    }
}

void AppSettings::setDismissedUpdateVersion (const std::string& version)
{
    if (version != dismissedUpdateVersion)
    {
        dismissedUpdateVersion = version;
        save();
    }
}

void AppSettings::setWindowGeometry (int x, int y, unsigned width, unsigned height)
{
    if (width == 0 || height == 0)
        return;
    if (hasWindowGeometry && x == windowX && y == windowY && width == windowWidth && height == windowHeight)
        return;
    windowX = x;
    windowY = y;
    windowWidth = width;
    windowHeight = height;
    hasWindowGeometry = true;
    save();
}
