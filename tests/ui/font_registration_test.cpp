// Font files beside the program: every file that cannot be registered is reported once,
// with its full path and a reason, and the others are still registered. A character the
// program's faces lack goes to the system face made for it: emoji to the colour face.

#include "emoji_data.h"
#include "font_registration.h"
#include "shown_text.h"
#include "ui_test_app.h"

#include <QFileInfo>
#include <QFontInfo>
#include <QGlyphRun>
#include <QProcess>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
std::string readAll (std::FILE* f)
{
    std::rewind (f);
    std::string text;
    char buffer[512];
    while (auto n = std::fread (buffer, 1, sizeof (buffer), f))
        text.append (buffer, n);
    return text;
}
} // namespace

TEST (FontRegistration, ReportsMissingAndBrokenFilesAndKeepsTheRest)
{
    // The program's own faces first, as the program has them: what is registered below is
    // then this test's alone.
    programFonts();
    const fs::path dir = fs::temp_directory_path() / "font_registration_fixture";
    fs::remove_all (dir);
    fs::create_directories (dir);
    // One real face from the system package, one file that is no font, the rest missing.
    fs::copy_file ("/usr/share/fonts/opentype/inter/Inter-Regular.otf", dir / "Inter-Regular.ttf");
    std::ofstream (dir / "Inter-Bold.ttf") << "not a font";

    std::FILE* errors = std::tmpfile();
    ASSERT_NE (errors, nullptr);
    const int registered = vantelo::ui::registerFonts (dir.string(), errors);
    const std::string text = readAll (errors);
    std::fclose (errors);

    EXPECT_EQ (registered, 1);
    const std::string prefix = "Font registration failed for " + dir.string() + "/";
    EXPECT_NE (text.find (prefix + "Inter-Bold.ttf: not a usable font\n"), std::string::npos) << text;
    EXPECT_NE (text.find (prefix + "Inter-Light.ttf: file not found\n"), std::string::npos) << text;
    EXPECT_EQ (text.find ("Inter-Regular.ttf"), std::string::npos) << text;
    size_t lines = 0;
    for (char c : text)
        lines += c == '\n';
    EXPECT_EQ (lines, 16u);
    // The order is fixed: Light is reported before the tabular faces.
    EXPECT_LT (text.find ("Inter-Light.ttf"), text.find ("InterTabular-Regular.ttf"));
    fs::remove_all (dir);
}

TEST (FontRegistration, FolderIsBesideTheExecutable)
{
    const auto folder = vantelo::ui::fontsFolder();
    EXPECT_EQ (fs::path (folder).filename(), "fonts");
    EXPECT_EQ (fs::path (folder).parent_path(), fs::canonical ("/proc/self/exe").parent_path());
}

// A system whose font configuration lists no text face, only the colour one: the program
// says so, rather than leave symbols typed as text to the colour face without a word. Run
// in a process of its own, whose font configuration names only that face.
TEST (FontRegistration, ASystemWithNoTextFaceIsSaidOnStandardError)
{
    if (qEnvironmentVariableIsSet ("VANTELO_ONLY_THE_COLOUR_FACE"))
    {
        uiTestApp();
        vantelo::ui::orderFallbackFaces (stderr);
        return;
    }
    const fs::path dir = fs::temp_directory_path() / "font_configuration_fixture";
    fs::remove_all (dir);
    fs::create_directories (dir);
    std::ofstream (dir / "fonts.conf") << "<?xml version=\"1.0\"?>\n<fontconfig><dir>/usr/share/fonts/truetype/noto</dir>"
                                       << "<cachedir>" << (dir / "cache").string() << "</cachedir></fontconfig>\n";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert ("FONTCONFIG_FILE", QString::fromStdString ((dir / "fonts.conf").string()));
    environment.insert ("VANTELO_ONLY_THE_COLOUR_FACE", "1");
    environment.insert ("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment (environment);
    child.start (QString::fromStdString (fs::canonical ("/proc/self/exe").string()),
                 { QStringLiteral ("--gtest_filter=FontRegistration.ASystemWithNoTextFaceIsSaidOnStandardError") });
    ASSERT_TRUE (child.waitForFinished (120000)) << "the child never finished";
    const QString said = QString::fromUtf8 (child.readAllStandardError());
    fs::remove_all (dir);
    ASSERT_TRUE (QFileInfo::exists ("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf")) << "the colour face is not installed";
    EXPECT_TRUE (
        said.contains ("[Vantelo] No text face on this system: symbols typed as text are drawn by the colour emoji face\n"))
        << said.toStdString();
}

namespace
{
/** The glyph runs of `text` laid out on one line in `family` at 24 pixels: each run's font
    is the face that draws it, the family's own or the one a missing character fell back to. */
QList<QGlyphRun> glyphRunsOf (const QString& text, const QString& family)
{
    QFont font (family);
    font.setPixelSize (24);
    QTextLayout layout (text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    return layout.glyphRuns();
}

/** The faces that draw `text` laid out in `family`, one entry per glyph. */
QStringList facesOf (const QString& text, const QString& family)
{
    QStringList faces;
    for (const QGlyphRun& run : glyphRunsOf (text, family))
        for (qsizetype i = 0; i < run.glyphIndexes().size(); ++i)
            faces << run.rawFont().familyName();
    return faces;
}

/** The faces that put ink on the page for `text` laid out in `family`, one entry per glyph
    that is drawn as more than nothing. */
QStringList inkingFacesOf (const QString& text, const QString& family)
{
    QStringList faces;
    for (const QGlyphRun& run : glyphRunsOf (text, family))
        for (const quint32 glyph : run.glyphIndexes())
            if (! run.rawFont().boundingRect (glyph).isEmpty())
                faces << run.rawFont().familyName();
    return faces;
}
} // namespace

TEST (FontRegistration, TheColourFaceDrawsEmojiAndTheRareCharacterFaceOnlyWhatOnlyItHas)
{
    uiTestApp();
    ASSERT_EQ (programFonts(), 17);
    const QString emoji = vantelo::ui::colourEmojiFace();
    ASSERT_FALSE (emoji.isEmpty()) << "this system has no colour emoji face";
    const QStringList families = { "Inter", "Inter Plain", "Inter Tabular", "Inter Code" };

    // Each sequence, as the window gives it, is one glyph of the colour face, drawn in colour
    // (the colour face draws a few in greys of its own).
    const struct
    {
        const char* what;
        QString sequence;
        bool coloured;
    } sequences[] = {
        { "flags", QStringLiteral ("🇯🇵"), true },
        { "flags", QStringLiteral ("🇫🇷"), true },
        { "a skin tone", QStringLiteral ("👍🏽"), true },
        { "a family joined", QStringLiteral ("👨‍👩‍👧"), false },
        { "the rainbow flag", QStringLiteral ("🏳️‍🌈"), true },
        { "a symbol with a skin tone", QStringLiteral ("☝🏽"), true },
        { "single emoji", QStringLiteral ("🎵"), true },
        { "single emoji", QStringLiteral ("🎹"), true },
        { "single emoji", QStringLiteral ("😀"), true },
        { "single emoji", QStringLiteral ("💔"), true },
        { "single emoji", QStringLiteral ("🔥"), true },
        { "single emoji", QStringLiteral ("✨"), true },
        { "single emoji", QStringLiteral ("🎧"), false },
    };
    for (const QString& family : families)
        for (const auto& s : sequences)
        {
            SCOPED_TRACE (family.toStdString() + ", " + s.what + ": " + s.sequence.toStdString());
            const QString shown = vantelo::ui::Typeset::shown (s.sequence);
            EXPECT_EQ (facesOf (shown, family), QStringList { emoji });
            if (s.coloured)
            {
                EXPECT_TRUE (vantelo::ui::drawnInColour (shown, QFont (family)));
            }
        }

    // A sign that is text alone is drawn by the colour face inside a sequence joined after a
    // person, as one picture; only the emoji selector after it, which draws nothing, comes
    // from another face.
    for (const QString& family : families)
        for (const QString& sequence :
             { QStringLiteral ("🏃‍♀️"), QStringLiteral ("🧑🏽‍⚕️"), QStringLiteral ("👨‍✈️") })
        {
            SCOPED_TRACE (family.toStdString() + ": " + sequence.toStdString());
            const QString shown = vantelo::ui::Typeset::shown (sequence);
            EXPECT_EQ (inkingFacesOf (shown, family), QStringList { emoji });
            EXPECT_TRUE (vantelo::ui::drawnInColour (shown, QFont (family)));
        }

    // Every character of the flags' letters and the pictographs and faces that the colour
    // face has and that is an emoji by default or a part of a sequence is drawn by it,
    // whatever other face also has some of them.
    const EmojiData data = readEmojiData();
    ASSERT_TRUE (data.read) << "the emoji data of the unicode-data package is missing";
    QFont emojiFont (emoji);
    emojiFont.setStyleStrategy (QFont::NoFontMerging);
    const QRawFont emojiRaw = QRawFont::fromFont (emojiFont);
    int checked = 0;
    for (const auto& [first, last] : { std::pair (0x1F1E6u, 0x1F1FFu), std::pair (0x1F300u, 0x1F64Fu) })
        for (char32_t c = first; c <= last; ++c)
            if (emojiRaw.supportsCharacter (c) && (data.byDefault.count (c) > 0 || data.inSequences.count (c) > 0))
            {
                ++checked;
                EXPECT_EQ (facesOf (QString::fromUcs4 (&c, 1), "Inter Plain"), QStringList { emoji })
                    << "U+" << std::hex << uint32_t (c);
            }
    EXPECT_GT (checked, 650);

    // The rarer Chinese characters are drawn, by a face of their own; the common ones, kana
    // and Hangul by the face the system has for them, not that one.
    const QStringList rare = facesOf (QStringLiteral ("𠀀𪜀"), "Inter Plain");
    ASSERT_EQ (rare.size(), 2);
    for (const QString& face : rare)
        EXPECT_TRUE (face != emoji && ! face.startsWith ("Inter")) << face.toStdString();
    for (const QString& face : facesOf (QStringLiteral ("环境声音風景ひらがなカタカナ소리"), "Inter Plain"))
        EXPECT_FALSE (rare.contains (face)) << face.toStdString();
}

TEST (FontRegistration, SymbolsOfTextPresentationAreDrawnAsTextWhereATextFaceHasThemAndEmojiByDefaultInColour)
{
    uiTestApp();
    ASSERT_EQ (programFonts(), 17);
    const QString emoji = vantelo::ui::colourEmojiFace();
    ASSERT_FALSE (emoji.isEmpty()) << "this system has no colour emoji face";
    const EmojiData data = readEmojiData();
    ASSERT_TRUE (data.read) << "the emoji data of the unicode-data package is missing";
    // Every text face the system has, whichever the desktop would ask first.
    const SystemTextFaces textFaces (emoji);
    int asText = 0;
    int colourOnly = 0;
    for (const char* family : { "Inter", "Inter Plain", "Inter Tabular", "Inter Code" })
        for (const int weight : { 400, 700 })
        {
            QFont font (QString::fromLatin1 (family));
            font.setWeight (QFont::Weight (weight));
            for (const char32_t c : data.emoji)
            {
                const QString one = QString::fromUcs4 (&c, 1);
                SCOPED_TRACE (std::string (family) + " " + std::to_string (weight) + ": U+"
                              + QString::number (uint32_t (c), 16).toUpper().toStdString());
                const QStringList faces = facesDrawing (one, font);
                ASSERT_EQ (faces.size(), 1);
                const std::string face = faces.first().toStdString();
                // The program's own face draws what it has, whatever the character.
                if (faceHolds (QFontInfo (font).family(), c))
                    continue;
                if (data.byDefault.count (c) > 0)
                {
                    EXPECT_EQ (face, emoji.toStdString());
                }
                // Qt chooses a face for one character at a time: a part of a joined or toned
                // sequence comes from the colour face even alone, or the sequence would fall apart.
                else if (data.inSequences.count (c) == 0 && textFaces.hold (c))
                {
                    ++asText;
                    EXPECT_NE (face, emoji.toStdString());
                    EXPECT_FALSE (vantelo::ui::drawnInColour (one, font));
                    // Drawn, not an empty glyph of a face that only lists it.
                    QTextLayout layout (one, font);
                    layout.beginLayout();
                    layout.createLine();
                    layout.endLayout();
                    EXPECT_FALSE (layout.boundingRect().isEmpty());
                    for (const QGlyphRun& run : layout.glyphRuns())
                        EXPECT_FALSE (run.rawFont().boundingRect (run.glyphIndexes().first()).isEmpty());
                }
                else
                {
                    ++colourOnly;
                    EXPECT_EQ (face, emoji.toStdString()) << "no text face has it";
                }
            }
        }
    // Each text face after the first, made from a face the system asks later, holds only
    // symbols of text presentation: nothing else it has comes before the colour face, whatever
    // its outlines (TrueType or PostScript).
    const QStringList made = vantelo::ui::textSymbolFaces();
    ASSERT_GE (made.size(), 2) << "the install list's faces give more than one text face";
    for (qsizetype i = 1; i < made.size(); ++i)
    {
        QFont font (made[i]);
        font.setStyleStrategy (QFont::NoFontMerging);
        const QRawFont face = QRawFont::fromFont (font);
        ASSERT_EQ (face.familyName(), made[i]);
        int held = 0;
        for (char32_t c = 0x20; c < 0x20000; ++c)
            if (face.supportsCharacter (c))
            {
                ++held;
                EXPECT_TRUE (data.emoji.count (c) > 0 && data.byDefault.count (c) == 0 && data.inSequences.count (c) == 0)
                    << made[i].toStdString() << ": U+" << QString::number (uint32_t (c), 16).toUpper().toStdString();
            }
        EXPECT_GT (held, 0) << made[i].toStdString();
    }
    // With the faces the install list gives, seventy symbols per family and weight are drawn
    // as text, and the colour face draws forty or more that no text face has or a sequence holds.
    EXPECT_GE (asText, 8 * 70);
    EXPECT_GE (colourOnly, 8 * 40);
}

// A presentation selector after a character asks for it as text (U+FE0E) or in colour
// (U+FE0F); the name as the window gives it draws it so wherever a face here draws it that
// way, in each of the program's families. Without a selector an emoji by default is a
// picture and a character of text presentation text. Judged by the emoji data and by the
// pixels drawn: text in one colour has none of another.
TEST (FontRegistration, APresentationSelectorAsksForTextOrColourWhereAFaceDrawsItThatWay)
{
    uiTestApp();
    ASSERT_EQ (programFonts(), 17);
    const QString emoji = vantelo::ui::colourEmojiFace();
    ASSERT_FALSE (emoji.isEmpty()) << "this system has no colour emoji face";
    const EmojiData data = readEmojiData();
    ASSERT_TRUE (data.read) << "the emoji data of the unicode-data package is missing";
    const PresentationCases cases (data, SystemTextFaces (emoji), emoji);
    // With the faces the install list gives: 57 emoji by default, drawn in colour unasked
    // and standing in no sequence, that a text face has; and 61 characters of text
    // presentation that a text face draws and the colour face has as colour pictures.
    EXPECT_GE (cases.emojiByDefault.size(), 50u);
    EXPECT_GE (cases.textByDefault.size(), 50u);

    const std::vector<PresentationRow> table = presentationRows (cases.emojiByDefault, cases.textByDefault);
    for (const char* family : { "Inter", "Inter Plain", "Inter Tabular", "Inter Code" })
        for (const auto& row : table)
            for (const char32_t c : row.characters)
            {
                const QString typed = QString::fromUcs4 (&c, 1) + row.selector;
                SCOPED_TRACE (std::string (family) + ", " + row.kind + ", " + row.asked + " asked: U+"
                              + QString::number (uint32_t (c), 16).toUpper().toStdString());
                // After a letter, as in a name.
                const QString shown = vantelo::ui::Typeset::shown (QLatin1Char ('a') + typed).mid (1);
                EXPECT_EQ (vantelo::ui::drawnInColour (shown, QFont (QString::fromLatin1 (family))), row.coloured);
                EXPECT_EQ (inkingFacesOf (shown, QString::fromLatin1 (family)).size(), 1);
            }
}
