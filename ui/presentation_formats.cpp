#include "presentation_formats.h"

#include "font_registration.h"
#include "shown_text.h"

#include <QTextCharFormat>

namespace vantelo::ui
{
namespace
{
/** Each paragraph's characters that a selector asks the other way of, in the face that draws
    them so. */
class AskedFaces : public QSyntaxHighlighter
{
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    void highlightBlock (const QString& text) override
    {
        for (const PresentationAsked& asked : presentationsAsked (text))
            if (const QString face = presentationFace (asked.character, asked.asText); ! face.isEmpty())
            {
                QTextCharFormat format;
                format.setFontFamilies ({ face });
                setFormat (int (asked.at), int (asked.length), format);
            }
    }
};
} // namespace

void PresentationFormats::setDocument (QQuickTextDocument* document)
{
    if (document == shown)
        return;
    delete formats;
    shown = document;
    if (document != nullptr)
        formats = new AskedFaces (document->textDocument());
    emit documentChanged();
}
} // namespace vantelo::ui
