#include "font_registration.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QString>

#include <fontconfig/fontconfig.h>
#include <unicode/uchar.h>
#include <unicode/uset.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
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
    Multilingual Plane). Empty when there is neither. With `only`, just those of its
    characters: a face made for rare Chinese characters maps tens of thousands. */
std::map<char32_t, quint32> sfntCharacters (const QByteArray& f, qsizetype cmap, const std::set<char32_t>* only = nullptr)
{
    // The characters of [first, last] to look at: every one, or those of `only`.
    const auto eachOf = [only] (char32_t first, char32_t last, const auto& take) {
        if (only == nullptr)
            for (char32_t c = first; c <= last && c >= first; ++c)
                take (c);
        else
            for (auto it = only->lower_bound (first); it != only->end() && *it <= last; ++it)
                take (*it);
    };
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
                eachOf (first, last, [&] (char32_t c) { glyphs[c] = sfntU32 (f, group + 8) + (c - first); });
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
        eachOf (first, std::min (last, quint16 (0xFFFE)), [&] (char32_t c) {
            quint16 glyph = 0;
            if (offset == 0)
                glyph = quint16 (c + delta);
            else if (const quint16 raw = sfntU16 (f, offsets + 2 * s + offset + 2 * qsizetype (c - first)); raw != 0)
                glyph = quint16 (raw + delta);
            if (glyph != 0)
                glyphs[c] = glyph;
        });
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
    // One subtable, named twice: as Unicode's own (the whole of it) and as Windows' (the whole
    // of Unicode). A face of PostScript outlines whose map names neither Unicode's own nor
    // Windows' Basic Multilingual Plane is given a map made from its glyphs' names instead,
    // which would draw every character the face was made from.
    QByteArray out;
    sfntPut16 (out, 0);
    sfntPut16 (out, 2);
    sfntPut16 (out, 0); // Unicode,
    sfntPut16 (out, 4); // the whole of it
    sfntPut32 (out, 20);
    sfntPut16 (out, 3); // Windows,
    sfntPut16 (out, 10); // the whole of Unicode
    sfntPut32 (out, 20);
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

constexpr quint32 kTagCmap = 0x636D6170, kTagName = 0x6E616D65, kTagHead = 0x68656164, kTagLoca = 0x6C6F6361,
                  kTagGlyf = 0x676C7966, kTagMaxp = 0x6D617870, kTagCollection = 0x74746366; // "ttcf"

/** Where the table directory of face `index` of the file `f` starts: 0 in a file of one face,
    its entry in a collection; -1 when the file has no such face. */
qsizetype sfntDirectory (const QByteArray& f, int index)
{
    if (sfntU32 (f, 0) != kTagCollection)
        return index == 0 ? 0 : -1;
    if (index < 0 || quint32 (index) >= sfntU32 (f, 8))
        return -1;
    return sfntU32 (f, 12 + 4 * qsizetype (index));
}

/** The tables of the face whose directory starts at `directory`, in the file's order:
    tag, offset and length. Empty when the directory or a table runs past the file's end. */
std::vector<std::array<qsizetype, 3>> sfntTables (const QByteArray& f, qsizetype directory)
{
    const quint16 count = sfntU16 (f, directory + 4);
    if (count == 0 || directory + 12 + 16 * qsizetype (count) > f.size())
        return {};
    std::vector<std::array<qsizetype, 3>> tables;
    for (quint16 i = 0; i < count; ++i)
    {
        const qsizetype record = directory + 12 + 16 * qsizetype (i);
        const qsizetype offset = sfntU32 (f, record + 8), length = sfntU32 (f, record + 12);
        if (offset + length > f.size())
            return {};
        tables.push_back ({ qsizetype (sfntU32 (f, record)), offset, length });
    }
    return tables;
}

/** Where the table `tag` starts, or -1. */
qsizetype sfntFind (const std::vector<std::array<qsizetype, 3>>& tables, quint32 tag)
{
    for (const auto& [t, offset, length] : tables)
        if (quint32 (t) == tag)
            return offset;
    return -1;
}

/** The glyph outlines (glyf, with its loca in long offsets) of a TrueType face with only the
    glyphs `kept` and the parts those are composed of; every other glyph is left empty. So a
    face of tens of megabytes gives the few signs taken from it in a few hundred kilobytes. */
std::pair<QByteArray, QByteArray> sfntOnlyGlyphs (const QByteArray& f, const std::vector<std::array<qsizetype, 3>>& tables,
                                                  std::set<quint32> kept)
{
    const qsizetype head = sfntFind (tables, kTagHead), loca = sfntFind (tables, kTagLoca);
    const qsizetype glyf = sfntFind (tables, kTagGlyf), maxp = sfntFind (tables, kTagMaxp);
    const bool longOffsets = sfntU16 (f, head + 50) == 1;
    const quint32 count = sfntU16 (f, maxp + 4);
    // A glyph's bytes, [from, to) in the file; empty where the table points outside itself.
    const auto span = [&] (quint32 g) -> std::pair<qsizetype, qsizetype> {
        const auto at = [&] (quint32 i) {
            return longOffsets ? qsizetype (sfntU32 (f, loca + 4 * i)) : 2 * qsizetype (sfntU16 (f, loca + 2 * i));
        };
        const qsizetype from = glyf + at (g), to = glyf + at (g + 1);
        return to > from && to <= f.size() ? std::pair (from, to) : std::pair (from, from);
    };
    // A composite glyph (fewer than no contours) names its parts, each followed by its
    // placement: two arguments of one or two bytes and a scale of none, one, two or four.
    std::vector<quint32> pending (kept.begin(), kept.end());
    while (! pending.empty())
    {
        const auto [from, to] = span (pending.back());
        pending.pop_back();
        if (to - from < 10 || qint16 (sfntU16 (f, from)) >= 0)
            continue;
        for (qsizetype at = from + 10; at + 4 <= to;)
        {
            const quint16 flags = sfntU16 (f, at), part = sfntU16 (f, at + 2);
            if (part < count && kept.insert (part).second)
                pending.push_back (part);
            at += 4 + ((flags & 0x1) ? 4 : 2) + ((flags & 0x8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0);
            if ((flags & 0x20) == 0)
                break;
        }
    }
    // Every glyph up to the next one kept starts where the outlines so far end, as an empty one.
    QByteArray outlines;
    QByteArray offsets (4 * (qsizetype (count) + 1), '\0');
    quint32 glyph = 0;
    const auto startsUpTo = [&] (quint32 last) {
        for (; glyph <= last; ++glyph)
            for (int byte = 0; byte < 4; ++byte)
                offsets[4 * glyph + byte] = char ((quint32 (outlines.size()) >> (24 - 8 * byte)) & 0xFF);
    };
    for (const quint32 g : kept)
    {
        if (g >= count)
            break;
        startsUpTo (g);
        const auto [from, to] = span (g);
        outlines += QByteArray::fromRawData (f.constData() + from, to - from);
        outlines.append ((4 - outlines.size() % 4) % 4, '\0');
    }
    startsUpTo (count);
    return { outlines, offsets };
}

/** The face of `f` whose table directory starts at `directory` and lists `tables`, named
    `family` in `style`, with a character map of `glyphs` alone: the glyphs of every other
    character stay, but nothing leads to them. With `onlyTheirGlyphs`, a TrueType face keeps
    only the outlines of those glyphs. Empty when the face cannot be read. Its weight stays
    the one the file gives. */
QByteArray sfntFace (const QByteArray& f, qsizetype directory, const std::vector<std::array<qsizetype, 3>>& tables,
                     const QString& family, const QString& style, const std::map<char32_t, quint32>& glyphs, bool onlyTheirGlyphs)
{
    if (tables.empty() || glyphs.empty())
        return {};
    const bool outlinesOnly = onlyTheirGlyphs && sfntFind (tables, kTagGlyf) >= 0 && sfntFind (tables, kTagLoca) >= 0
        && sfntFind (tables, kTagHead) >= 0 && sfntFind (tables, kTagMaxp) >= 0;
    std::pair<QByteArray, QByteArray> outlines;
    if (outlinesOnly)
    {
        std::set<quint32> kept { 0 }; // the glyph drawn for a missing character
        for (const auto& [c, glyph] : glyphs)
            kept.insert (glyph);
        outlines = sfntOnlyGlyphs (f, tables, kept);
    }

    const quint16 count = quint16 (tables.size());
    QByteArray out;
    sfntPut32 (out, sfntU32 (f, directory));
    sfntPut16 (out, count);
    quint16 power = 1, log2 = 0;
    while (power * 2 <= count)
        power *= 2, ++log2;
    sfntPut16 (out, quint16 (16 * power));
    sfntPut16 (out, log2);
    sfntPut16 (out, quint16 (16 * count - 16 * power));
    quint32 offset = 12 + 16 * quint32 (count);
    QByteArray data;
    for (const auto& [t, from, length] : tables)
    {
        const auto tag = quint32 (t);
        QByteArray contents = QByteArray::fromRawData (f.constData() + from, length);
        if (tag == kTagCmap)
            contents = sfntCharacterMap (glyphs);
        else if (tag == kTagName)
            contents = sfntNames (family, style);
        else if (outlinesOnly && tag == kTagGlyf)
            contents = outlines.first;
        else if (outlinesOnly && tag == kTagLoca)
            contents = outlines.second;
        else if (outlinesOnly && tag == kTagHead && length >= 54)
        {
            contents = QByteArray (f.constData() + from, length);
            contents[50] = 0; // the outlines' offsets are long ones
            contents[51] = 1;
        }
        const qsizetype size = contents.size();
        data += contents;
        data.append ((4 - size % 4) % 4, '\0');
        quint32 sum = 0;
        for (qsizetype at = data.size() - ((size + 3) / 4) * 4; at < data.size(); at += 4)
            sum += sfntU32 (data, at);
        sfntPut32 (out, tag);
        sfntPut32 (out, sum);
        sfntPut32 (out, offset + quint32 (data.size() - ((size + 3) / 4) * 4));
        sfntPut32 (out, quint32 (size));
    }
    return out + data;
}

/** Calls take (c) for every character of the set an ICU pattern names, those of its
    strings (sequences) too; nothing when the pattern cannot be read. */
template <typename Take>
void forEachCharacterOf (const char16_t* pattern, Take take)
{
    UErrorCode status = U_ZERO_ERROR;
    USet* set = uset_openPattern (pattern, -1, &status);
    if (U_FAILURE (status))
        return;
    for (int32_t i = 0, n = uset_getItemCount (set); i < n; ++i)
    {
        UChar32 first = 0, last = 0;
        UChar text[64];
        status = U_ZERO_ERROR;
        const int32_t length = uset_getItem (set, i, &first, &last, text, 64, &status);
        if (U_FAILURE (status))
            continue;
        if (length == 0)
            for (UChar32 c = first; c <= last; ++c)
                take (char32_t (c));
        for (int32_t at = 0; at < length;)
        {
            UChar32 c = 0;
            U16_NEXT (text, at, length, c);
            take (char32_t (c));
        }
    }
    uset_close (set);
}

/** Every character that stands in an emoji sequence joined with U+200D (a runner and the
    female sign). */
std::set<char32_t> joinedEmojiParts()
{
    std::set<char32_t> parts;
    forEachCharacterOf (u"\\p{RGI_Emoji_ZWJ_Sequence}", [&parts] (char32_t c) { parts.insert (c); });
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

/** Where presentationStandIn puts c: at the same place in plane 15 for a character of
    plane 0, in plane 16 for one of plane 1 (where every emoji lies). Unicode leaves those two
    planes to private use, so a stand-in means nothing of its own to any other face. */
char32_t standInOf (char32_t c)
{
    return c < 0x10000 ? 0xF0000 + c : 0x100000 + (c - 0x10000);
}

/** The emoji outside ASCII that only the colour face draws unasked when `onlyInColour`, or
    else those a text face draws unasked: a presentation selector after one of them may ask
    for the other way. */
std::set<char32_t> emojiDrawnOnlyInColour (bool onlyInColour)
{
    std::set<char32_t> chosen;
    forEachCharacterOf (u"[\\p{Emoji}-[\\u0000-\\u007F]]", [&chosen, onlyInColour] (char32_t c) {
        if (drawnOnlyInColour (c) == onlyInColour)
            chosen.insert (c);
    });
    return chosen;
}

/** The program's own families, which ask the faces below for what they lack. */
constexpr const char* kProgramFamilies[] = { "Inter", "Inter Plain", "Inter Tabular", "Inter Code" };

/** The characters whose own presentation is text (the emoji data's Emoji without
    Emoji_Presentation) that a text face may draw: outside ASCII, whose digits, '#' and '*'
    the program's faces have, and no part of a sequence (drawnOnlyInColour). */
std::set<char32_t> textPresentationSymbols()
{
    std::set<char32_t> symbols;
    forEachCharacterOf (u"[[\\p{Emoji}-\\p{Emoji_Presentation}]-[\\u0000-\\u007F]]", [&symbols] (char32_t c) {
        if (! drawnOnlyInColour (c))
            symbols.insert (c);
    });
    return symbols;
}

/** A face of the system's, as its font configuration names it. */
struct SystemFace
{
    QString family;
    QString style;
    QByteArray file;
    int index = 0;
};

SystemFace systemFaceOf (FcPattern* pattern)
{
    const auto text = [pattern] (const char* what) {
        FcChar8* value = nullptr;
        return FcPatternGetString (pattern, what, 0, &value) == FcResultMatch ? QByteArray (reinterpret_cast<const char*> (value))
                                                                              : QByteArray();
    };
    SystemFace face { QString::fromUtf8 (text (FC_FAMILY)), QString::fromUtf8 (text (FC_STYLE)), text (FC_FILE), 0 };
    FcPatternGetInteger (pattern, FC_INDEX, 0, &face.index);
    face.index &= 0xFFFF; // a variable face's named instances share its default outlines
    return face;
}

/** The face the font configuration gives when `family` is asked for, in its bold weight
    when `bold`; null when it gives none. The caller destroys it. */
FcPattern* configuredFace (const QString& family, bool bold)
{
    FcPattern* request = FcPatternCreate();
    FcPatternAddString (request, FC_FAMILY, reinterpret_cast<const FcChar8*> (family.toUtf8().constData()));
    if (bold)
    {
        FcPatternAddInteger (request, FC_WEIGHT, FC_WEIGHT_BOLD);
        FcPatternAddInteger (request, FC_SLANT, FC_SLANT_ROMAN);
    }
    FcConfigSubstitute (nullptr, request, FcMatchPattern);
    FcDefaultSubstitute (request);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch (nullptr, request, &result);
    FcPatternDestroy (request);
    return match;
}

/** The bold face of `regular`'s family, when the system has one of its own. */
SystemFace boldOf (const SystemFace& regular)
{
    FcPattern* match = configuredFace (regular.family, true);
    SystemFace bold;
    int weight = 0;
    if (match != nullptr && FcPatternGetInteger (match, FC_WEIGHT, 0, &weight) == FcResultMatch && weight >= FC_WEIGHT_BOLD)
        bold = systemFaceOf (match);
    if (match != nullptr)
        FcPatternDestroy (match);
    const bool own = bold.family == regular.family && (bold.file != regular.file || bold.index != regular.index);
    return own ? bold : SystemFace();
}

/** Registers a copy of `face` named `family`: with `only`, holding just those of its
    characters and their outlines; without, every character but those only the colour face
    may draw. Each of `standIns` the face has is held at its stand-in (presentationStandIn)
    instead, with its outline. Returns why it could not, empty on success. */
std::string registerCopy (const SystemFace& face, const QString& family, const std::set<char32_t>* only,
                          const std::set<char32_t>& standIns = {})
{
    QFile file (QString::fromLocal8Bit (face.file));
    if (! file.open (QIODevice::ReadOnly))
        return "it cannot be read";
    // Mapped, not read: of a large face only its directory, its character map and the
    // outlines taken are ever touched.
    const uchar* mapped = file.map (0, file.size());
    if (mapped == nullptr)
        return "it cannot be read";
    const QByteArray f = QByteArray::fromRawData (reinterpret_cast<const char*> (mapped), qsizetype (file.size()));
    const qsizetype directory = sfntDirectory (f, face.index);
    const auto tables = directory < 0 ? std::vector<std::array<qsizetype, 3>> {} : sfntTables (f, directory);
    const qsizetype cmap = sfntFind (tables, kTagCmap);
    if (cmap < 0)
        return "no character map could be read from it";
    std::set<char32_t> read = standIns;
    if (only != nullptr)
        read.insert (only->begin(), only->end());
    const std::map<char32_t, quint32> found = sfntCharacters (f, cmap, only == nullptr ? nullptr : &read);
    std::map<char32_t, quint32> glyphs;
    for (const auto& [c, glyph] : found)
    {
        if (standIns.count (c) > 0)
            glyphs[standInOf (c)] = glyph;
        if (only == nullptr ? ! drawnOnlyInColour (c) : only->count (c) > 0)
            glyphs[c] = glyph;
    }
    const QByteArray made = sfntFace (f, directory, tables, family, face.style, glyphs, only != nullptr);
    if (QFontDatabase::applicationFontFamilies (QFontDatabase::addApplicationFontFromData (made)).isEmpty())
        return "its copy is no usable font";
    return {};
}

/** The text faces for symbols, and the emoji they draw at their stand-ins, each with the
    family of the system's face whose glyph it is. */
struct TextFaces
{
    QStringList families;
    std::map<char32_t, QString> standIns;
};

/** The text faces for symbols, made from the system's faces in the order its font
    configuration asks them for sans-serif text (a face that draws in colour left out, one
    face a family, each with its bold face where the family has one). The first of them, the
    desktop's own text face, is copied with every character but those only the colour face
    may draw, as it would stand in for any character the program's faces lack; each later
    one with just the symbols of text presentation that no face before it has. Each also
    holds, at their stand-ins, the emoji only the colour face draws unasked that no face
    before it has. Each face that cannot be used, and a system with none, is said on `errors`. */
TextFaces makeTextSymbolFaces (std::FILE* errors)
{
    FcPattern* request = FcNameParse (reinterpret_cast<const FcChar8*> ("sans-serif"));
    FcConfigSubstitute (nullptr, request, FcMatchPattern);
    FcDefaultSubstitute (request);
    FcResult result = FcResultNoMatch;
    FcFontSet* sorted = FcFontSort (nullptr, request, FcFalse, nullptr, &result);
    FcPatternDestroy (request);

    TextFaces made;
    std::set<char32_t> wanted = textPresentationSymbols();
    std::set<char32_t> standIns = emojiDrawnOnlyInColour (true);
    std::set<QString> seen;
    for (const char* own : kProgramFamilies)
        seen.insert (QString::fromLatin1 (own));
    for (int i = 0; sorted != nullptr && i < sorted->nfont && (! wanted.empty() || ! standIns.empty()); ++i)
    {
        FcPattern* font = sorted->fonts[i];
        FcBool colour = FcFalse;
        FcChar8* format = nullptr;
        FcCharSet* characters = nullptr;
        FcPatternGetBool (font, FC_COLOR, 0, &colour);
        FcPatternGetString (font, FC_FONTFORMAT, 0, &format);
        const SystemFace face = systemFaceOf (font);
        // Faces the program made in memory have no file; only TrueType and OpenType files are read.
        const QByteArray kind = format == nullptr ? QByteArray() : QByteArray (reinterpret_cast<const char*> (format));
        if (colour || ! face.file.startsWith ('/') || (kind != "TrueType" && kind != "CFF")
            || FcPatternGetCharSet (font, FC_CHARSET, 0, &characters) != FcResultMatch || ! seen.insert (face.family).second)
            continue;
        const auto heldOf = [characters] (const std::set<char32_t>& of) {
            std::set<char32_t> held;
            for (const char32_t c : of)
                if (FcCharSetHasChar (characters, c))
                    held.insert (c);
            return held;
        };
        const std::set<char32_t> taken = heldOf (wanted), takenStandIns = heldOf (standIns);
        if (taken.empty() && takenStandIns.empty() && ! made.families.isEmpty())
            continue;
        const QString family = made.families.isEmpty() ? QStringLiteral ("Vantelo Text Symbols")
                                                       : QStringLiteral ("Vantelo Text Symbols %1").arg (made.families.size() + 1);
        // The desktop's face with its bold one, which the titles' heavier weights take (and
        // Arabic or Hebrew in them, which that face draws as well), rather than the regular one
        // thickened; a few symbols from a later face are thickened, which costs no copy.
        bool registered = false;
        for (const SystemFace& weight : { face, made.families.isEmpty() ? boldOf (face) : SystemFace() })
        {
            if (weight.file.isEmpty())
                continue;
            const std::string error = registerCopy (weight, family, made.families.isEmpty() ? nullptr : &taken, takenStandIns);
            if (error.empty())
                registered = true;
            else
                std::fprintf (
                    errors, "[Vantelo] The face %s cannot draw symbols typed as text: %s\n", weight.file.constData(), error.c_str());
        }
        if (! registered)
            continue;
        made.families << family;
        for (const char32_t c : taken)
            wanted.erase (c);
        for (const char32_t c : takenStandIns)
            standIns.erase (c);
        for (const char32_t c : takenStandIns)
            made.standIns[c] = face.family;
    }
    if (sorted != nullptr)
        FcFontSetDestroy (sorted);
    if (made.families.isEmpty())
        std::fprintf (errors, "[Vantelo] No text face on this system: symbols typed as text are drawn by the colour emoji face\n");
    return made;
}
/** The faces the program's families ask first, made once for the program's life: a second
    copy would only stand behind the first. */
const TextFaces& textFaces (std::FILE* errors)
{
    static const TextFaces made = makeTextSymbolFaces (errors);
    return made;
}

/** The name of the copy of the colour face that draws the stand-ins of emoji asked in colour. */
const QString kColourCopy = QStringLiteral ("Vantelo Colour Emoji");

/** The colour face `family` as the font configuration gives it, and the emoji a text face
    draws unasked that it holds: what its copy (kColourCopy) is made of. */
struct ColourFace
{
    SystemFace face;
    std::set<char32_t> held;
};

ColourFace colourFaceOf (const QString& family)
{
    ColourFace colour;
    FcPattern* match = configuredFace (family, false);
    FcCharSet* characters = nullptr;
    if (match == nullptr)
        return colour;
    colour.face = systemFaceOf (match);
    if (colour.face.family == family && FcPatternGetCharSet (match, FC_CHARSET, 0, &characters) == FcResultMatch)
        for (const char32_t c : emojiDrawnOnlyInColour (false))
            if (FcCharSetHasChar (characters, c))
                colour.held.insert (c);
    FcPatternDestroy (match);
    return colour;
}

/** What orderFallbackFaces found: the emoji drawn at a stand-in as text and in colour, each
    with the family of the system's face that draws it so, and where the colour copy is made
    from. */
struct Presentation
{
    std::map<char32_t, QString> asText;
    std::map<char32_t, QString> inColour;
    ColourFace colour;
    std::FILE* errors = stderr;
};
Presentation presentation;

/** Makes the colour copy on the first emoji asked in colour: it is the whole of the colour
    face, megabytes of pictures that take a tenth of a second to copy and register, which a
    start without such a name need not pay. Said on `errors`, and no stand-in given in colour
    after, when it cannot be made. */
bool colourCopyMade()
{
    static bool tried = false;
    static bool made = false;
    if (tried)
        return made;
    tried = true;
    const std::set<char32_t> none;
    if (const std::string error = registerCopy (presentation.colour.face, kColourCopy, &none, presentation.colour.held);
        ! error.empty())
    {
        std::fprintf (presentation.errors,
                      "[Vantelo] The face %s cannot draw emoji asked in colour: %s\n",
                      presentation.colour.face.file.constData(),
                      error.c_str());
        return false;
    }
    made = true;
    return made;
}
} // namespace

bool drawnInColour (const QString& text, const QFont& font)
{
    // Each character drawn at 32 pixels in a cell of 40, 4 pixels in from the left, on a
    // baseline 40 down a strip 48 high: room for an emoji's full height and its descent.
    constexpr int size = 32, cell = 40, margin = 4, baseline = 40, height = 48;
    // Black on white, smoothed, gives greys only; a drawn colour sets its channels this far
    // apart or more, where smoothing leaves them within a few steps of each other.
    constexpr int coloured = 24;
    QFont sized = font;
    sized.setPixelSize (size);
    QImage image (cell * int (text.size()) + 2 * margin, height, QImage::Format_ARGB32);
    image.fill (Qt::white);
    {
        QPainter painter (&image);
        painter.setFont (sized);
        painter.setPen (Qt::black);
        painter.drawText (QPoint (margin, baseline), text);
    }
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
        {
            const QColor c = image.pixelColor (x, y);
            if (std::max ({ c.red(), c.green(), c.blue() }) - std::min ({ c.red(), c.green(), c.blue() }) > coloured)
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

QStringList textSymbolFaces (std::FILE* errors)
{
    return textFaces (errors).families;
}

char32_t presentationStandIn (char32_t c, bool asText)
{
    if ((asText ? presentation.asText : presentation.inColour).count (c) == 0)
        return 0;
    return asText || colourCopyMade() ? standInOf (c) : 0;
}

QString presentationFace (char32_t c, bool asText)
{
    const auto& faces = asText ? presentation.asText : presentation.inColour;
    const auto found = faces.find (c);
    return found == faces.end() ? QString() : found->second;
}

void orderFallbackFaces (std::FILE* errors)
{
    // Qt gives a character none of the asked-for faces has to the first system face that
    // has it, in the system's order, one character at a time. A face made for rare Chinese
    // characters that also carries flags' letters and many emoji in outline can come first
    // there, and then a flag is drawn as two boxed letters and a skin-toned thumb in two
    // pieces; so the colour face is named as a substitute, asked before every system face.
    // But the colour face also holds the symbols whose own presentation is text (a check
    // mark, the card suits, arrows, a pause sign): asked first, it would draw those as
    // pictures. So the text faces for symbols come before it, without the characters that
    // are emoji by default, which only the colour face then draws. The rare-character face
    // still draws what only it has.
    const QString emoji = colourEmojiFace();
    if (emoji.isEmpty())
        return;
    const TextFaces& text = textFaces (errors);
    presentation = { text.standIns, {}, colourFaceOf (emoji), errors };
    for (const char32_t c : presentation.colour.held)
        presentation.inColour[c] = emoji;
    // The colour copy is named before it is made (colourCopyMade): a family not yet there
    // is passed over, and making it clears what Qt has laid out with the faces before.
    const QStringList faces = text.families + QStringList { emoji, kColourCopy };
    for (const char* family : kProgramFamilies)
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
    orderFallbackFaces (errors);
    return registered;
}
} // namespace vantelo::ui
