/*
 * Turns the chain and the search text into the records shown by the module catalog. Each refresh
 * asks buildCatalogView for a view, converts its cards and rows into window records and puts them
 * into two models that live as long as the controller. A search edit triggers a refresh through
 * connect(); other changes need a call to updateModuleCatalog().
 */
#include "controller/catalog_controller.h"

#include "controller/window_text.h"
#include "pages/catalog_rows.h"

namespace vantelo
{
namespace
{
QColor colour (Argb argb)
{
    // fromRgba keeps the alpha byte, which the plain QColor constructor from a QRgb would ignore.
    return QColor::fromRgba (argb);
}
} // namespace

ui::ModuleCatalogEntry catalogEntryRecord (const CatalogCard& card)
{
    ui::ModuleCatalogEntry e;
    e.id = qs (card.id);
    e.name = qs (card.name);
    e.description = qs (card.description);
    e.category = qs (card.category);
    e.color = colour (card.color);
    e.available = card.available;
    e.reason = qs (card.reason);
    return e;
}

ui::ModuleCatalogRow catalogRowRecord (const CatalogRow& row)
{
    ui::ModuleCatalogRow r;
    r.is_header = row.isHeader;
    r.title = qs (row.title);
    r.subtitle = qs (row.subtitle);
    r.color = colour (row.color);
    r.count = row.count;
#define VANTELO_CARD_FIELDS(k, card)                                                                                             \
    r.m##k##_id = qs (card.id);                                                                                                  \
    r.m##k##_name = qs (card.name);                                                                                              \
    r.m##k##_description = qs (card.description);                                                                                \
    r.m##k##_available = card.available;                                                                                         \
    r.m##k##_reason = qs (card.reason);                                                                                          \
    r.m##k##_color = colour (card.color);
    // The macro pastes its first argument into the field names, so 1 fills m1_id, m1_name and so
    // on. The record counts its cards from 1 while row.cards counts from 0.
    VANTELO_CARD_FIELDS (1, row.cards[0])
    VANTELO_CARD_FIELDS (2, row.cards[1])
    VANTELO_CARD_FIELDS (3, row.cards[2])
#undef VANTELO_CARD_FIELDS
    return r;
}

CatalogController::CatalogController (ui::CatalogWindow windowProps, ChainSource chainSource)
    : window (windowProps),
      chain (std::move (chainSource)),
      entries (std::make_shared<ui::RecordModel<ui::ModuleCatalogEntry>>()),
      rows (std::make_shared<ui::RecordModel<ui::ModuleCatalogRow>>())
{}

CatalogController::~CatalogController() = default;

void CatalogController::connect()
{
    window.on_catalog_search_changed ([this] { updateModuleCatalog(); });
}

void CatalogController::setChainSource (ChainSource source)
{
    // Does not refresh: the new source is first read by the next updateModuleCatalog().
    chain = std::move (source);
}

void CatalogController::updateModuleCatalog()
{
    auto& w = window;
    // The chain is read afresh on each refresh. The source must be callable by now, since calling
    // an empty std::function throws.
    const auto view = buildCatalogView (chain(), w.get_catalog_search_text().toStdString());

    // The models are the window's for good; each refresh changes only the rows that differ,
    // so a keystroke that leaves a card as it was costs that card nothing.
    std::vector<ui::ModuleCatalogEntry> nextEntries;
    nextEntries.reserve (view.entries.size());
    for (const auto& card : view.entries)
        nextEntries.push_back (catalogEntryRecord (card));
    // The same model pointer is set each time; the new content arrives through setRows.
    w.set_module_catalog (entries);
    entries->setRows (std::move (nextEntries));

    std::vector<ui::ModuleCatalogRow> nextRows;
    nextRows.reserve (view.rows.size());
    for (const auto& row : view.rows)
        nextRows.push_back (catalogRowRecord (row));
    w.set_module_catalog_rows (rows);
    rows->setRows (std::move (nextRows));

    w.set_catalog_source_only (view.sourceOnly);
}
} // namespace vantelo
