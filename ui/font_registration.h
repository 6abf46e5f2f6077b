#pragma once
// The program's font files: seventeen Inter faces in the folder "fonts" beside the executable,
// and the order in which system faces stand in for a character they lack.

#include <QFont>
#include <QString>

#include <cstdio>
#include <string>

namespace vantelo::ui
{
/** The folder "fonts" beside the running executable, or "fonts" (relative to the working
    directory) when the executable's path cannot be read. */
std::string fontsFolder();

/** Registers the seventeen font files of `folder` in their fixed order. Each file that cannot be
    registered is reported on `errors` as "Font registration failed for <path>: <reason>"
    and skipped. Then orders the fallback faces (orderFallbackFaces).
    Returns the number registered. Needs a QGuiApplication. */
int registerFonts (const std::string& folder, std::FILE* errors);

/** Whether `text` drawn in `font` (at 32 pixels, black on white) paints any pixel of a
    colour, not only greys. Needs a QGuiApplication. */
bool drawnInColour (const QString& text, const QFont& font);

/** The family of the system's colour emoji face, the one the desktop names "emoji", or an
    empty string when it has no face that draws emoji in colour. Needs a QGuiApplication. */
QString colourEmojiFace();

/** The family of a text face for symbols (arrows, card suits, check marks, signs) that draws
    none of the characters that are emoji by default, nor any part of an emoji sequence joined
    with U+200D or given a skin tone: the system's DejaVu Sans with those left out of its
    character map, registered under a name of its own. Empty when the system lacks that face.
    Needs a QGuiApplication. */
QString textSymbolFace();

/** Orders the faces asked, after the program's own, for a character the program's families
    (Inter, Inter Plain, Inter Tabular, Inter Code) lack: first textSymbolFace, then the colour
    emoji face, then the system's. So a symbol typed as text is drawn as text, and emoji,
    flags and skin tones are drawn whole and in colour, before any other system face that
    happens to have some of them. Nothing changes when the system has no colour emoji face. */
void orderFallbackFaces();
} // namespace vantelo::ui
