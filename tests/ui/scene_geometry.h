#pragma once
// Where items of a Qt Quick scene lie, for the tests that check layouts as drawn.

#include <QQuickItem>
#include <QRectF>

#include <string>
#include <vector>

/** Every item under item (itself included) with the objectName name. */
inline void collect (QQuickItem* item, const QString& name, std::vector<QQuickItem*>& found)
{
    if (item->objectName() == name)
        found.push_back (item);
    for (auto* child : item->childItems())
        collect (child, name, found);
}

inline QRectF sceneRect (QQuickItem* item)
{
    return item->mapRectToScene (QRectF (0, 0, item->width(), item->height()));
}

inline std::string show (const QRectF& r)
{
    return "(" + std::to_string (r.x()) + ", " + std::to_string (r.y()) + ", " + std::to_string (r.width()) + " x "
        + std::to_string (r.height()) + ")";
}

/** A overlaps B when they share an area (touching edges do not count). */
inline bool overlaps (const QRectF& a, const QRectF& b)
{
    return a.intersected (b).width() > 0.01 && a.intersected (b).height() > 0.01;
}
