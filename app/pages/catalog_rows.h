#pragma once
// What the "Add Module" overlay lists for a chain and a search text: one entry per listed
// module, and the overlay's rows (a header per category run, then cards three to a row).
// Pure: no window, no Qt; the catalog controller copies the result into the window's models.

#include "model/data_models.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantelo
{
/** A colour as 0xAARRGGBB; 0 is fully transparent. */
using Argb = uint32_t;

/** The colour a category is drawn in (headers, card icons and borders, module pills).
    Filter and Dynamics share one; an unknown category is grey. */
Argb categoryColor (ModuleCategory category);

/** One listed module. `available` is true exactly when `reason` is empty. */
struct CatalogCard
{
    std::string id;
    std::string name;
    std::string description;
    std::string category;
    Argb color = 0;
    bool available = false;
    std::string reason;

    bool operator== (const CatalogCard&) const = default;
};

/** A category header (title, subtitle, colour) or a row of 1 to 3 cards; the unused fields
    and card slots keep their defaults (empty, false, transparent). */
struct CatalogRow
{
    bool isHeader = false;
    std::string title;
    std::string subtitle;
    Argb color = 0;
    int count = 0;
    std::array<CatalogCard, 3> cards {};

    bool operator== (const CatalogRow&) const = default;
};

struct CatalogView
{
    std::vector<CatalogCard> entries; // in catalog order
    std::vector<CatalogRow> rows;
    bool sourceOnly = true; // the chain has no source module yet: only sources are listed
};

/** The overlay's content for a chain (bypassed items count) and a search text. The search
    is lower-cased in its ASCII letters only and not trimmed; it matches as a substring of
    the module id, the id with blanks for "_", the description, the category name or the
    display name. */
CatalogView buildCatalogView (const std::vector<ChainItem>& chain, std::string_view search);
} // namespace vantelo
