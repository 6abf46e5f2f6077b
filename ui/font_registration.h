#pragma once
// The program's font files: seventeen Inter faces in the folder "fonts" beside the executable.

#include <cstdio>
#include <string>

namespace vantelo::ui
{
/** The folder "fonts" beside the running executable, or "fonts" (relative to the working
    directory) when the executable's path cannot be read. */
std::string fontsFolder();

/** Registers the seventeen font files of `folder` in their fixed order. Each file that cannot be
    registered is reported on `errors` as "Font registration failed for <path>: <reason>"
    and skipped. Returns the number registered. Needs a QGuiApplication. */
int registerFonts (const std::string& folder, std::FILE* errors);
} // namespace vantelo::ui
