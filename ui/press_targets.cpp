#include "press_targets.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

namespace vantelo::ui
{
namespace
{
// Children in the order they are drawn, last on top: by z, then in the order they were added.
QList<QQuickItem*> drawnOrder (const QQuickItem* item)
{
    QList<QQuickItem*> kids = item->childItems();
    std::stable_sort (kids.begin(), kids.end(), [] (const QQuickItem* a, const QQuickItem* b) { return a->z() < b->z(); });
    return kids;
}

// A control the user presses: a mouse area that takes a button, a text field, a Controls
// control, or an item with a tap or drag handler. An item that takes buttons only for its
// hover, wheel or watching handlers passes every press on, and a Flickable takes one only to
// be dragged: neither is a control.
bool takesPresses (const QQuickItem* item)
{
    if (item->inherits ("QQuickMouseArea"))
        return item->property ("acceptedButtons").value<Qt::MouseButtons>() != Qt::NoButton;
    if (item->inherits ("QQuickTextInput") || item->inherits ("QQuickTextEdit") || item->inherits ("QQuickControl"))
        return true;
    const QObjectList& attached = item->children();
    return std::any_of (attached.begin(), attached.end(), [] (const QObject* o) {
        return (o->inherits ("QQuickTapHandler") || o->inherits ("QQuickDragHandler")) && o->property ("enabled").toBool();
    });
}

QQuickItem* topTargetIn (QQuickItem* item, QPointF scenePos, const QQuickItem* except)
{
    if (item == except || ! item->isVisible() || ! item->isEnabled())
        return nullptr;
    const QPointF local = item->mapFromScene (scenePos);
    const bool inside = item->contains (local);
    if (item->clip() && ! inside)
        return nullptr;
    const QList<QQuickItem*> kids = drawnOrder (item);
    for (auto it = kids.crbegin(); it != kids.crend(); ++it)
        if (QQuickItem* hit = topTargetIn (*it, scenePos, except))
            return hit;
    if (inside && takesPresses (item))
        return item;
    return nullptr;
}
} // namespace

PressTargets& PressTargets::instance()
{
    static auto* targets = new PressTargets(); // lives as long as any engine may read it
    return *targets;
}

PressTargets* PressTargets::create (QQmlEngine*, QJSEngine*)
{
    QQmlEngine::setObjectOwnership (&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

void PressTargets::setHoldMs (int ms)
{
    if (ms == hold)
        return;
    hold = ms;
    emit holdMsChanged();
}

QQuickItem* PressTargets::targetAt (QQuickItem* root, QPointF scenePos, const QQuickItem* except)
{
    if (root == nullptr || root->window() == nullptr)
        return nullptr;
    return topTargetIn (root->window()->contentItem(), scenePos, except);
}

bool PressTargets::pressableIn (QQuickItem* moving, QPointF scenePos, QQuickItem* except) const
{
    if (moving == nullptr)
        return false;
    QQuickItem* target = targetAt (moving, scenePos, except);
    return target != nullptr && (target == moving || moving->isAncestorOf (target));
}
} // namespace vantelo::ui
