#pragma once
// Draws a QImage held by the window (the rendered backdrop) stretched over the item.

#include <QImage>
#include <QQuickPaintedItem>

namespace vantelo::ui
{
class ImageItem : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY (QImage image READ image WRITE setImage NOTIFY imageChanged)
public:
    explicit ImageItem (QQuickItem* parent = nullptr);
    QImage image() const { return img; }
    void setImage (const QImage& image);
    void paint (QPainter* painter) override;

signals:
    void imageChanged();

private:
    QImage img;
};
} // namespace vantelo::ui
