#pragma once
// Finds an item of a Qt Quick scene by its objectName, searching the visual tree (items
// that loaders and layouts create are found too).

#include <QQuickItem>

inline QQuickItem* findItem (QQuickItem* item, const QString& name)
{
    if (item->objectName() == name)
        return item;
    for (auto* child : item->childItems())
        if (auto* found = findItem (child, name))
            return found;
    return nullptr;
}
