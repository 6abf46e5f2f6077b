#pragma once
// Shows a QImage held by the window (the rendered backdrop) stretched over the item. The
// picture goes to the graphics card once per new image; resizing only scales that texture.

#include <QImage>
#include <QQuickItem>

#include <atomic>

namespace vantelo::ui
{
class ImageItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY (QImage image READ image WRITE setImage NOTIFY imageChanged)
public:
    explicit ImageItem (QQuickItem* parent = nullptr);
    QImage image() const { return img; }
    void setImage (const QImage& image);
    /** Textures made so far (one per image shown). */
    int uploads() const { return uploadCount.load(); }

signals:
    void imageChanged();

protected:
    QSGNode* updatePaintNode (QSGNode* old, UpdatePaintNodeData*) override;

private:
    QImage img;
    bool imageDirty = false;
    std::atomic<int> uploadCount { 0 };  // counted on the render thread
};
} // namespace vantelo::ui
