#include "image_item.h"

#include <QPainter>

namespace vantelo::ui
{
ImageItem::ImageItem (QQuickItem* parent) : QQuickPaintedItem (parent)
{
    setAntialiasing (false);
}

void ImageItem::setImage (const QImage& image)
{
    if (image.cacheKey() == img.cacheKey())
        return;
    img = image;
    emit imageChanged();
    update();
}

void ImageItem::paint (QPainter* painter)
{
    if (img.isNull())
        return;
    // No aspect preservation: the backdrop is rendered for the window's size.
    painter->setRenderHint (QPainter::SmoothPixmapTransform);
    painter->drawImage (boundingRect(), img);
}
} // namespace vantelo::ui
