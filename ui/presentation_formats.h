#pragma once
// A field the user types in lays its text out in one font, and Qt chooses a face for each
// character without looking at a presentation selector after it. Here each character a
// selector asks the other way of is given, as a format over the field's text, the family
// of a system face that draws it that way; the text itself stays as typed.

#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QSyntaxHighlighter>
#include <QtQml/qqmlregistration.h>

namespace vantelo::ui
{
/** Formats the document of a TextEdit so that each presentation selector in it is honoured
    where a system face draws its character the way asked (presentationFace). */
class PresentationFormats : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY (QQuickTextDocument* document READ document WRITE setDocument NOTIFY documentChanged)
public:
    using QObject::QObject;

    QQuickTextDocument* document() const { return shown; }
    void setDocument (QQuickTextDocument* document);

signals:
    void documentChanged();

private:
    QPointer<QQuickTextDocument> shown;
    // Made over the document, which owns it and may end it first.
    QPointer<QSyntaxHighlighter> formats;
};
} // namespace vantelo::ui
