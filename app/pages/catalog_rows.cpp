/*
 * Turns a chain and a search text into the cards and rows of the module catalog. buildCatalogView
 * first walks all modules, leaves out those that the chain or the search rules out, and makes a
 * card for each one left; a second pass then cuts the cards into category runs. The text helpers
 * change ASCII letters only, and the search text has to be lower-cased before it reaches
 * matches(). Nothing is kept between calls.
 */
#include "pages/catalog_rows.h"

#include "model/controller_utils.h"

#include <algorithm>
#include <unordered_set>

namespace vantelo
{
namespace
{
/** Lower-cases ASCII letters only: bytes of other scripts pass unchanged, so "É" never
        matches "é", whatever the locale. */
std::string asciiLower (std::string_view text)
{
    std::string out (text);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char> (c - 'A' + 'a');
    return out;
}

std::string blanksForUnderscores (std::string text)
{
    std::replace (text.begin(), text.end(), '_', ' ');
    return text;
}

// The needle must already be lower-case, because only the module's own texts are lowered here. An
// empty needle matches everything. Comparing the id with blanks as well lets "tape sat" find
// tape_saturation.
bool matches (const EffectModuleDef& module, const std::string& name, const std::string& needle)
{
    if (needle.empty())
        return true;
    for (const auto& text :
         { module.id, blanksForUnderscores (module.id), module.description, categoryName (module.category), name })
        if (asciiLower (text).find (needle) != std::string::npos)
            return true;
    return false;
}

std::string upper (std::string text)
{
    for (auto& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char> (c - 'a' + 'A');
    return text;
}

CatalogRow headerRow (ModuleCategory category)
{
    CatalogRow row;
    row.isHeader = true;
    row.title = upper (categoryName (category));
    row.subtitle = categorySubtitle (category);
    row.color = categoryColor (category);
    return row;
}
} // namespace

Argb categoryColor (ModuleCategory category)
{
    switch (category)
    {
        case ModuleCategory::timeStretch: return 0xFF8B5CF6;
        case ModuleCategory::filter: return 0xFF38B2AC;
        case ModuleCategory::spatial: return 0xFF4299E1;
        case ModuleCategory::spectral: return 0xFFED8936;
        case ModuleCategory::modulation: return 0xFF48BB78;
        case ModuleCategory::pitch: return 0xFFECC94B;
        case ModuleCategory::distortion: return 0xFFF56565;
        case ModuleCategory::dynamics: return 0xFF38B2AC;
        case ModuleCategory::utility: return 0xFFA0AEC0;
    }
    // The switch has no default label, so a compiler can warn when a new category lacks a case;
    // this line catches values outside the listed ones.
    return 0xFFA0AEC0;
}

CatalogView buildCatalogView (const std::vector<ChainItem>& chain, std::string_view search)
{
    std::unordered_set<std::string> chainIds;
    bool hasSource = false;
    for (const auto& item : chain)
    {
        chainIds.insert (item.module);
        hasSource = hasSource || Models::isSourceModule (item.module);
    }

    CatalogView view;
    view.sourceOnly = ! hasSource;
    const std::string needle = asciiLower (search);

    // A card keeps its category only as display text, so the enum value needed for grouping is
    // stored here; categories[i] belongs to entries[i].
    std::vector<ModuleCategory> categories; // of the entries, in step
    for (const auto& module : Models::allModules())
    {
        if (view.sourceOnly && ! Models::isSourceModule (module.id))
            continue;
        std::string name = ControllerUtils::prettyModuleName (module.id);
        if (! matches (module, name, needle))
            continue;

        CatalogCard card;
        card.id = module.id;
        card.name = std::move (name);
        card.description = module.description;
        card.category = categoryName (module.category);
        card.color = categoryColor (module.category);
        // A module that may not be added stays in the list and carries the reason, instead of
        // being dropped.
        card.reason = Models::cannotAddReason (module.id, chainIds);
        card.available = card.reason.empty();
        view.entries.push_back (std::move (card));
        categories.push_back (module.category);
    }

    // A header for every run of one category, then its cards three to a row.
    for (size_t i = 0; i < view.entries.size();)
    {
        const auto category = categories[i];
        view.rows.push_back (headerRow (category));
        size_t end = i;
        while (end < view.entries.size() && categories[end] == category)
            ++end;
        // A run of seven cards gives rows of 3, 3 and 1, as end - first shrinks from 7 to 4 to 1.
        // Rows never mix categories.
        for (size_t first = i; first < end; first += 3)
        {
            CatalogRow row;
            row.count = static_cast<int> (std::min<size_t> (3, end - first));
            for (int k = 0; k < row.count; ++k)
                row.cards[size_t (k)] = view.entries[first + size_t (k)];
            view.rows.push_back (std::move (row));
        }
        i = end;
    }
    return view;
}
} // namespace vantelo
