#pragma once
// Choosing a file to open and an export target: the desktop portal's file chooser
// first, then zenity, then kdialog. Each call blocks until the user has chosen or
// given up; an empty result means nothing was chosen, whatever the reason.

#include "model/export_formats.h"

#include <optional>
#include <string>

namespace FileDialogs
{
std::optional<std::string> openAudioFile (const std::string& startFolder);
/** The target path, always ending in "." and the format's extension. */
std::optional<std::string> saveAudioFile (const std::string& suggestedName, vantelo::ExportFormat format,
                                          const std::string& startFolder);
std::optional<std::string> saveWAVFile (const std::string& suggestedName);

/** The path with "." + extension appended unless it already ends so (ASCII case-insensitive). */
std::string ensureExtension (std::string path, const std::string& extension);
} // namespace FileDialogs
