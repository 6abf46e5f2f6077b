#pragma once
// The styles' card and wave colours for the views, read from the one style table the
// controller also takes its accents and backdrop colours from.

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace vantelo::ui
{
class StylePalette : public QObject
{
    Q_OBJECT
    /** Style id → ["#RRGGBB" × 4]: card top, card bottom, accent (first wave colour), second wave colour. */
    Q_PROPERTY (QVariantMap table READ table CONSTANT)
    /** The row of an id the table does not hold. */
    Q_PROPERTY (QVariantList fallback READ fallback CONSTANT)
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    static QVariantMap table();
    static QVariantList fallback();
};
} // namespace vantelo::ui
