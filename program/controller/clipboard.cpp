/*
 * Offers the text to a replaceable toolkit function and, if that is empty or reports failure,
 * passes it on as UTF-8 to the desktop clipboard tools.
 */
#include "controller/clipboard.h"

#include "desktop/clipboard_tools.h"

#include <QClipboard>
#include <QGuiApplication>

namespace vantelo
{
bool copyWithToolkit (const QString& text)
{
    auto* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr)
        return false;
    clipboard->setText (text);
    return clipboard->text() == text;
}

bool copyToClipboard (const QString& text, const std::function<bool (const QString&)>& toolkit)
{
    if (toolkit && toolkit (text))
        return true;
    return copyWithClipboardTools (text.toStdString());
}
} // namespace vantelo
