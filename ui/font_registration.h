#pragma once
// The program's font files: seventeen Inter faces in the folder "fonts" beside the executable,
// and the order in which system faces stand in for a character they lack.

#include <QFont>
#include <QString>
#include <QStringList>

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

/** The families of the text faces for symbols (arrows, card suits, check marks, signs, a
    pause sign) that draw none of the characters that are emoji by default, nor any part of
    an emoji sequence joined with U+200D or given a skin tone: copies, made in memory under
    names of their own, of the system's text faces in the order its font configuration
    (fontconfig) asks them for sans-serif text. The first is the desktop's own text face with
    all else it draws; each later one holds only the symbols of text presentation that no
    face before it has. Made once; a face that cannot be used, and a system with none, is
    said on `errors` then. Needs a QGuiApplication. */
QStringList textSymbolFaces (std::FILE* errors = stderr);

/** The character that draws c as a presentation selector after it asks: as text (U+FE0E)
    when `asText`, in colour (U+FE0F) otherwise. A character of the Private Use planes that a
    face the program made holds, with the glyph of c from a text face or from the colour face;
    0 when the way asked is the one c is drawn without a selector, or no such face has c. Qt
    chooses a face for one character at a time and passes over the selector, so a character
    itself is drawn the one way whatever follows it; its stand-in is drawn the other. Known
    once orderFallbackFaces has run. */
char32_t presentationStandIn (char32_t c, bool asText);

/** The family of the system's face whose glyph presentationStandIn (c, asText) draws, for
    text laid out by parts in faces of their own (a field the user types in), or an empty
    string where it gives none. */
QString presentationFace (char32_t c, bool asText);

/** Orders the faces asked, after the program's own, for a character the program's families
    (Inter, Inter Plain, Inter Tabular, Inter Code) lack: first textSymbolFaces, then the
    colour emoji face, then the system's. So a symbol typed as text is drawn as text wherever
    a text face on the system has it, and emoji, flags and skin tones are drawn whole and in
    colour, before any other system face that happens to have some of them. Last comes the
    copy of the colour face that draws the stand-ins of presentationStandIn. Nothing changes
    when the system has no colour emoji face. */
void orderFallbackFaces (std::FILE* errors = stderr);
} // namespace vantelo::ui
