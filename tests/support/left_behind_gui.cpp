// Qt GUI's process-wide settings, for the left-behind guard (left_behind_check.cpp) of the
// programs that link it: the layout direction (every later QML layout mirrors), the font
// substitutions (a later text that asks for a family is drawn with another), the
// application fonts (a face a test registered is drawn by every later one) and the
// application's font (every later text that names no family of its own). There are no
// application fonts before the application object is made. What the program registers for
// its life (its own faces, as the program registers them at its start: support/
// program_life.h) reads as what was there before.

#include "support/program_life.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

#include <map>
#include <set>
#include <string>

namespace
{
/** The fonts the program keeps for its life: their ids, and the substitutions as they read
    before and after their registration. */
struct KeptFonts
{
    std::set<int> ids;
    std::string substitutionsBefore, substitutionsAfter;
    bool kept = false;
};

KeptFonts& keptFonts()
{
    static KeptFonts kept;
    return kept;
}

constexpr const char* kSubstitutions = "the font substitutions";
constexpr const char* kApplicationFonts = "the application fonts";
constexpr const char* kLayoutDirection = "the layout direction";
constexpr const char* kApplicationFont = "the application's font";

/** Whether the application object is made: the application's font is read only then (read
    before, it would be fixed before the platform's theme could give it). */
bool guiApplicationMade()
{
    return qobject_cast<QGuiApplication*> (QCoreApplication::instance()) != nullptr;
}

/** Each family with substitutes, as "family -> first, second", one after another. */
std::string substitutionsAsSet()
{
    std::string text;
    for (const QString& family : QFont::substitutions())
        text += (text.empty() ? "" : " | ") + family.toStdString() + " -> " + QFont::substitutes (family).join (", ").toStdString();
    return text;
}

/** The ids of the application fonts registered now, and the families of each. Ids are
    given in order, and one taken away leaves a gap: a run of empty ids far longer than any
    registration makes is the end. */
std::map<int, std::string> applicationFonts()
{
    std::map<int, std::string> fonts;
    if (! guiApplicationMade())
        return fonts;
    constexpr int kGapAtTheEnd = 256;
    for (int id = 0, empty = 0; empty < kGapAtTheEnd; ++id)
    {
        const QStringList families = QFontDatabase::applicationFontFamilies (id);
        empty = families.isEmpty() ? empty + 1 : 0;
        if (! families.isEmpty())
            fonts[id] = families.join ("/").toStdString();
    }
    return fonts;
}

std::string applicationFontsAsText()
{
    std::string text;
    for (const auto& [id, families] : applicationFonts())
        if (! keptFonts().ids.count (id))
            text += (text.empty() ? "" : ", ") + std::to_string (id) + " (" + families + ")";
    return text;
}

/** The ids a text of applicationFontsAsText names. */
std::set<int> idsIn (const std::string& text)
{
    std::set<int> ids;
    for (const QString& entry : QString::fromStdString (text).split (", ", Qt::SkipEmptyParts))
    {
        bool number = false;
        const int id = entry.section (' ', 0, 0).toInt (&number);
        if (number)
            ids.insert (id);
    }
    return ids;
}
} // namespace

void vantelo::test::keepFontsForTheProgramsLife (const std::function<void()>& registration)
{
    KeptFonts& kept = keptFonts();
    const std::map<int, std::string> before = applicationFonts();
    kept.substitutionsBefore = substitutionsAsSet();
    registration();
    for (const auto& [id, families] : applicationFonts())
        if (! before.count (id))
            kept.ids.insert (id);
    kept.substitutionsAfter = substitutionsAsSet();
    kept.kept = true;
}

std::map<std::string, std::string> guiDefaultsNow()
{
    const std::string substitutions = substitutionsAsSet();
    const KeptFonts& kept = keptFonts();
    std::map<std::string, std::string> now {
        { kLayoutDirection, QGuiApplication::layoutDirection() == Qt::RightToLeft ? "right to left" : "left to right" },
        { kSubstitutions, kept.kept && substitutions == kept.substitutionsAfter ? kept.substitutionsBefore : substitutions },
        { kApplicationFonts, applicationFontsAsText() }
    };
    if (guiApplicationMade())
        now[kApplicationFont] = QGuiApplication::font().toString().toStdString();
    return now;
}

void putBackGuiDefaults (const std::map<std::string, std::string>& was)
{
    if (const auto direction = was.find (kLayoutDirection); direction != was.end())
        QGuiApplication::setLayoutDirection (direction->second == "right to left" ? Qt::RightToLeft : Qt::LeftToRight);
    if (const auto font = was.find (kApplicationFont); font != was.end() && guiApplicationMade())
    {
        QFont before;
        if (before.fromString (QString::fromStdString (font->second)))
            QGuiApplication::setFont (before);
    }
    if (const auto substitutions = was.find (kSubstitutions); substitutions != was.end())
    {
        const KeptFonts& kept = keptFonts();
        const std::string wanted = kept.kept && substitutions->second == kept.substitutionsBefore ? kept.substitutionsAfter
                                                                                                  : substitutions->second;
        for (const QString& family : QFont::substitutions())
            QFont::removeSubstitutions (family);
        for (const QString& entry : QString::fromStdString (wanted).split (" | ", Qt::SkipEmptyParts))
            if (const qsizetype arrow = entry.indexOf (" -> "); arrow > 0)
                QFont::insertSubstitutions (entry.left (arrow), entry.mid (arrow + 4).split (", ", Qt::SkipEmptyParts));
    }
    // A face registered since is taken away again; one taken away cannot be given back.
    if (const auto fonts = was.find (kApplicationFonts); fonts != was.end())
    {
        const std::set<int> before = idsIn (fonts->second);
        for (const auto& [id, families] : applicationFonts())
            if (! keptFonts().ids.count (id) && ! before.count (id))
                QFontDatabase::removeApplicationFont (id);
    }
}

vantelo::test::ScopedFonts::ScopedFonts()
{
    for (const auto& [name, value] : guiDefaultsNow())
        if (name != kLayoutDirection && name != kApplicationFont)
            was[name] = value;
}

vantelo::test::ScopedFonts::~ScopedFonts()
{
    putBackGuiDefaults (was);
}
