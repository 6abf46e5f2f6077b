#pragma once
// The window's two pages, in the order of its tabs: the values its selected_mode holds,
// named once for the markup and for the controller alike.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace vantelo::ui
{
namespace WindowMode
{
Q_NAMESPACE
QML_ELEMENT

enum Mode : int
{
    Dreamscape = 0,
    Custom = 1
};
Q_ENUM_NS (Mode)
} // namespace WindowMode
} // namespace vantelo::ui
