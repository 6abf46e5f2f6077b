#pragma once
// Shows a QImage held by the window (the rendered backdrop) stretched over the item. The
// picture goes to the graphics card once per new image and window: every item of the
// window that shows the same image (the shell and the splash) draws the one texture, and
// resizing only scales it.

#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <atomic>

namespace vantelo::ui
{
class ImageItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY (QImage image READ image WRITE setImage NOTIFY imageChanged)
    QML_ELEMENT
public:
    explicit ImageItem (QQuickItem* parent = nullptr);
    QImage image() const { return img; }
    void setImage (const QImage& image);
    /** Textures made so far by all image items of the process. */
    static int uploads();

signals:
    void imageChanged();

protected:
    QSGNode* updatePaintNode (QSGNode* old, UpdatePaintNodeData*) override;

private:
    QImage img;
};
} // namespace vantelo::ui
