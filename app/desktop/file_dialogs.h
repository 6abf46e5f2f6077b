#pragma once
// Choosing a file to open and an export target: the desktop portal's file chooser
// first, then zenity, then kdialog. Each call blocks its thread until the user has chosen
// or given up (the window runs them on a thread of their own); an empty result means
// nothing was chosen, whatever the reason.

#include "model/export_formats.h"

#include <atomic>
#include <optional>
#include <string>

namespace FileDialogs
{
// A dialog whose `stop` turns true is closed (the portal's request, or the zenity or
// kdialog process once vantelo::endCapturedChildren has ended it) and answers nothing: the
// program's end must not wait for the user.
std::optional<std::string> openAudioFile (const std::string& startFolder, const std::atomic<bool>* stop = nullptr);
/** The target path, ending in "." and the format's extension unless the answer names a
    folder rather than a file (see ensureExtension). */
std::optional<std::string> saveAudioFile (const std::string& suggestedName, vantelo::ExportFormat format,
                                          const std::string& startFolder, const std::atomic<bool>* stop = nullptr);
std::optional<std::string> saveWAVFile (const std::string& suggestedName);

/** The path with "." + extension appended unless it already ends so (ASCII case-insensitive)
    or names no file: empty, or ending in "/", "." or "..". */
std::string ensureExtension (std::string path, const std::string& extension);
} // namespace FileDialogs
