#include "shown_text.h"

namespace vantelo::ui
{
namespace
{
enum class Acting
{
    no,
    control,
    bidi,
};

/** Every character these texts need to catch lies in the Basic Multilingual Plane, so one
    UTF-16 unit tells; a surrogate is never one of them. */
Acting actingOf (QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029)
        return Acting::control;
    // The Arabic letter mark, the left-to-right and right-to-left marks, the embeddings and
    // overrides with their pop, the isolates with theirs.
    if (u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069))
        return Acting::bidi;
    return Acting::no;
}
} // namespace

QString drawnText (const QString& text)
{
    QString drawn = text;
    for (QChar& c : drawn)
        switch (actingOf (c))
        {
            case Acting::control: c = QLatin1Char (' '); break;
            case Acting::bidi: c = QChar (QChar::ReplacementCharacter); break;
            case Acting::no: break;
        }
    return drawn;
}

QString drawnName (const QString& name)
{
    if (name.isEmpty())
        return name;
    return QChar (0x2068) + drawnText (name) + QChar (0x2069);
}

QString offeredFileName (const QString& name)
{
    QString offered;
    offered.reserve (name.size());
    for (const QChar c : name)
        switch (actingOf (c))
        {
            case Acting::control: offered += QLatin1Char (' '); break;
            case Acting::bidi: break;
            case Acting::no: offered += c; break;
        }
    return offered;
}
} // namespace vantelo::ui
