/*
 * Splits an image id at its first slash into icon name and tint, draws that SVG at the requested
 * size, then recolours it through its alpha.
 */
#include "icon_provider.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace vantelo::ui
{
IconProvider::IconProvider() : QQuickImageProvider (QQuickImageProvider::Image)
{}

QImage IconProvider::render (const QString& name, const QColor& tint, QSize size)
{
    // An unset size arrives invalid and a zero side would give a null image, so even 32 x 0
    // becomes 64 x 64.
    if (! size.isValid() || size.isEmpty())
        size = QSize (64, 64);
    QString path = QStringLiteral (":/qt/qml/Vantelo/icons/%1.svg").arg (name);
    if (! QFile::exists (path))
        path = QStringLiteral (":/qt/qml/Vantelo/icons/ring.svg");
    QSvgRenderer svg (path);
    QImage image (size, QImage::Format_ARGB32_Premultiplied);
    image.fill (Qt::transparent);
    QPainter p (&image);
    svg.render (&p);
    // The artwork is black on transparent: keep its coverage, take the tint's colour.
    p.setCompositionMode (QPainter::CompositionMode_SourceIn);
    p.fillRect (image.rect(), tint);
    return image;
}

QImage IconProvider::requestImage (const QString& id, QSize* size, const QSize& requestedSize)
{
    // "ring/#80ff0000" gives "ring" in half-transparent red; a missing or unreadable colour gives
    // black.
    const auto slash = id.indexOf (QLatin1Char ('/'));
    const QString name = slash < 0 ? id : id.left (slash);
    const QColor tint = slash < 0 ? QColor (Qt::black) : QColor (id.mid (slash + 1));
    QImage image = render (name, tint.isValid() ? tint : QColor (Qt::black), requestedSize);
    if (size != nullptr)
        *size = image.size();
    return image;
}
} // namespace vantelo::ui
