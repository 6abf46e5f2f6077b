#pragma once
// What the Custom page shows of the chain: one `ChainItemData` row per chain item and one
// list of `ModuleParamData` rows per item, and how the two window models are brought to a
// new chain: by item id, row by row (removed, inserted, moved, changed), never by a reset,
// so the page keeps its delegates, their hover, animations and open popups.

#include "model/data_models.h"
#include "record_model.h"

#include <functional>
#include <string>
#include <vector>

namespace vantelo::ui
{
using ChainItemModel = RecordModel<ChainItemData>;
using PrettyName = std::function<QString (const std::string& moduleId)>;

struct ChainRows
{
    std::vector<ChainItemData> items;
    std::vector<std::vector<ModuleParamData>> params; // one list per item, in chain order
};

/** Row i is item i of the chain, whatever its module: an item the catalog does not know
    shows its name, category "Unknown", tier 4 and no parameters. */
ChainRows makeChainRows (const std::vector<ChainItem>& chain, const PrettyName& prettyName);
/** The editor row of one parameter of an item. */
ModuleParamData makeParamRow (const ChainItem& item, const ModuleParameterDef& def);
QColor tierColor (int tier);

/** Brings both models to `rows` by item id; the models are never reset or replaced. */
void publishChainRows (ChainItemModel& chain, ChainParamsModel& params, ChainRows rows);

/** After a parameter change: the value fields of one parameter row, its range kept. */
void patchParamRow (ChainParamsModel& params, int index, int param, const ChainItem& item);
/** After a stereo-spread change: the item's spread and the right values of its rows. */
void patchSpreadRows (ChainItemModel& chain, ChainParamsModel& params, int index, const ChainItem& item);
} // namespace vantelo::ui
