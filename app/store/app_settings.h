#pragma once
// The user's persisted preferences ("app-settings.json" in the configuration folder).
// Loaded once at start-up; every setter that changes a value rewrites the file.

#include "model/export_formats.h"
#include "store/serial_file_writer.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

class AppSettings
{
public:
    AppSettings();
    explicit AppSettings (const std::string& folder);

    std::filesystem::path appDataDirectory() const;

    /** Reads the file; what the window should say of a file or folder that could not be
        used is left in loadProblem. */
    void load();
    /** Writes every field; false when the file could not be written (the old one stays).
        A file that cannot be written is silent; a value that cannot be written as JSON
        prints the save-failure line, unless the caller asks for the reason in error. */
    bool save (std::string* error = nullptr) const;
    /** Writes every field as save does, on a writer thread of its own: the call returns at
        once and done is told the outcome on that thread. Writes run in the order asked,
        a later save waits for the earlier ones, and the destructor finishes them. */
    void saveInBackground (vantelo::SerialFileWriter::Done done);
    /** Waits until every write asked of saveInBackground has ended. */
    void flushBackgroundWrites() const;

    /** The export choices report a failed write (false, with the reason in error when
        given) so the settings panel's handlers can say so; the new value stays in effect
        either way. Setting the value held already writes nothing and returns true. */
    bool setExportFormat (vantelo::ExportFormat format, std::string* error = nullptr);
    bool setExportBitDepth (vantelo::ExportBitDepth depth, std::string* error = nullptr);
    void setLastExportDir (const std::string& dir);
    void setLastInputDir (const std::string& dir);
    void setDismissedUpdateVersion (const std::string& version);
    void setWindowGeometry (int x, int y, unsigned width, unsigned height);

    std::filesystem::path settingsPath;
    vantelo::ExportFormat exportFormat = vantelo::ExportFormat::wav;
    vantelo::ExportBitDepth exportBitDepth = vantelo::ExportBitDepth::bits24;
    std::string lastExportDir;
    std::string lastInputDir;
    std::string dismissedUpdateVersion;
    bool hasWindowGeometry = false;
    int32_t windowX = 0;
    int32_t windowY = 0;
    uint32_t windowWidth = 0;
    uint32_t windowHeight = 0;
    /** Why the configuration folder cannot be used (made, or reached through no
        neighbour's link); empty when it can. */
    std::string folderProblem;
    /** The folder is there but other users may write to it: nothing in it is read or written. */
    bool folderOpenToOthers = false;
    /** What the last load could not use, as the window says it; empty when all was read. */
    std::string loadProblem;

private:
    /** The file's text; nothing, with the reason in error, when a value cannot be JSON. */
    bool serialise (std::string& text, std::string& error) const;
    /** Moves a settings file that is no use as it stands (not JSON, not a regular file, too
        large) aside, so no save writes over it, and says so in one line with the reason. */
    void keepDamagedFile (const std::string& reason);
    /** Notes a file that could not be read just now: left as it is, the defaults used. */
    void cannotLoad (const std::string& reason);
    /** True, with why in error, when the configuration folder may not take the file. */
    bool refusedByFolder (std::string* error) const;

    std::unique_ptr<vantelo::SerialFileWriter> writer = std::make_unique<vantelo::SerialFileWriter>();
};
