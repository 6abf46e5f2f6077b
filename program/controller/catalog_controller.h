#pragma once
// The module catalog concern: the rows of the "Add Module" overlay and its search. The
// rows are rebuilt from the Custom chain and the search text whenever either may have
// changed, and written into the window's models row by row.

#include "model/data_models.h"
#include "main_window_views.h"

#include <functional>
#include <memory>
#include <vector>

namespace vantelo
{
namespace ui
{
struct ModuleCatalogEntry;
struct ModuleCatalogRow;
template <typename Record>
class RecordModel;
} // namespace ui

struct CatalogCard;
struct CatalogRow;

/** The window's records of one listed module and of one overlay row. */
ui::ModuleCatalogEntry catalogEntryRecord (const CatalogCard& card);
ui::ModuleCatalogRow catalogRowRecord (const CatalogRow& row);

class CatalogController
{
public:
    /** Where the Custom chain is read from: the chain editor's in the program. */
    using ChainSource = std::function<const std::vector<ChainItem>&()>;

    CatalogController (ui::CatalogWindow windowProps, ChainSource chain);
    ~CatalogController();
    CatalogController (const CatalogController&) = delete;
    CatalogController& operator= (const CatalogController&) = delete;

    /** Installs the handlers of this concern's window callbacks. */
    void connect();

    /** Rebuilds the catalog from the chain and the window's search text: writes
        `module_catalog`, then `module_catalog_rows`, then `catalog_source_only`. */
    void updateModuleCatalog();
    /** The same operation under the name the start-up uses. */
    void populateModuleCatalog() { updateModuleCatalog(); }

    void setChainSource (ChainSource source);

private:
    ui::CatalogWindow window;
    ChainSource chain;
    std::shared_ptr<ui::RecordModel<ui::ModuleCatalogEntry>> entries;
    std::shared_ptr<ui::RecordModel<ui::ModuleCatalogRow>> rows;
};
} // namespace vantelo
