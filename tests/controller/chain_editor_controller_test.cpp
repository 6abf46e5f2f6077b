// The chain editor behind the window: models made once and changed row by row, rows in
// step with the chain whatever its modules, in-place patches of parameters and spread,
// and the undo history reached through the menu callbacks.

#include "controller/app_controller.h"
#include "controller/chain_editor_controller.h"
#include "controller/chain_rows.h"
#include "controller_test_app.h"
#include "main_window.h"

#include <QAbstractItemModel>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace vantelo;
using vantelo::ui::MainWindow;

namespace
{
/** Counts every kind of change a model announces. */
struct ModelSpy
{
    int changed = 0, inserted = 0, removed = 0, moved = 0, reset = 0;
    // Top row of each dataChanged; the bottom index is ignored, so a change spanning several rows
    // leaves one element here and adds one to `changed`.
    std::vector<int> changedRows;
    std::vector<QMetaObject::Connection> links;
    // The handlers hold `this`, so a spy must stay where it was built and not be copied. It counts
    // only what is announced after its construction, which lets a test set up its chain first.
    explicit ModelSpy (QAbstractItemModel* m)
    {
        links.push_back (QObject::connect (m, &QAbstractItemModel::dataChanged, [this] (const QModelIndex& a, const QModelIndex&) {
            ++changed;
            changedRows.push_back (a.row());
        }));
        links.push_back (QObject::connect (m, &QAbstractItemModel::rowsInserted, [this] { ++inserted; }));
        links.push_back (QObject::connect (m, &QAbstractItemModel::rowsRemoved, [this] { ++removed; }));
        links.push_back (QObject::connect (m, &QAbstractItemModel::rowsMoved, [this] { ++moved; }));
        links.push_back (QObject::connect (m, &QAbstractItemModel::modelReset, [this] { ++reset; }));
    }
    // The connections have no context object to end them, and the models outlive a spy declared
    // after the fixture. Without this, a later change would call into a destroyed spy.
    ~ModelSpy()
    {
        for (auto& l : links)
            QObject::disconnect (l);
    }
    // Counts announcements, not rows: one dataChanged over ten rows adds 1.
    int total() const { return changed + inserted + removed + moved + reset; }
};

// Builds a controller on a fresh window in scratch folders and connects the chain editor, without
// running the controller's initialize(). The application object has to exist before the window is
// created.
struct Fixture
{
    Fixture() : env ("chain")
    {
        controllerTestApp();
        window = MainWindow::create();
        controller = std::make_unique<AppController> (window);
        controller->chainEditor().connect();
    }
    ChainEditorController& editor() { return controller->chainEditor(); }
    // The reference comes through a shared pointer that is dropped at once, so it is valid only
    // while the window keeps the model.
    ui::RecordModel<ui::ChainItemData>& chain() { return *window->get_chain(); }
    ui::ChainParamsModel& params() { return *window->get_chain_params(); }
    std::vector<int> rowIds()
    {
        std::vector<int> ids;
        for (const auto& r : chain().rows())
            ids.push_back (r.id);
        return ids;
    }
    // Position of a parameter in the catalog's definition, which is also its row in the item's
    // inner model; -1 if the module has no such id. The item's module must be one the catalog
    // knows.
    int paramIndex (int item, const std::string& id)
    {
        const auto* m = Models::findModule (editor().proChain().at (size_t (item)).module);
        for (size_t k = 0; k < m->params.size(); ++k)
            if (m->params[k].id == id)
                return int (k);
        return -1;
    }

    // First member, so the scratch folders are set up before the window and controller and removed
    // after them; the controller, declared last, goes first.
    ScratchEnvironment env;
    std::shared_ptr<MainWindow> window;
    std::unique_ptr<AppController> controller;
};

ChainItem itemOf (const char* module)
{
    ChainItem item;
    item.module = module;
    return item;
}
} // namespace

TEST (ChainEditorController, RowsFollowTheChainByIdWithoutResets)
{
    Fixture f;
    // Raw addresses kept for the end of the test, where the window must still hand out these very
    // objects after adds, a move, a removal and an undo.
    auto* chainObject = f.window->get_chain().get();
    auto* paramsObject = f.window->get_chain_params().get();
    ModelSpy rows (chainObject), params (paramsObject);

    for (const char* id : { "paulstretch", "lowpass", "eq_parametric", "reverb" })
        f.window->invoke_pro_add_module (id);
    EXPECT_EQ (f.rowIds(), (std::vector<int> { 0, 1, 2, 3 }));
    EXPECT_TRUE (f.window->get_pro_has_source());
    EXPECT_EQ (f.window->get_pro_source_module_id(), "paulstretch");
    // Row 2 is eq_parametric. It follows lowpass in the same tier, so it is second of two: index
    // 1, count 2.
    const auto& shape = f.chain().row (2);
    EXPECT_EQ (shape.tier_index, 1);
    EXPECT_EQ (shape.tier_count, 2);
    EXPECT_EQ (f.chain().row (3).tier_color, QColor ("#4299E1"));

    // A move announces a move, in both models, and the inner model travels with its row.
    auto* innerOfLowpass = f.params().at (1);
    const int movesBefore = rows.moved;
    f.window->invoke_pro_move_item (1, 2);
    EXPECT_EQ (f.rowIds(), (std::vector<int> { 0, 2, 1, 3 }));
    EXPECT_EQ (rows.moved, movesBefore + 1);
    EXPECT_EQ (f.params().at (2), innerOfLowpass);

    // Expansion changes one row in place.
    const int changesBefore = rows.changed;
    f.window->invoke_pro_toggle_expand (3);
    EXPECT_EQ (rows.changed, changesBefore + 1);
    EXPECT_TRUE (f.chain().row (3).expanded);

    f.window->invoke_pro_remove_item (0);
    EXPECT_FALSE (f.window->get_pro_has_source());
    EXPECT_EQ (f.window->get_pro_source_module_id(), "");

    // Undo and redo through the menu bring the chain and its rows back.
    f.editor().performUndo();
    // One undo takes back only the removal. The earlier move stays, and the returning item has its
    // old id 0; with a new id this list would differ.
    EXPECT_EQ (f.rowIds(), (std::vector<int> { 0, 2, 1, 3 }));
    EXPECT_EQ (f.params().count(), 4);
    EXPECT_EQ (rows.reset + params.reset, 0);
    EXPECT_EQ (f.window->get_chain().get(), chainObject);
    EXPECT_EQ (f.window->get_chain_params().get(), paramsObject);
}

TEST (ChainEditorController, ParameterModelsAreInPlaceWhenARowLearnsItsPosition)
{
    // A chain row finds its parameters by its position: whenever the chain model announces
    // a change, row j of the parameters model must already belong to row j of the chain.
    Fixture f;
    // Inner model of each chain id as it stood after the last finished step. An id that is
    // missing, such as a row just being added or brought back by undo, has nothing to compare with
    // and is skipped.
    std::map<int, QObject*> innerOf;
    int checks = 0;
    auto check = [&] {
        ++checks;
        // Runs inside the chain model's signal, so equal counts here mean the parameters model was
        // changed before the chain model announced its own change. The assertion leaves only this
        // lambda, not the test.
        ASSERT_EQ (f.params().count(), f.chain().count());
        for (int j = 0; j < f.chain().count(); ++j)
        {
            const int id = f.chain().row (j).id;
            if (innerOf.count (id) != 0)
            {
                EXPECT_EQ (f.params().at (j), innerOf[id]) << "row " << j;
            }
        }
    };
    auto* chain = f.window->get_chain().get();
    QObject::connect (chain, &QAbstractItemModel::rowsInserted, check);
    QObject::connect (chain, &QAbstractItemModel::rowsRemoved, check);
    QObject::connect (chain, &QAbstractItemModel::rowsMoved, check);
    auto remember = [&] {
        innerOf.clear();
        for (int j = 0; j < f.chain().count(); ++j)
            innerOf[f.chain().row (j).id] = f.params().at (j);
    };
    for (const char* id : { "paulstretch", "lowpass", "eq_parametric", "tape_saturation", "reverb" })
    {
        f.window->invoke_pro_add_module (id);
        remember();
    }
    f.window->invoke_pro_remove_item (1);
    remember();
    // After the removal the ids are 0, 2, 3, 4; this move makes them 0, 4, 2, 3. The two undos
    // then take back the move and the removal in turn.
    f.window->invoke_pro_move_item (3, 1);
    remember();
    f.editor().performUndo();
    remember();
    f.editor().performUndo();
    // Five adds, a removal, a move and two undos make nine steps, so at least nine announcements
    // must have been checked. This keeps the test from passing with handlers that hardly ran.
    EXPECT_GT (checks, 8);
}

TEST (ChainEditorController, ParameterChangePatchesExactlyOneRow)
{
    Fixture f;
    f.window->invoke_pro_add_module ("paulstretch");
    f.window->invoke_pro_add_module ("reverb");
    ModelSpy rows (f.window->get_chain().get()), outer (f.window->get_chain_params().get());
    auto inner = f.params().row (1);
    ModelSpy innerSpy (inner.get());
    const int wet = f.paramIndex (1, "wet");
    const float minBefore = inner->row (wet).min;

    // 0.856 is stored as 0.86 and reads "86%". It lies within the range, so the row's minimum must
    // not shift, and neither the chain row nor the outer model may announce anything.
    f.window->invoke_pro_param_changed (1, wet, 0.856f);
    EXPECT_EQ (innerSpy.total(), 1);
    ASSERT_EQ (innerSpy.changedRows.size(), 1u);
    EXPECT_EQ (innerSpy.changedRows[0], wet);
    EXPECT_EQ (rows.total() + outer.total(), 0);
    EXPECT_FLOAT_EQ (inner->row (wet).value, 0.86f);
    EXPECT_EQ (inner->row (wet).value_text, "86%");
    EXPECT_FLOAT_EQ (inner->row (wet).min, minBefore);

    // The spread patches the item's row and every parameter row, right texts included.
    f.window->invoke_pro_stereo_spread_changed (1, 0.5f);
    EXPECT_FLOAT_EQ (f.chain().row (1).stereo_spread, 0.5f);
    const auto* reverb = Models::findModule ("reverb");
    // Row k and the catalog's parameter k describe the same parameter, so the expected text is
    // formatted from the row's own right value with that definition.
    for (int k = 0; k < inner->count(); ++k)
    {
        const auto& row = inner->row (k);
        EXPECT_TRUE (row.has_value_r) << k;
        EXPECT_EQ (row.value_r_text.toStdString(), formatParamDisplay (row.value_r, reverb->params[size_t (k)])) << k;
    }
    EXPECT_FALSE (inner->row (wet).value_r_text.isEmpty());
    EXPECT_EQ (rows.reset + outer.reset + innerSpy.reset, 0);
}

TEST (ChainEditorController, LoadedChainsShowEveryItemAndOptionsFromTheCatalogMinimum)
{
    Fixture f;
    auto lowpass = itemOf ("lowpass");
    lowpass.params["lfo_shape"] = -1.0f; // stored below the catalog minimum
    lowpass.params["cutoff"] = 9000.0f; // above the catalog maximum
    f.editor().replaceChain ({ itemOf ("paulstretch"), itemOf ("mystery_module"), lowpass }, true);
    ASSERT_EQ (f.chain().count(), 3);
    ASSERT_EQ (f.params().count(), 3);
    const auto& unknown = f.chain().row (1);
    EXPECT_EQ (unknown.module_id, "mystery_module");
    EXPECT_EQ (unknown.category, "Unknown");
    EXPECT_EQ (unknown.tier, 4);
    EXPECT_EQ (unknown.tier_color.alpha(), 0);
    EXPECT_EQ (unknown.param_count, 0);
    // An unknown module still gets a parameters model, an empty one. Leaving it out would shift
    // the models of all later items against their chain rows.
    EXPECT_EQ (f.params().row (1)->count(), 0);

    const auto* def = Models::findModule ("lowpass");
    auto inner = f.params().row (2);
    const int shape = f.paramIndex (2, "lfo_shape");
    const int cutoff = f.paramIndex (2, "cutoff");
    // The two stored values are treated differently: cutoff widens its range up to 9000, while
    // lfo_shape has options and keeps the catalog minimum, so -1 matches no option and its label
    // is empty.
    EXPECT_FLOAT_EQ (inner->row (shape).min, def->params[size_t (shape)].minValue);
    EXPECT_EQ (inner->row (shape).option_label, "");
    EXPECT_FLOAT_EQ (inner->row (cutoff).max, 9000.0f);

    // Row i is item i: a bypass of item 2 reaches the lowpass row.
    f.window->invoke_pro_toggle_bypass (2);
    EXPECT_TRUE (f.chain().row (2).bypassed);
    EXPECT_TRUE (f.editor().proChain()[2].bypassed);
}

TEST (ChainRows, ParameterRowsFollowTheStoredValues)
{
    auto def = [] (float min, float max, float step, std::vector<std::string> options = {}) {
        ModuleParameterDef d;
        d.id = "p";
        d.label = "P";
        d.minValue = min;
        d.maxValue = max;
        d.step = step;
        d.defaultValue = min;
        d.options = std::move (options);
        return d;
    };
    auto item = [] (std::initializer_list<std::pair<const std::string, float>> values) {
        ChainItem i;
        i.params = values;
        return i;
    };
    const auto toggle = def (0, 1, 1), half = def (0, 1, 0.5f), wide = def (0, 1, 0.01f);
    const auto shapes = def (0, 2, 1, { "Sine", "Triangle", "Square" });

    // A range of 0 to 1 counts as a toggle only when the step leaves no value between: step 1
    // does, step 0.5 does not. The item stores no value here, and the row is still made.
    EXPECT_TRUE (ui::makeParamRow (item ({}), toggle).is_toggle);
    EXPECT_FALSE (ui::makeParamRow (item ({}), half).is_toggle);

    // A stored value or right value outside the range widens it; a missing right key
    // leaves value_r at the value and its text empty.
    auto r = ui::makeParamRow (item ({ { "p", 1.5f }, { "p@1", -0.25f } }), wide);
    EXPECT_FLOAT_EQ (r.max, 1.5f);
    EXPECT_FLOAT_EQ (r.min, -0.25f);
    EXPECT_TRUE (r.has_value_r);
    r = ui::makeParamRow (item ({ { "p", 0.3f } }), wide);
    EXPECT_FALSE (r.has_value_r);
    EXPECT_FLOAT_EQ (r.value_r, 0.3f);
    EXPECT_EQ (r.value_r_text, "");

    struct Case
    {
        float value;
        const char* label;
    };
    // 2 is the last of three options; 3 and -1 fall outside and get an empty label instead of the
    // nearest option. 0.6 rounds to 1, "Triangle"; cutting it off would give "Sine".
    for (const auto c : { Case { 2, "Square" }, Case { 3, "" }, Case { -1, "" }, Case { 0.6f, "Triangle" } })
    {
        r = ui::makeParamRow (item ({ { "p", c.value } }), shapes);
        EXPECT_EQ (r.option_label, c.label) << c.value;
        EXPECT_FLOAT_EQ (r.min, 0.0f) << c.value; // options count from the catalog minimum
        EXPECT_EQ (r.option_count, 3);
        EXPECT_EQ (r.option_2, "Square");
        EXPECT_EQ (r.option_3, "");
    }
}

TEST (ChainRows, TierRunsNumberEachRunAndCountTheWholeTier)
{
    std::vector<ChainItem> chain;
    for (const char* m : { "paulstretch", "lowpass", "eq_parametric", "tape_saturation", "reverb", "pitch" })
        chain.push_back (itemOf (m));
    const auto rows = ui::makeChainRows (chain, {});
    std::vector<int> index, count;
    for (const auto& r : rows.items)
    {
        index.push_back (r.tier_index);
        count.push_back (r.tier_count);
    }
    // pitch shares the tier of lowpass, eq_parametric and tape_saturation, but reverb stands
    // between them. It therefore starts a new run at index 0, while its count is still the tier's
    // full 4.
    EXPECT_EQ (index, (std::vector<int> { 0, 0, 1, 2, 0, 0 }));
    EXPECT_EQ (count, (std::vector<int> { 1, 4, 4, 4, 1, 4 }));
    EXPECT_EQ (ui::makeChainRows ({}, {}).items.size(), 0u);
}
