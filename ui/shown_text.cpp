#include "shown_text.h"

#include "font_registration.h"
#include "model/quoted_name.h"

namespace vantelo::ui
{
namespace
{
enum class Acting
{
    no,
    control,
    /** A directional mark: a letter of its direction that takes no room. Inside a name held
        as one unit it orders only that name's own characters. */
    mark,
    bidi,
};

/** Every character these texts need to catch lies in the Basic Multilingual Plane, so one
    UTF-16 unit tells; a surrogate is never one of them. */
Acting actingOf (QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029)
        return Acting::control;
    // The Arabic letter mark and the left-to-right and right-to-left marks.
    if (u == 0x061C || u == 0x200E || u == 0x200F)
        return Acting::mark;
    // The embeddings and overrides with their pop, the isolates with theirs: each reaches
    // past the end of the text it stands in.
    if ((u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069))
        return Acting::bidi;
    return Acting::no;
}

/** c as drawn in a name, which stands alone or as one unit: a mark stays what it is. */
QChar drawnChar (QChar c)
{
    switch (actingOf (c))
    {
        case Acting::control: return QLatin1Char (' ');
        case Acting::bidi: return QChar::ReplacementCharacter;
        case Acting::mark:
        case Acting::no: break;
    }
    return c;
}

/** Whether c may stand inside a name's unit: what drawnChar leaves as it is. */
bool keptInAName (QChar c)
{
    const Acting acting = actingOf (c);
    return acting == Acting::no || acting == Acting::mark;
}

constexpr QChar isolates (0x2068); // FIRST STRONG ISOLATE
constexpr QChar isolatesLeftToRight (0x2066); // LEFT-TO-RIGHT ISOLATE
constexpr QChar popsIsolate (0x2069);

/** Where the unit that starts at `at` ends (its pop), or -1 when none starts there: a unit
    drawnName made (a first-strong isolate holding nothing acting but marks), or one shownMessage made
    (a left-to-right isolate holding such units and nothing else acting). A name's own
    isolates and pops were drawn as U+FFFD, so no name can make or end one. */
qsizetype unitEnd (const QString& text, qsizetype at)
{
    const auto plainUpToPop = [&text] (qsizetype from) {
        while (from < text.size() && keptInAName (text[from]))
            ++from;
        return from < text.size() && text[from] == popsIsolate ? from : qsizetype (-1);
    };
    if (text[at] == isolates)
        return plainUpToPop (at + 1);
    if (text[at] != isolatesLeftToRight)
        return -1;
    for (qsizetype i = at + 1; i < text.size(); ++i)
    {
        if (text[i] == popsIsolate)
            return i;
        if (text[i] == isolates)
        {
            i = plainUpToPop (i + 1);
            if (i < 0)
                return -1;
        }
        else if (actingOf (text[i]) != Acting::no)
            return -1;
    }
    return -1;
}

/** Four mends for how Qt lays out outside text. A presentation selector is honoured: Qt
    draws a character one way whatever follows it, so a character whose selector asks for the
    other way is given as its stand-in, which a face that draws it that way holds
    (presentationStandIn), and the selector goes. A character of an emoji sequence (joined or
    toned) is one the colour face draws unasked, so its emoji selector changes nothing and the
    sequence stays whole; a keycap's digit has no stand-in. An arrow typed as "->" stays on
    one line: a line may break after a hyphen, so a word joiner (drawn as nothing) holds the
    two together. A soft hyphen goes: where the next character is drawn by another face (a word
    joiner, an emoji, a character of another script) or sits across an isolate's edge, Qt
    measures it as nothing but draws it as wide as a hyphen, or the other way round, so what
    follows overlaps the text before it or a label is cut short with room to spare; at the
    end of the text it is drawn as a hyphen nobody typed. A label of outside text is one line
    or wraps at spaces, so the soft hyphen has no break to offer. The emoji presentation
    selector after any other character outside the Basic Multilingual Plane goes: the colour
    emoji face draws such a character unasked, and that face lacks the selector, so Qt hands the
    selector to another face and the sequence is shaped in two pieces (the rainbow flag drawn
    as a white flag beside a rainbow). The colour face draws it in colour without. */
QString laidOut (const QString& text)
{
    QString out;
    out.reserve (text.size());
    const std::vector<PresentationAsked> asked = presentationsAsked (text);
    auto next = asked.begin();
    for (qsizetype i = 0; i < text.size(); ++i)
    {
        if (next != asked.end() && next->at == i)
        {
            const char32_t standIn = presentationStandIn (next->character, next->asText);
            const qsizetype length = next->length;
            ++next;
            if (standIn != 0)
            {
                out += QString::fromUcs4 (&standIn, 1);
                i += length - 1;
                continue;
            }
        }
        if (text[i] == QChar (0xFE0F) && i >= 2 && text[i - 1].isLowSurrogate() && text[i - 2].isHighSurrogate())
            continue;
        if (text[i] == QChar (QChar::SoftHyphen))
            continue;
        out += text[i];
        if (text[i] == QLatin1Char ('-') && i + 1 < text.size() && text[i + 1] == QLatin1Char ('>'))
            out += QChar (0x2060);
    }
    return out;
}
} // namespace

std::vector<PresentationAsked> presentationsAsked (const QString& text)
{
    std::vector<PresentationAsked> asked;
    for (qsizetype i = 0; i < text.size(); ++i)
    {
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const qsizetype selector = i + (pair ? 2 : 1);
        if (selector < text.size() && (text[selector] == QChar (0xFE0E) || text[selector] == QChar (0xFE0F)))
            asked.push_back ({ i,
                               selector + 1 - i,
                               pair ? QChar::surrogateToUcs4 (text[i], text[i + 1]) : text[i].unicode(),
                               text[selector] == QChar (0xFE0E) });
        if (pair)
            ++i; // the low half is no character of its own
    }
    return asked;
}

QString drawnText (const QString& text)
{
    QString drawn = text;
    for (QChar& c : drawn)
        c = drawnChar (c);
    return drawn;
}

QString shownName (const QString& name)
{
    // A text whose first letter is right-to-left would be a right-to-left paragraph, set at
    // the right edge, and "أغنية المطر 2.wav" would read "wav.2 أغنية المطر". A left-to-right
    // mark before it makes it a left-to-right paragraph like any other: the name keeps its
    // own words' order, what follows them (".wav", a number) stays after them on the right,
    // as a file list in a left-to-right window shows it, and it starts at the left edge.
    // Inside an isolate the mark does the same for the isolate, so a name reads alike on
    // its card and inside a sentence or a path.
    const QString drawn = drawnText (name);
    return drawn.isRightToLeft() ? QChar (0x200E) + drawn : drawn;
}

QString drawnName (const QString& name)
{
    if (name.isEmpty())
        return name;
    return isolates + shownName (name) + popsIsolate;
}

QString shownMessage (const QString& message)
{
    QString shown;
    // The names a message quotes are paths. A path reads from left to right, folder after
    // folder, whatever letters a folder's name is written in: its unit is a left-to-right
    // one, and each folder's name is a unit of its own inside it. Without those, a slash
    // between two right-to-left names (or one and a number) joins them into one run, and
    // the folders are drawn in reverse order.
    forEachPart (message.toStdString(), [&shown] (std::string_view part, bool name) {
        const QString text = QString::fromUtf8 (part.data(), qsizetype (part.size()));
        if (! name || text.isEmpty())
        {
            shown += text;
            return;
        }
        QStringList folders = text.split (QLatin1Char ('/'));
        for (QString& folder : folders)
            folder = drawnName (folder);
        shown += isolatesLeftToRight + folders.join (QLatin1Char ('/')) + popsIsolate;
    });
    return shown;
}

QString drawnMessage (const QString& message)
{
    QString drawn;
    drawn.reserve (message.size());
    for (qsizetype i = 0; i < message.size(); ++i)
    {
        const qsizetype end = unitEnd (message, i);
        if (end > i)
        {
            drawn += QStringView (message).sliced (i, end + 1 - i);
            i = end;
            continue;
        }
        // Outside a unit a mark would order the program's own words around it.
        drawn += actingOf (message[i]) == Acting::mark ? QChar (QChar::ReplacementCharacter) : drawnChar (message[i]);
    }
    return drawn;
}

QString offeredFileName (const QString& name)
{
    QString offered;
    offered.reserve (name.size());
    for (const QChar c : name)
        switch (actingOf (c))
        {
            case Acting::control: offered += QLatin1Char (' '); break;
            case Acting::mark:
            case Acting::bidi: break;
            case Acting::no: offered += c; break;
        }
    return offered;
}

QString Typeset::shown (const QString& outside)
{
    return laidOut (shownName (outside));
}

QString Typeset::name (const QString& outside)
{
    return laidOut (drawnName (outside));
}

QString Typeset::message (const QString& message)
{
    return laidOut (drawnMessage (message));
}
} // namespace vantelo::ui
