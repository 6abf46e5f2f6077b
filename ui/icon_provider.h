#pragma once
// Serves the embedded single-colour SVG icons tinted with a colour:
// "image://vicon/<name>/<#aarrggbb>". Unknown names fall back to the ring.

#include <QQuickImageProvider>

namespace vantelo::ui
{
class IconProvider : public QQuickImageProvider
{
public:
    IconProvider();
    QImage requestImage (const QString& id, QSize* size, const QSize& requestedSize) override;

    /** The rendered, tinted icon (transparent where the SVG draws nothing). */
    static QImage render (const QString& name, const QColor& tint, QSize size);
};
} // namespace vantelo::ui
