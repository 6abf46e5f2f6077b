#pragma once
// The window's colours made from the theme's.

#include "look/theme.h"

#include <QColor>

namespace vantelo
{
inline QColor qcolor (theme::Color c)
{
    return QColor (c.r, c.g, c.b, c.a);
}
} // namespace vantelo
