#pragma once
// Copying a text to the desktop clipboard, with an honest answer whether it worked.

#include <QString>

#include <functional>

namespace vantelo
{
/** The toolkit's clipboard; true when it reads the text back afterwards. */
bool copyWithToolkit (const QString& text);

/** The toolkit's clipboard first, the desktop's clipboard commands only when that fails.
    Returns whether one of them took the text. */
bool copyToClipboard (const QString& text, const std::function<bool (const QString&)>& toolkit = copyWithToolkit);
} // namespace vantelo
