/*
 * Turns chain items and their catalog definitions into display rows, then applies those rows to
 * the window's two parallel models. makeChainRows builds a complete snapshot, and publishChainRows
 * moves it into the models by comparing item ids. The two patch functions skip that comparison and
 * rewrite fields in place, so they rely on row i of both models still being item i of the chain.
 * Parameter rows follow the order of the catalog's parameter list, and that position is the index
 * the patch functions use.
 */
#include "controller/chain_rows.h"

#include "controller/window_text.h"

#include <algorithm>
#include <unordered_map>

namespace vantelo::ui
{
namespace
{
// Lies outside the cases of tierColor, so a module missing from the catalog gets a fully
// transparent tier colour.
constexpr int unknownTier = 4;

// The pointer leads into the item's own map, so it is good only while that entry exists. Null
// means "not stored", which callers must tell apart from a stored 0.
const float* findValue (const ChainItem& item, const std::string& key)
{
    const auto it = item.params.find (key);
    return it != item.params.end() ? &it->second : nullptr;
}

std::vector<QString> optionTexts (const ModuleParameterDef& def)
{
    std::vector<QString> labels;
    labels.reserve (def.options.size());
    for (const auto& o : def.options)
        labels.push_back (qs (o));
    return labels;
}

/** The fields that follow the stored values (left, right and their texts). */
void fillValues (ModuleParamData& row, const ChainItem& item, const ModuleParameterDef& def)
{
    const float* value = findValue (item, def.id);
    // A separate right value sits in the same map under the parameter id plus "@1", for example
    // "mix" and "mix@1". Without that entry value_r repeats the left value and its text stays
    // empty.
    const float* right = findValue (item, def.id + "@1");
    row.value = value != nullptr ? *value : def.defaultValue;
    row.value_text = qs (formatParamDisplay (row.value, def));
    row.option_label = def.options.empty() ? QString() : optionLabel (row.value, def.minValue, optionTexts (def));
    row.has_value_r = right != nullptr;
    row.value_r = right != nullptr ? *right : row.value;
    row.value_r_text = right != nullptr ? qs (formatParamDisplay (*right, def)) : QString();
}

// tier_index counts within a run of neighbouring rows of one tier, while tier_count covers the
// whole chain. Tiers 0, 0, 1, 0 give indexes 0, 1, 0, 0 and counts 3, 3, 1, 3.
void fillTierRuns (std::vector<ChainItemData>& rows)
{
    std::unordered_map<int, int> perTier;
    for (const auto& r : rows)
        ++perTier[r.tier];
    int previous = -1, run = 0;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto& r = rows[i];
        if (i > 0 && r.tier == previous)
            r.tier_index = run++;
        else
        {
            r.tier_index = 0;
            run = 1;
        }
        previous = r.tier;
        r.tier_count = perTier[r.tier];
    }
}
} // namespace

QColor tierColor (int tier)
{
    switch (tier)
    {
        case -1: return QColor ("#C084FC");
        case 0: return QColor ("#8B5CF6");
        case 1: return QColor ("#ECC94B");
        case 2: return QColor ("#4299E1");
        case 3: return QColor ("#A0AEC0");
        default: return QColor (0, 0, 0, 0);
    }
}

ModuleParamData makeParamRow (const ChainItem& item, const ModuleParameterDef& def)
{
    ModuleParamData row;
    row.id = qs (def.id);
    row.label = qs (def.label);
    row.unit = qs (def.unit);
    row.step = def.step;
    row.display_scale = def.displayScale;
    // Only an exact 0 to 1 range with step 1 is a toggle; the same range with a step of 0.5 is
    // not.
    row.is_toggle = def.minValue == 0.0f && def.maxValue == 1.0f && def.step == 1.0f;
    // Must run before the range is worked out, because min and max below read row.value and
    // row.value_r.
    fillValues (row, item, def);
    // An option button sends min + k for option k, counted like its label from the catalog
    // minimum; widening min for a stored value below it would shift every option.
    if (def.options.empty())
    {
        // Stored values may lie outside the catalog range, so the range grows to hold them:
        // catalog 0 to 10 with left 12 and right -1 gives -1 to 12.
        row.min = std::min ({ def.minValue, row.value, row.value_r });
        row.max = std::max ({ def.maxValue, row.value, row.value_r });
    }
    else
    {
        row.min = def.minValue;
        // Raising the maximum is harmless to the options, since they are counted from the minimum.
        row.max = std::max ({ def.maxValue, row.value, row.value_r });
    }
    row.option_count = int (def.options.size());
    QString* optionFields[] = { &row.option_0,  &row.option_1,  &row.option_2,  &row.option_3, &row.option_4,  &row.option_5,
                                &row.option_6,  &row.option_7,  &row.option_8,  &row.option_9, &row.option_10, &row.option_11,
                                &row.option_12, &row.option_13, &row.option_14, &row.option_15 };
    // Bounded by both sizes: a shorter option list leaves the remaining fields at their defaults,
    // and a longer one cannot write past the array.
    for (size_t k = 0; k < def.options.size() && k < std::size (optionFields); ++k)
        *optionFields[k] = qs (def.options[k]);
    return row;
}

ChainRows makeChainRows (const std::vector<ChainItem>& chain, const PrettyName& prettyName)
{
    ChainRows rows;
    rows.items.reserve (chain.size());
    rows.params.reserve (chain.size());
    for (const auto& item : chain)
    {
        const auto* module = Models::findModule (item.module);
        ChainItemData r;
        r.id = item.id;
        r.module_id = qs (item.module);
        r.name = prettyName ? prettyName (item.module) : qs (item.module);
        r.description = module != nullptr ? qs (module->description) : QString();
        r.category = module != nullptr ? qs (categoryName (module->category)) : QStringLiteral ("Unknown");
        r.tier = module != nullptr ? int (module->tier) : unknownTier;
        r.tier_color = tierColor (r.tier);
        r.expanded = item.expanded;
        r.bypassed = item.bypassed;
        r.param_count = module != nullptr ? int (module->params.size()) : 0;
        r.is_spatial = Models::isSpatialModule (item.module);
        r.stereo_spread = item.stereoSpread;
        rows.items.push_back (std::move (r));

        std::vector<ModuleParamData> params;
        if (module != nullptr)
            for (const auto& def : module->params)
                params.push_back (makeParamRow (item, def));
        // Pushed even when empty, so that params[i] belongs to items[i] for unknown modules too.
        rows.params.push_back (std::move (params));
    }
    // Has to wait until every row exists, because the tier counts cover the whole chain.
    fillTierRuns (rows.items);
    return rows;
}

void publishChainRows (ChainItemModel& chain, ChainParamsModel& params, ChainRows rows)
{
    // The two models always have one entry per row; mend a difference before diffing.
    while (params.count() < chain.count())
        params.append (std::make_shared<ModuleParamModel>());
    while (params.count() > chain.count())
        params.removeRow (params.count() - 1);

    // 1. Rows whose item is gone (each id counted, so a duplicate id cannot keep two rows).
    std::unordered_map<int, int> wanted;
    for (const auto& r : rows.items)
        ++wanted[r.id];
    std::vector<bool> keep (size_t (chain.count()));
    for (int i = 0; i < chain.count(); ++i)
    {
        auto it = wanted.find (chain.row (i).id);
        // Each kept row uses up one wanted occurrence: with model ids 7, 7, 8 and wanted ids 7, 8,
        // the second 7 goes. What stays is therefore matched in full by step 2, which leaves no
        // surplus rows at the end.
        keep[size_t (i)] = it != wanted.end() && it->second-- > 0;
    }
    // The parameter models change first in every step: a chain row reads its parameters by
    // its position, so they must already be in place when the row learns its new position.
    for (int i = chain.count() - 1; i >= 0; --i)
        if (! keep[size_t (i)])
        {
            // Walking from the last row down keeps the lower positions in step with `keep` while
            // rows disappear.
            params.removeRow (i);
            chain.removeRow (i);
        }

    // 2. Row by row from the top: move an existing row up into place or insert a new one,
    //    then patch it; an inner model travels with its row.
    for (size_t i = 0; i < rows.items.size(); ++i)
    {
        // Rows above this position are final, so the search starts here. With A, C left in the
        // model and C, A, D wanted, C moves to 0, A is already at 1 and D is inserted at 2.
        const int at = int (i);
        int found = -1;
        for (int j = at; j < chain.count(); ++j)
            if (chain.row (j).id == rows.items[i].id)
            {
                found = j;
                break;
            }
        if (found < 0)
        {
            // Filled before it is inserted, so the new chain row finds its parameters complete.
            auto inner = std::make_shared<ModuleParamModel>();
            inner->setRows (std::move (rows.params[i]));
            params.insertRow (at, std::move (inner));
            chain.insertRow (at, std::move (rows.items[i]));
            continue;
        }
        if (found != at)
        {
            params.moveRow (found, at);
            chain.moveRow (found, at);
        }
        chain.setRow (at, std::move (rows.items[i]));
        // The inner model is kept and only its rows change; its row count may differ from before.
        params.row (at)->setRows (std::move (rows.params[i]));
    }
}

void patchParamRow (ChainParamsModel& params, int index, int param, const ChainItem& item)
{
    const auto* module = Models::findModule (item.module);
    if (module == nullptr || index < 0 || index >= params.count() || param < 0 || param >= int (module->params.size()))
        return;
    auto inner = params.row (index);
    // The published list can be shorter than the catalog's, so the index is checked against both.
    if (param >= inner->count())
        return;
    ModuleParamData row = inner->row (param);
    fillValues (row, item, module->params[size_t (param)]);
    inner->setRow (param, std::move (row));
}

void patchSpreadRows (ChainItemModel& chain, ChainParamsModel& params, int index, const ChainItem& item)
{
    if (index >= 0 && index < chain.count())
    {
        ChainItemData r = chain.row (index);
        r.stereo_spread = item.stereoSpread;
        chain.setRow (index, std::move (r));
    }
    const auto* module = Models::findModule (item.module);
    if (module == nullptr || index < 0 || index >= params.count())
        return;
    auto inner = params.row (index);
    const int n = std::min (inner->count(), int (module->params.size()));
    for (int k = 0; k < n; ++k)
    {
        const auto& def = module->params[size_t (k)];
        ModuleParamData row = inner->row (k);
        const float* right = findValue (item, def.id + "@1");
        row.has_value_r = right != nullptr;
        // Without a right value the row mirrors its own left value, which this function leaves as
        // published.
        row.value_r = right != nullptr ? *right : row.value;
        // Refreshed here too: otherwise "R" would show the text of the old spread.
        row.value_r_text = right != nullptr ? qs (formatParamDisplay (*right, def)) : QString();
        inner->setRow (k, std::move (row));
    }
}
} // namespace vantelo::ui
