#pragma once
// Paths cross the program as UTF-8 strings. On this platform the native path text is the
// byte string itself, so both conversions copy bytes unchanged (no validation, no
// normalisation): a file name that is not valid UTF-8 still round-trips.

#include <filesystem>
#include <functional>
#include <string>

namespace vantelo
{
std::filesystem::path utf8ToPath (const std::string& utf8);
std::string pathToUtf8 (const std::filesystem::path& path);

/** Whether path names no file but a folder: its last part is empty ("exp/"), "." or "..". */
bool namesNoFile (const std::filesystem::path& path);
/** The folder a file at path lies in: its parent, or "." for a bare name. */
std::filesystem::path folderOf (const std::filesystem::path& path);
} // namespace vantelo

// Native file drag-and-drop exists only on other platforms; here files come through the
// file dialogs, so these hooks do nothing and never call their handlers.
void setupNativeFileDrop (void* nativeWindow, std::function<void (const std::string&)> onDrop, std::function<void (bool)> onHover);
void teardownNativeFileDrop();
bool vanteloNativeDropInProgress();
