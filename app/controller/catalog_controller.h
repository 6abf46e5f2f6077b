#pragma once
// The module catalog concern: the rows of the "Add Module" overlay and its search.

namespace vantelo
{
class AppController;

class CatalogController
{
public:
    explicit CatalogController (AppController& app);
    ~CatalogController();
    CatalogController (const CatalogController&) = delete;
    CatalogController& operator= (const CatalogController&) = delete;

    /** Installs the handlers of this concern's window callbacks. */
    void connect();

    /** Rebuilds the catalog rows from the chain and the search text. */
    void updateModuleCatalog();

private:
    AppController& app;
};
} // namespace vantelo
