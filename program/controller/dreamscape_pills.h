#pragma once
// What the Dreamscape concern's files share: a chain module as a preview pill, the style
// at a grid index, and the keys of the preset springs that move the page's sliders.

#include <string>

namespace vantelo
{
namespace ui
{
struct ChainPreviewItemData;
}
struct StyleDef;

namespace dreamscape_pills
{
/** A module as a pill of the chain preview or the save dialog, in its category's colour. */
ui::ChainPreviewItemData pill (const std::string& moduleId, bool bypassed = false);
/** The style at that index of the catalog's style list; none outside the list. */
const StyleDef* styleAt (int index);

inline constexpr const char* keyChaos = "preset-chaos";
inline constexpr const char* keyBrightness = "preset-brightness";
inline constexpr const char* keyStretch = "preset-stretch";
inline constexpr const char* keyDuration = "preset-duration";
} // namespace dreamscape_pills
} // namespace vantelo
