#include "image_item.h"

#include <QQuickWindow>
#include <QSGSimpleTextureNode>
#include <QSGTexture>

#include <map>
#include <mutex>
#include <utility>

namespace vantelo::ui
{
namespace
{
std::atomic<int> uploadCount { 0 };

// One texture per window and image, shared by the nodes that show it and deleted with
// the last of them. Nodes live on the render threads, one per window.
struct SharedTexture
{
    QSGTexture* texture = nullptr;
    int users = 0;
};
using TextureKey = std::pair<QQuickWindow*, qint64>;

std::mutex& textureMutex()
{
    static std::mutex m;
    return m;
}
std::map<TextureKey, SharedTexture>& textures()
{
    static std::map<TextureKey, SharedTexture> all;
    return all;
}

QSGTexture* acquire (QQuickWindow* window, const QImage& image)
{
    std::lock_guard<std::mutex> lock (textureMutex());
    auto& entry = textures()[{ window, image.cacheKey() }];
    if (entry.texture == nullptr)
    {
        entry.texture = window->createTextureFromImage (image);
        entry.texture->setFiltering (QSGTexture::Linear);
        ++uploadCount;
    }
    ++entry.users;
    return entry.texture;
}

void release (const TextureKey& key)
{
    std::lock_guard<std::mutex> lock (textureMutex());
    const auto it = textures().find (key);
    if (it == textures().end() || --it->second.users > 0)
        return;
    delete it->second.texture;
    textures().erase (it);
}

class SharedImageNode : public QSGSimpleTextureNode
{
public:
    ~SharedImageNode() override
    {
        if (held)
            release (key);
    }

    void show (QQuickWindow* window, const QImage& image)
    {
        const TextureKey wanted { window, image.cacheKey() };
        if (held && key == wanted)
            return;
        // Take the new texture before letting go of the old one, which may be the last.
        setTexture (acquire (window, image));
        if (held)
            release (key);
        key = wanted;
        held = true;
    }

private:
    TextureKey key { nullptr, 0 };
    bool held = false;
};
} // namespace

ImageItem::ImageItem (QQuickItem* parent) : QQuickItem (parent)
{
    setFlag (ItemHasContents, true);
}

int ImageItem::uploads()
{
    return uploadCount.load();
}

void ImageItem::setImage (const QImage& image)
{
    if (image.cacheKey() == img.cacheKey())
        return;
    img = image;
    emit imageChanged();
    update();
}

QSGNode* ImageItem::updatePaintNode (QSGNode* old, UpdatePaintNodeData*)
{
    auto* node = static_cast<SharedImageNode*> (old);
    if (img.isNull() || width() <= 0 || height() <= 0)
    {
        delete node;
        return nullptr;
    }
    if (node == nullptr)
    {
        node = new SharedImageNode();
        node->setOwnsTexture (false);
        node->setFiltering (QSGTexture::Linear);
    }
    node->show (window(), img);
    // No aspect preservation: the backdrop is rendered for the window's size.
    node->setRect (boundingRect());
    return node;
}
} // namespace vantelo::ui
