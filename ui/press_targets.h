#pragma once
// What a press at a point of the window would reach. A layout that moves by itself (a strip
// that opens, a result that comes in at the top) asks whether a control the user may be
// about to press lies under the resting pointer, and holds its move only then, and only for
// `hold_ms`: nothing the window shows by itself waits longer for the pointer.

#include <QObject>
#include <QPointF>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;
class QQuickItem;

namespace vantelo::ui
{
class PressTargets : public QObject
{
    Q_OBJECT
    Q_PROPERTY (int hold_ms READ holdMs NOTIFY holdMsChanged)
    QML_ELEMENT
    QML_SINGLETON
public:
    static PressTargets& instance();
    /** QML's singleton: one for every engine of the process. */
    static PressTargets* create (QQmlEngine*, QJSEngine*);

    /** The longest a move waits for a pointer resting on a control. */
    int holdMs() const { return hold; }
    /** Tests stretch the wait to tell a held move from one that landed at once. */
    void setHoldMs (int ms);

    /** The control a press at scenePos would reach: the topmost visible, enabled control
        (a mouse area, a text field, a Controls control, an item with a tap or drag handler)
        of root's window that contains the point, skipping `except` and its descendants;
        null when there is none. */
    static QQuickItem* targetAt (QQuickItem* root, QPointF scenePos, const QQuickItem* except = nullptr);

    /** True when the item a press at scenePos would reach is `moving` or lies inside it. */
    Q_INVOKABLE bool pressableIn (QQuickItem* moving, QPointF scenePos, QQuickItem* except = nullptr) const;

signals:
    void holdMsChanged();

private:
    PressTargets() = default;
    int hold = 2000;
};
} // namespace vantelo::ui
