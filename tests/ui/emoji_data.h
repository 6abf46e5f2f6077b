#pragma once
// The Unicode emoji data as Debian's unicode-data package installs it: which characters are
// emoji, which of those are drawn as emoji by default (Emoji_Presentation) rather than as
// text, and which stand in the sequences joined with U+200D or given a skin tone. Read from the file, not from the library the program asks, so that the checks
// built on it do not share the program's source.

#include "font_registration.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <QRegularExpression>
#include <QString>
#include <QTextLayout>

#include <set>
#include <utility>
#include <vector>

struct EmojiData
{
    /** Every character with the Emoji property, outside ASCII (digits, '#' and '*' are text). */
    std::set<char32_t> emoji;
    /** Those that are emoji by default. */
    std::set<char32_t> byDefault;
    /** Every character of an emoji sequence joined with U+200D or given a skin tone. */
    std::set<char32_t> inSequences;
    /** Those a presentation selector may follow, asking for text (U+FE0E) or colour (U+FE0F). */
    std::set<char32_t> withSelectors;
    bool read = false;
};

inline EmojiData readEmojiData()
{
    EmojiData data;
    QFile file (QStringLiteral ("/usr/share/unicode/emoji/emoji-data.txt"));
    if (! file.open (QIODevice::ReadOnly))
        return data;
    const QRegularExpression line (QStringLiteral ("^([0-9A-F]+)(?:\\.\\.([0-9A-F]+))?\\s*;\\s*(\\w+)"));
    while (! file.atEnd())
    {
        const auto m = line.match (QString::fromUtf8 (file.readLine()));
        if (! m.hasMatch())
            continue;
        const char32_t first = m.captured (1).toUInt (nullptr, 16);
        const char32_t last = m.captured (2).isEmpty() ? first : m.captured (2).toUInt (nullptr, 16);
        for (char32_t c = std::max (first, char32_t (0x80)); c <= last; ++c)
            if (m.captured (3) == QLatin1String ("Emoji"))
                data.emoji.insert (c);
            else if (m.captured (3) == QLatin1String ("Emoji_Presentation"))
                data.byDefault.insert (c);
    }
    for (const auto& [name, kind] : { std::pair ("emoji-zwj-sequences.txt", "RGI_Emoji_ZWJ_Sequence"),
                                      std::pair ("emoji-sequences.txt", "RGI_Emoji_Modifier_Sequence") })
    {
        QFile sequences (QStringLiteral ("/usr/share/unicode/emoji/") + QLatin1String (name));
        if (! sequences.open (QIODevice::ReadOnly))
            return data;
        while (! sequences.atEnd())
        {
            const QStringList fields = QString::fromUtf8 (sequences.readLine()).split (QLatin1Char (';'));
            if (fields.size() < 2 || fields[1].trimmed() != QLatin1String (kind))
                continue;
            for (const QString& code : fields[0].split (QLatin1Char (' '), Qt::SkipEmptyParts))
                data.inSequences.insert (code.toUInt (nullptr, 16));
        }
    }
    QFile selectors (QStringLiteral ("/usr/share/unicode/emoji/emoji-variation-sequences.txt"));
    if (! selectors.open (QIODevice::ReadOnly))
        return data;
    const QRegularExpression sequence (QStringLiteral ("^([0-9A-F]+) FE0[EF]\\s*;"));
    while (! selectors.atEnd())
        if (const auto m = sequence.match (QString::fromUtf8 (selectors.readLine())); m.hasMatch())
            data.withSelectors.insert (m.captured (1).toUInt (nullptr, 16));
    data.read = ! data.withSelectors.empty() && ! data.emoji.empty() && ! data.byDefault.empty() && ! data.inSequences.empty();
    return data;
}

/** Whether the face `family` itself, without any other standing in, has a glyph for c. */
inline bool faceHolds (const QString& family, char32_t c)
{
    QFont font (family);
    font.setStyleStrategy (QFont::NoFontMerging);
    return QRawFont::fromFont (font).supportsCharacter (c);
}

/** The text faces the system has, as Qt lists them: every family but the colour face and the
    copies the program made of others. */
class SystemTextFaces
{
public:
    explicit SystemTextFaces (const QString& colourFace)
    {
        for (const QString& family : QFontDatabase::families())
            if (family != colourFace && ! family.startsWith (QLatin1String ("Vantelo")))
            {
                QFont font (family);
                font.setStyleStrategy (QFont::NoFontMerging);
                faces.push_back (QRawFont::fromFont (font));
            }
    }
    /** Whether one of them has a glyph for c. */
    bool hold (char32_t c) const
    {
        for (const QRawFont& face : faces)
            if (face.supportsCharacter (c))
                return true;
        return false;
    }

private:
    std::vector<QRawFont> faces;
};

/** The faces that draw text[from, from + length) laid out in `font`, one entry per glyph. */
inline QStringList facesDrawing (const QString& text, const QFont& font, qsizetype from = 0, qsizetype length = -1)
{
    QTextLayout layout (text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList faces;
    for (const QGlyphRun& run : layout.glyphRuns (int (from), int (length < 0 ? text.size() - from : length)))
        for (qsizetype i = 0; i < run.glyphIndexes().size(); ++i)
            faces << run.rawFont().familyName();
    return faces;
}

/** The characters a presentation selector may follow that no sequence holds and the
    program's own faces lack, of the two kinds: emoji by default that a text face here has,
    and text by default (drawn by a text face unasked) that the colour face has. Each
    character alone shows the fault of its kind that a selector mends. Only those the colour
    face draws in colour are taken: its pictures in greys alone (a spade, a black circle)
    cannot be told from text by their pixels. */
struct PresentationCases
{
    std::vector<char32_t> emojiByDefault;
    std::vector<char32_t> textByDefault;

    PresentationCases (const EmojiData& data, const SystemTextFaces& textFaces, const QString& colourFace)
    {
        QFont alone (colourFace);
        alone.setStyleStrategy (QFont::NoFontMerging);
        for (const char32_t c : data.withSelectors)
        {
            if (c < 0x80 || data.inSequences.count (c) > 0 || faceHolds ("Inter Plain", c) || ! textFaces.hold (c)
                || ! vantelo::ui::drawnInColour (QString::fromUcs4 (&c, 1), alone))
                continue;
            if (data.byDefault.count (c) > 0)
                emojiByDefault.push_back (c);
            else if (faceHolds (colourFace, c))
                textByDefault.push_back (c);
        }
    }

    /** `count` of `of`, spread evenly over it from its first. */
    static std::vector<char32_t> spread (const std::vector<char32_t>& of, size_t count)
    {
        std::vector<char32_t> some;
        for (size_t i = 0; i < count && i < of.size(); ++i)
            some.push_back (of[i * of.size() / count]);
        return some;
    }
};

/** One row of the cases: characters of one kind, the selector typed after each (or none),
    and whether it is then drawn as a colour picture. */
struct PresentationRow
{
    const char* kind;
    std::vector<char32_t> characters;
    const char* asked;
    QString selector;
    bool coloured;
};

/** Each kind with each selector and without one: a selector asks for text (U+FE0E) or colour
    (U+FE0F); without one an emoji by default is a picture and a character of text
    presentation text. */
inline std::vector<PresentationRow> presentationRows (const std::vector<char32_t>& emojiByDefault,
                                                      const std::vector<char32_t>& textByDefault)
{
    return {
        { "emoji by default", emojiByDefault, "nothing", QString(), true },
        { "emoji by default", emojiByDefault, "text", QStringLiteral ("\uFE0E"), false },
        { "emoji by default", emojiByDefault, "colour", QStringLiteral ("\uFE0F"), true },
        { "text by default", textByDefault, "nothing", QString(), false },
        { "text by default", textByDefault, "text", QStringLiteral ("\uFE0E"), false },
        { "text by default", textByDefault, "colour", QStringLiteral ("\uFE0F"), true },
    };
}
