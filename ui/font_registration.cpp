#include "font_registration.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QString>

#include <unicode/uchar.h>
#include <unicode/uset.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include <unistd.h>

namespace vantelo::ui
{
namespace
{
/** Qt reports no reason for a refusal, so the reason is found from the file itself.
        Returns the error text, empty on success. */
std::string registerFont (const std::string& path)
{
    const QString file = QString::fromStdString (path);
    const QFileInfo info (file);
    if (! info.exists())
        return "file not found";
    if (! info.isFile() || ! info.isReadable())
        return "file cannot be read";
    if (QFontDatabase::addApplicationFont (file) < 0)
        return "not a usable font";
    return {};
}

// A TrueType or OpenType file read as its tables (big-endian throughout). A table that
// runs past the end of the file makes the file unreadable here: nothing is made of it.

quint32 sfntU32 (const QByteArray& f, qsizetype at)
{
    if (at < 0 || at + 4 > f.size())
        return 0;
    const auto* b = reinterpret_cast<const unsigned char*> (f.constData() + at);
    return quint32 (b[0]) << 24 | quint32 (b[1]) << 16 | quint32 (b[2]) << 8 | b[3];
}

quint16 sfntU16 (const QByteArray& f, qsizetype at)
{
    if (at < 0 || at + 2 > f.size())
        return 0;
    const auto* b = reinterpret_cast<const unsigned char*> (f.constData() + at);
    return quint16 (b[0] << 8 | b[1]);
}

void sfntPut32 (QByteArray& out, quint32 v)
{
    for (int shift : { 24, 16, 8, 0 })
        out += char ((v >> shift) & 0xFF);
}

void sfntPut16 (QByteArray& out, quint16 v)
{
    out += char (v >> 8);
    out += char (v & 0xFF);
}

/** Each character the file's Unicode character map gives a glyph, with that glyph: from its
    subtable of format 12 (the whole of Unicode) or, lacking one, of format 4 (the Basic
    Multilingual Plane). Empty when there is neither. */
std::map<char32_t, quint32> sfntCharacters (const QByteArray& f, qsizetype cmap)
{
    std::map<char32_t, quint32> glyphs;
    qsizetype format4 = -1;
    for (quint16 i = 0, n = sfntU16 (f, cmap + 2); i < n; ++i)
    {
        const qsizetype record = cmap + 4 + 8 * i;
        const quint16 platform = sfntU16 (f, record);
        const quint16 encoding = sfntU16 (f, record + 2);
        const qsizetype sub = cmap + sfntU32 (f, record + 4);
        const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
        if (! unicode)
            continue;
        if (sfntU16 (f, sub) == 12)
        {
            for (quint32 g = 0, groups = sfntU32 (f, sub + 12); g < groups && sub + 16 + 12 * qsizetype (g) + 12 <= f.size(); ++g)
            {
                const qsizetype group = sub + 16 + 12 * qsizetype (g);
                const quint32 first = sfntU32 (f, group), last = std::min (sfntU32 (f, group + 4), 0x10FFFFu);
                for (quint32 c = first; c <= last && c >= first; ++c)
                    glyphs[c] = sfntU32 (f, group + 8) + (c - first);
            }
            return glyphs;
        }
        if (sfntU16 (f, sub) == 4 && format4 < 0)
            format4 = sub;
    }
    if (format4 < 0)
        return glyphs;
    const qsizetype segments = sfntU16 (f, format4 + 6) / 2;
    const qsizetype ends = format4 + 14, starts = ends + 2 * segments + 2;
    const qsizetype deltas = starts + 2 * segments, offsets = deltas + 2 * segments;
    for (qsizetype s = 0; s < segments; ++s)
    {
        const quint16 first = sfntU16 (f, starts + 2 * s), last = sfntU16 (f, ends + 2 * s);
        const quint16 delta = sfntU16 (f, deltas + 2 * s), offset = sfntU16 (f, offsets + 2 * s);
        for (quint32 c = first; c <= last && c != 0xFFFF; ++c)
        {
            quint16 glyph = 0;
            if (offset == 0)
                glyph = quint16 (c + delta);
            else if (const quint16 raw = sfntU16 (f, offsets + 2 * s + offset + 2 * qsizetype (c - first)); raw != 0)
                glyph = quint16 (raw + delta);
            if (glyph != 0)
                glyphs[c] = glyph;
        }
    }
    return glyphs;
}

/** A character map of one subtable, format 12, for Unicode. */
QByteArray sfntCharacterMap (const std::map<char32_t, quint32>& glyphs)
{
    std::vector<std::pair<char32_t, char32_t>> groups; // first character, last
    for (const auto& [c, glyph] : glyphs)
        if (groups.empty() || groups.back().second + 1 != c || glyphs.at (groups.back().second) + 1 != glyph)
            groups.emplace_back (c, c);
        else
            groups.back().second = c;
    QByteArray out;
    sfntPut16 (out, 0);
    sfntPut16 (out, 1);
    sfntPut16 (out, 3); // Windows,
    sfntPut16 (out, 10); // the whole of Unicode
    sfntPut32 (out, 12);
    sfntPut16 (out, 12);
    sfntPut16 (out, 0);
    sfntPut32 (out, quint32 (16 + 12 * groups.size()));
    sfntPut32 (out, 0);
    sfntPut32 (out, quint32 (groups.size()));
    for (const auto& [first, last] : groups)
    {
        sfntPut32 (out, first);
        sfntPut32 (out, last);
        sfntPut32 (out, glyphs.at (first));
    }
    return out;
}

/** A naming table that gives the face `family` in `style` and nothing else, so it is not
    taken for the face it was made from. */
QByteArray sfntNames (const QString& family, const QString& style)
{
    const QString full = family + QLatin1Char (' ') + style;
    const QString postScript = QString (family).remove (QLatin1Char (' ')) + QLatin1Char ('-') + style;
    const std::pair<quint16, QString> names[] = { { 1, family }, { 2, style }, { 4, full }, { 6, postScript } };
    QByteArray strings;
    QByteArray out;
    sfntPut16 (out, 0);
    sfntPut16 (out, quint16 (std::size (names)));
    sfntPut16 (out, quint16 (6 + 12 * std::size (names)));
    for (const auto& [id, text] : names)
    {
        sfntPut16 (out, 3);
        sfntPut16 (out, 1);
        sfntPut16 (out, 0x0409);
        sfntPut16 (out, id);
        sfntPut16 (out, quint16 (2 * text.size()));
        sfntPut16 (out, quint16 (strings.size()));
        for (const QChar c : text)
            sfntPut16 (strings, c.unicode());
    }
    return out + strings;
}

/** `f` named `family` in `style`, with a character map that leaves out each character
    `leftOut` names: its glyphs stay, nothing leads to them. Empty when `f` cannot be read as
    a font. Its weight stays the one the file gives. */
QByteArray sfntWithout (const QByteArray& f, const QString& family, const QString& style,
                        const std::function<bool (char32_t)>& leftOut)
{
    const quint16 count = sfntU16 (f, 4);
    if (count == 0 || 12 + 16 * qsizetype (count) > f.size())
        return {};
    std::vector<std::pair<quint32, QByteArray>> tables; // tag, contents, in the file's order
    qsizetype cmap = -1;
    for (quint16 i = 0; i < count; ++i)
    {
        const qsizetype record = 12 + 16 * qsizetype (i);
        const quint32 tag = sfntU32 (f, record), offset = sfntU32 (f, record + 8), length = sfntU32 (f, record + 12);
        if (qsizetype (offset) + qsizetype (length) > f.size())
            return {};
        tables.emplace_back (tag, f.mid (offset, length));
        if (tag == 0x636D6170) // cmap
            cmap = offset;
    }
    std::map<char32_t, quint32> glyphs = cmap < 0 ? std::map<char32_t, quint32>() : sfntCharacters (f, cmap);
    if (glyphs.empty())
        return {};
    std::erase_if (glyphs, [leftOut] (const auto& entry) { return leftOut (entry.first); });
    for (auto& [tag, contents] : tables)
        if (tag == 0x636D6170)
            contents = sfntCharacterMap (glyphs);
        else if (tag == 0x6E616D65) // name
            contents = sfntNames (family, style);

    QByteArray out;
    sfntPut32 (out, sfntU32 (f, 0));
    sfntPut16 (out, count);
    quint16 power = 1, log2 = 0;
    while (power * 2 <= count)
        power *= 2, ++log2;
    sfntPut16 (out, quint16 (16 * power));
    sfntPut16 (out, log2);
    sfntPut16 (out, quint16 (16 * count - 16 * power));
    quint32 offset = 12 + 16 * quint32 (count);
    QByteArray data;
    for (auto& [tag, contents] : tables)
    {
        const qsizetype length = contents.size();
        contents.append ((4 - length % 4) % 4, '\0');
        quint32 sum = 0;
        for (qsizetype at = 0; at < contents.size(); at += 4)
            sum += sfntU32 (contents, at);
        sfntPut32 (out, tag);
        sfntPut32 (out, sum);
        sfntPut32 (out, offset + quint32 (data.size()));
        sfntPut32 (out, quint32 (length));
        data += contents;
    }
    return out + data;
}

/** Every character that stands in an emoji sequence joined with U+200D (a runner and the
    female sign). */
std::set<char32_t> joinedEmojiParts()
{
    std::set<char32_t> parts;
    UErrorCode status = U_ZERO_ERROR;
    USet* sequences = uset_openPattern (u"\\p{RGI_Emoji_ZWJ_Sequence}", -1, &status);
    if (U_FAILURE (status))
        return parts;
    for (int32_t i = 0, n = uset_getItemCount (sequences); i < n; ++i)
    {
        UChar32 first = 0, last = 0;
        UChar text[64];
        status = U_ZERO_ERROR;
        const int32_t length = uset_getItem (sequences, i, &first, &last, text, 64, &status);
        if (U_FAILURE (status))
            continue;
        if (length == 0)
            for (UChar32 c = first; c <= last; ++c)
                parts.insert (char32_t (c));
        for (int32_t at = 0; at < length;)
        {
            UChar32 c = 0;
            U16_NEXT (text, at, length, c);
            parts.insert (char32_t (c));
        }
    }
    uset_close (sequences);
    return parts;
}

/** Whether only the colour face may draw c: an emoji by default, or a part of an emoji
    sequence, joined or given a skin tone. Qt chooses a face for one character at a time, so
    a sign that is text alone but a part of a sequence (the female sign after a runner, a
    raised finger before its tone) must come from the colour face in both, or the sequence
    falls apart into a picture and a sign. (The skin tones' own property is asked of each
    character: the set of toned sequences costs several times more to build.) */
bool drawnOnlyInColour (char32_t c)
{
    static const std::set<char32_t> joined = joinedEmojiParts();
    const auto u = UChar32 (c);
    return u_hasBinaryProperty (u, UCHAR_EMOJI_PRESENTATION) || u_hasBinaryProperty (u, UCHAR_EMOJI_MODIFIER_BASE)
        || joined.count (c) > 0;
}
} // namespace

bool drawnInColour (const QString& text, const QFont& font)
{
    QFont sized = font;
    sized.setPixelSize (32);
    QImage image (40 * int (text.size()) + 8, 48, QImage::Format_ARGB32);
    image.fill (Qt::white);
    {
        QPainter painter (&image);
        painter.setFont (sized);
        painter.setPen (Qt::black);
        painter.drawText (QPoint (4, 40), text);
    }
    // Black drawn on white, smoothed, gives greys only: equal red, green and blue.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
        {
            const QColor c = image.pixelColor (x, y);
            if (std::max ({ c.red(), c.green(), c.blue() }) - std::min ({ c.red(), c.green(), c.blue() }) > 24)
                return true;
        }
    return false;
}

QString colourEmojiFace()
{
    // The desktop names its emoji face through the generic family "emoji"; where it has
    // none, that name comes back as some other face, which draws no colour.
    const QString family = QFontInfo (QFont (QStringLiteral ("emoji"))).family();
    QFont alone (family);
    alone.setStyleStrategy (QFont::NoFontMerging);
    return drawnInColour (QString::fromUcs4 (U"\U0001F600", 1), alone) ? family : QString();
}

QString textSymbolFace()
{
    // Registered once for the program's life: a second copy would only stand behind the first.
    // The bold face too, which the titles' heavier weights take (and Arabic or Hebrew in
    // them, which this face draws as well), rather than the regular one thickened.
    static const QString family = [] {
        const QString name = QStringLiteral ("Vantelo Text Symbols");
        QString registered;
        for (const auto& [file, style] : { std::pair ("DejaVuSans.ttf", "Book"), std::pair ("DejaVuSans-Bold.ttf", "Bold") })
        {
            QFile in (QStringLiteral ("/usr/share/fonts/truetype/dejavu/") + QLatin1String (file));
            if (! in.open (QIODevice::ReadOnly))
                continue;
            const QByteArray face = sfntWithout (in.readAll(), name, QLatin1String (style), drawnOnlyInColour);
            if (! QFontDatabase::applicationFontFamilies (QFontDatabase::addApplicationFontFromData (face)).isEmpty())
                registered = name;
        }
        return registered;
    }();
    return family;
}

void orderFallbackFaces()
{
    // Qt gives a character none of the asked-for faces has to the first system face that
    // has it, in the system's order, one character at a time. A face made for rare Chinese
    // characters that also carries flags' letters and many emoji in outline can come first
    // there, and then a flag is drawn as two boxed letters and a skin-toned thumb in two
    // pieces; so the colour face is named as a substitute, asked before every system face.
    // But the colour face also holds the symbols whose own presentation is text (a check
    // mark, the card suits, arrows): asked first, it would draw those as pictures. So the
    // text face for symbols comes before it, without the characters that are emoji by
    // default, which only the colour face then draws. The rare-character face still draws
    // what only it has.
    const QString emoji = colourEmojiFace();
    if (emoji.isEmpty())
        return;
    QStringList faces { emoji };
    if (const QString text = textSymbolFace(); ! text.isEmpty())
        faces.prepend (text);
    for (const char* family : { "Inter", "Inter Plain", "Inter Tabular", "Inter Code" })
    {
        QFont::removeSubstitutions (QString::fromLatin1 (family));
        QFont::insertSubstitutions (QString::fromLatin1 (family), faces);
    }
}

std::string fontsFolder()
{
    char buffer[4096];
    const auto n = readlink ("/proc/self/exe", buffer, sizeof (buffer) - 1);
    if (n < 1)
        return "fonts";
    buffer[n] = '\0';
    const std::string exe (buffer);
    const auto slash = exe.rfind ('/');
    return (slash == std::string::npos ? std::string (".") : exe.substr (0, slash)) + "/fonts";
}

int registerFonts (const std::string& folder, std::FILE* errors)
{
    static const char* const files[] = {
        "Inter-Light.ttf",          "Inter-Regular.ttf",       "Inter-Medium.ttf",          "Inter-SemiBold.ttf",
        "Inter-Bold.ttf",           "Inter-ExtraBold.ttf",     "InterPlain-Light.ttf",      "InterPlain-Regular.ttf",
        "InterPlain-Medium.ttf",    "InterPlain-SemiBold.ttf", "InterPlain-Bold.ttf",       "InterPlain-ExtraBold.ttf",
        "InterTabular-Regular.ttf", "InterTabular-Medium.ttf", "InterTabular-SemiBold.ttf", "InterTabular-Bold.ttf",
        "InterCode-Regular.ttf",
    };
    int registered = 0;
    for (const char* name : files)
    {
        const std::string path = folder + "/" + name;
        const std::string error = registerFont (path);
        if (error.empty())
            ++registered;
        else
            std::fprintf (errors, "Font registration failed for %s: %s\n", path.c_str(), error.c_str());
    }
    orderFallbackFaces();
    return registered;
}
} // namespace vantelo::ui
