/*
 * Stores a reference to the AppController it is given, without owning it; connect() and
 * updateModuleCatalog() do nothing when called.
 */
#include "controller/catalog_controller.h"

#include "controller/app_controller.h"

namespace vantelo
{
CatalogController::CatalogController (AppController& owner) : app (owner) {}

CatalogController::~CatalogController() = default;

void CatalogController::connect() {}

void CatalogController::updateModuleCatalog() {}

} // namespace vantelo
