#pragma once
// The desktop's clipboard commands, for when the toolkit's own clipboard cannot take a text.

#include <string_view>

namespace vantelo
{
/** Hands the text (no line end added) to wl-copy, then xclip, then xsel, stopping at the
    first that exits with status 0 within a second. Returns whether one did. */
bool copyWithClipboardTools (std::string_view text);
} // namespace vantelo
