// A path quoted in a message the program built (the error banner's, the toast's) is drawn
// as the path it is: its folders from left to right whatever script a folder is written in,
// and the sentence around it in its own order. A name's own directional marks are drawn as
// the marks they are, and a soft hyphen is drawn as wide as it is measured.

#include "font_registration.h"
#include "model/quoted_name.h"
#include "shown_text.h"
#include "ui_test_app.h"

#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <string>

TEST (ShownText, AQuotedPathKeepsItsFoldersInOrderWhateverItsFirstFoldersScript)
{
    uiTestApp();
    const char* paths[] = {
        "\u05E9\u05DC\u05D5\u05DD/12/\u05E2\u05D5\u05DC\u05DD/take.wav", // Hebrew first folder, digits
        "\u0645\u0644\u0641\u0627\u062A 5/\u0635\u0648\u062A/34", // Arabic folders only
        "/tmp/\u05E9\u05DC\u05D5\u05DD/12", // a Latin root, a Hebrew folder
        "x/y/z",
        "take\u200F 1-2/mix\u200E/\u061C34", // a folder's marks order only that folder

    };
    for (const char* path : paths)
    {
        SCOPED_TRACE (path);
        const QString drawn = vantelo::ui::Typeset::message (
            vantelo::ui::shownMessage (QString::fromStdString ("the folder " + vantelo::quotedName (path) + " cannot be made")));
        QTextLayout layout (drawn, QFont());
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth (1e6);
        layout.endLayout();
        ASSERT_EQ (layout.lineCount(), 1);

        // Every folder separator lies to the right of the one before it, and the sentence's
        // own words to either side.
        const qsizetype first = drawn.indexOf (QLatin1Char ('/')), made = drawn.indexOf (QLatin1String (" cannot"));
        ASSERT_GE (first, 0);
        qreal last = line.cursorToX (int (drawn.indexOf (QLatin1String ("folder"))) + 6);
        for (qsizetype i = first; i >= 0; i = drawn.indexOf (QLatin1Char ('/'), i + 1))
        {
            const qreal x = line.cursorToX (int (i));
            EXPECT_GT (x, last) << "the separator at " << i << " of " << drawn.toStdString();
            last = x;
        }
        EXPECT_GT (line.cursorToX (int (made) + 1), last) << "the sentence goes on before the path's end";
    }
}

namespace
{
/** text as a result's title lays it out: the width a label takes for it, and each glyph
    drawn with where it is drawn. */
std::pair<qreal, std::vector<std::pair<quint32, qreal>>> drawnAsATitle (const QString& text)
{
    QFont font ("Inter Plain");
    font.setPixelSize (12);
    font.setWeight (QFont::Bold);
    QTextLayout layout (text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth (1e6);
    layout.endLayout();
    std::vector<std::pair<quint32, qreal>> glyphs;
    for (const QGlyphRun& run : layout.glyphRuns())
    {
        const auto ids = run.glyphIndexes();
        const auto at = run.positions();
        for (qsizetype i = 0; i < ids.size(); ++i)
            glyphs.emplace_back (ids[i], at[i].x());
    }
    return { line.naturalTextWidth(), glyphs };
}
} // namespace

TEST (ShownText, ASoftHyphenChangesNothingDrawnWhereNoLineBreaks)
{
    uiTestApp();
    ASSERT_EQ (programFonts(), 17);
    // A soft hyphen where the next character is drawn by another face, or at an edge. As
    // typed, Qt draws some of these a hyphen's width from where it measures them (the text
    // after it overlaps what follows the label, or the label is cut with room to spare),
    // and the last one as a hyphen.
    const std::pair<const char*, QString> names[] = {
        { "before a word joiner", QStringLiteral ("Rain\u00AD\u2060drop") },
        { "before a joiner", QStringLiteral ("Rain\u00AD\u200Ddrop") },
        { "after a word joiner", QStringLiteral ("Rain\u2060\u00ADdrop") },
        { "first, before a word joiner", QStringLiteral ("\u00AD\u2060Raindrop") },
        { "last, after a word joiner", QStringLiteral ("Raindrop\u2060\u00AD") },
        { "last", QStringLiteral ("Raindrop\u00AD") },
        { "before an emoji", QStringLiteral ("Rain\u00AD🎵") },
        { "before a Chinese character", QStringLiteral ("Rain\u00AD風") },
        { "between Chinese characters", QStringLiteral ("風\u00AD景") },
        { "between Hebrew letters", QStringLiteral ("\u05E9\u00AD\u05DC") },
        { "in a Latin word", QStringLiteral ("Rain\u00ADdrop") },
    };
    for (const auto& [where, name] : names)
        for (const bool unit : { false, true })
        {
            SCOPED_TRACE (std::string (where) + (unit ? ", as a unit" : ", alone"));
            const auto shown = [unit] (const QString& text) {
                return unit ? vantelo::ui::Typeset::name (text) : vantelo::ui::Typeset::shown (text);
            };
            QString without = name;
            without.remove (QChar (QChar::SoftHyphen));
            EXPECT_EQ (drawnAsATitle (shown (name)), drawnAsATitle (shown (without)));
        }
}

TEST (ShownText, ANamesDirectionalMarksStayMarksAndOtherBidiControlsDoNot)
{
    using namespace vantelo::ui;
    const QChar fffd = QChar::ReplacementCharacter;
    const QString fsi (QChar (0x2068)), pdi (QChar (0x2069));
    const QString lrm (QChar (0x200E)); // what makes a right-to-left title a left-to-right paragraph
    const struct
    {
        const char* what;
        QString got, expected;
    } cases[] = {
        { "a right-to-left mark in a title", Typeset::shown (QStringLiteral ("take\u200F 1-2")), QStringLiteral ("take\u200F 1-2") },
        { "a left-to-right mark in a title",
          Typeset::shown (QStringLiteral ("\u05E9\u200E12")),
          lrm + QStringLiteral ("\u05E9\u200E12") },
        { "an Arabic letter mark in a title",
          Typeset::shown (QStringLiteral ("\u061C\u0645 5")),
          lrm + QStringLiteral ("\u061C\u0645 5") },
        { "a mark in a quoted name", Typeset::name (QStringLiteral ("a\u200Fb")), fsi + QStringLiteral ("a\u200Fb") + pdi },
        { "a mark in a message's quoted name",
          Typeset::message (shownMessage (QString::fromStdString ("Cannot read " + vantelo::quotedName ("x\u200F/y") + "."))),
          QStringLiteral ("Cannot read \u2066") + fsi + QStringLiteral ("x\u200F") + pdi + "/" + fsi + "y" + pdi
              + QStringLiteral ("\u2069.") },
        { "a mark among a message's own words",
          Typeset::message (QStringLiteral ("a\u200F 1")),
          QStringLiteral ("a") + fffd + QStringLiteral (" 1") },
        { "an override", Typeset::shown (QStringLiteral ("x\u202Ey")), QStringLiteral ("x") + fffd + "y" },
        { "an embedding and its pop", Typeset::shown (QStringLiteral ("\u202Bx\u202C")), fffd + QStringLiteral ("x") + fffd },
        { "an isolate in a quoted name", Typeset::name (QStringLiteral ("a\u2067b")), fsi + QStringLiteral ("a") + fffd + "b" + pdi },
        { "a mark in an offered file name", offeredFileName (QStringLiteral ("a\u200F\u202Eb")), QStringLiteral ("ab") },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.got, c.expected) << c.what;
}
