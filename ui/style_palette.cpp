/*
 * Turns the theme's style colours into lists of hex strings that QML can read, one per card style
 * id, plus a row for unknown ids.
 */
#include "style_palette.h"

#include "look/theme.h"

namespace vantelo::ui
{
namespace
{
QVariantList rowOf (const theme::StyleCardColors& c)
{
    // Padding to six digits keeps leading zeros: 0xFF10 becomes "#00FF10".
    const auto hex = [] (theme::Color x) { return QString::asprintf ("#%06X", unsigned (x.rgb())); };
    return { hex (c.top), hex (c.bottom), hex (c.accent), hex (c.wave) };
}
} // namespace

QVariantMap StylePalette::table()
{
    QVariantMap rows;
    for (const auto id : theme::cardStyleIds())
        rows.insert (QString::fromUtf8 (id.data(), qsizetype (id.size())), rowOf (theme::styleCardColors (id)));
    return rows;
}

QVariantList StylePalette::fallback()
{
    return rowOf (theme::styleCardColors ({}));
}
} // namespace vantelo::ui
