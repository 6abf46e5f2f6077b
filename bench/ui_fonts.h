#pragma once
// The UI benchmarks take the build's font folder as their first argument, so text is laid
// out with the program's own fonts as it is when the program runs.

#include "font_registration.h"

#include <QDir>
#include <QFontDatabase>
#include <QString>

namespace bench
{
/** Registers every TrueType font of the folder named by argv[1], when there is one, and
    orders the fallback faces as the program does. */
inline void registerFonts (int argc, char** argv)
{
    if (argc > 1)
        for (const auto& file : QDir (QString::fromLocal8Bit (argv[1])).entryInfoList ({ "*.ttf" }))
            QFontDatabase::addApplicationFont (file.absoluteFilePath());
    vantelo::ui::orderFallbackFaces();
}
} // namespace bench
