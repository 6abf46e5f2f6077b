#include "image_item.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

namespace vantelo::ui
{
ImageItem::ImageItem (QQuickItem* parent) : QQuickItem (parent)
{
    setFlag (ItemHasContents, true);
}

void ImageItem::setImage (const QImage& image)
{
    if (image.cacheKey() == img.cacheKey())
        return;
    img = image;
    imageDirty = true;
    emit imageChanged();
    update();
}

QSGNode* ImageItem::updatePaintNode (QSGNode* old, UpdatePaintNodeData*)
{
    auto* node = static_cast<QSGImageNode*> (old);
    if (img.isNull() || width() <= 0 || height() <= 0)
    {
        delete node;
        imageDirty = true;  // a later node needs its texture again
        return nullptr;
    }
    if (node == nullptr)
    {
        node = window()->createImageNode();
        node->setOwnsTexture (true);
        node->setFiltering (QSGTexture::Linear);
        imageDirty = true;
    }
    if (imageDirty)
    {
        node->setTexture (window()->createTextureFromImage (img));
        ++uploadCount;
        imageDirty = false;
    }
    // No aspect preservation: the backdrop is rendered for the window's size.
    node->setRect (boundingRect());
    return node;
}
} // namespace vantelo::ui
