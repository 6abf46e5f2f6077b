#pragma once
// Text from outside (a file's or a preset's name, a path quoted in a message) as the window
// draws it and as a new file's name is offered. Some characters act on the drawing instead
// of being drawn: a control character breaks a line or jumps to a tab stop, and a bidi
// control reverses or moves the text after it (a name that ends in "exe.3pm.wav" behind a
// right-to-left override reads "...vaw.mp3.exe"). Those are made harmless here, in a copy:
// what is stored (a preset, a setting, the loaded file's path) keeps every character.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace vantelo::ui
{
/** text with every control character (C0, DEL, C1, the line and paragraph separators) as
    a space and every embedding, override and isolate with its pop as U+FFFD: it stays on
    one line, and only its letters' own directions, with its directional marks (U+200E,
    U+200F, U+061C), order it. A mark is a letter that takes no room: in a text alone, or in
    a name held as one unit, it orders nothing outside the text. */
QString drawnText (const QString& text);

/** name laid out as every place shows one (a card, a title, a tip, a path in a message):
    drawnText, led by a left-to-right mark when its first letter is right-to-left, so it reads
    from the left and what follows it (".wav", a result's style and number) stays after it. */
QString shownName (const QString& name);

/** name as one unit inside other text: shownName between U+2068 FIRST STRONG ISOLATE and
    U+2069 POP DIRECTIONAL ISOLATE, so it is ordered as on its card and leaves the text
    around it in its own order. Nothing for an empty name. */
QString drawnName (const QString& name);

/** A message the program built, as the window is given it: each name quoted in it
    (quotedName, a path) between U+2066 LEFT-TO-RIGHT ISOLATE and U+2069, each of its
    folders' names as drawnName, so the folders keep their order; the program's own text as
    it is. A message without quoted
    names comes back unchanged, so the call may be repeated. */
QString shownMessage (const QString& message);

/** A message as the window draws it: the names it holds as shownMessage or drawnName made
    them stay isolated units, and every other character that would act on the drawing is made
    harmless as in drawnText, a directional mark as U+FFFD too (outside a unit it would order
    the program's own words). So a name can neither close its own unit nor open another. */
QString drawnMessage (const QString& message);

/** name as the start of a file's name the program offers: control characters as spaces,
    bidi controls and directional marks left out, so the name a file dialog shows and the
    file gets read as they are ordered. */
QString offeredFileName (const QString& name);

/** A character that a presentation selector follows: where it starts, its length with the
    selector's, the character, and whether the selector asks for text (U+FE0E) rather than
    colour (U+FE0F). */
struct PresentationAsked
{
    qsizetype at = 0;
    qsizetype length = 0;
    char32_t character = 0;
    bool asText = false;
};

/** Every character of `text` that a presentation selector follows, in order. */
std::vector<PresentationAsked> presentationsAsked (const QString& text);

/** The same for the markup, with the mends for how Qt lays out outside text (an arrow kept
    on one line, no soft hyphen, no emoji selector where the colour face lacks it). Nothing here
    is stored or sent back; only labels show the result. */
class Typeset : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    /** Outside text on its own (a file's name in its card, a title, a tip), as shownName
        lays it out. Where it must be cut, ShownName cuts it. */
    Q_INVOKABLE static QString shown (const QString& outside);
    /** A name quoted inside other text, as one unit that keeps the text around it in order. */
    Q_INVOKABLE static QString name (const QString& outside);
    /** A message the controller built (the error banner's, the toast's). */
    Q_INVOKABLE static QString message (const QString& message);
};
} // namespace vantelo::ui
