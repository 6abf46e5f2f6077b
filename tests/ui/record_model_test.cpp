// Record equality and the row-by-row models behind the window's lists.

#include "record_model.h"

#include "signal_counter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantelo::ui
{
// Checks the records behind the window's lists and the models that hold them. The record cases
// build values and compare them field by field or by role. The model cases attach a SignalCounter
// before the calls they check, then read its count to tell row changes, inserts, removals, moves
// and resets apart. A counter sees only what happens after it is built, so its place among the
// calls is part of the check. The last case runs optionLabel over a table of values.
TEST (UiRecords, EqualityComparesEveryField)
{
    ResultData a;
    a.title = "One";
    a.volume = 0.5f;
    ResultData b = a;
    EXPECT_EQ (a, b);
    b.loop_enabled = true;
    EXPECT_NE (a, b);

    // Peaks compare by identity: the same numbers in a new list count as a change.
    a.peaks = std::make_shared<const QList<float>> (QList<float> { 0.1f, 0.2f });
    // Copying a again undoes the loop_enabled difference and shares its list, so the inequality
    // below can come only from the new list.
    b = a;
    EXPECT_EQ (a, b);
    b.peaks = std::make_shared<const QList<float>> (*a.peaks);
    EXPECT_NE (a, b);

    ChainItemData c;
    // NaN is unequal to itself, so a comparison that looked at the address first, or at the bytes,
    // would fail here.
    c.stereo_spread = std::nanf ("");
    EXPECT_NE (c, c);

    CustomPresetData p;
    EXPECT_EQ (p.seed_c1, QColor (0, 0, 0, 0));
    // A field added to or taken from either record's names needs its count updated here.
    EXPECT_EQ (ModuleParamData::fieldNames().size(), 31u);
    EXPECT_EQ (ModuleCatalogRow::fieldNames().size(), 23u);
}

TEST (UiRecords, RolesAreTheFieldNames)
{
    RecordModel<ChainPreviewItemData> model;
    model.append ({ "reverb", "Reverb", QColor ("#4299E1") });
    const auto roles = model.roleNames();
    QStringList names;
    for (auto it = roles.begin(); it != roles.end(); ++it)
        names << QString::fromLatin1 (it.value());
    // The role hash has no fixed order, so the names are sorted before they are compared.
    names.sort();
    EXPECT_EQ (names, (QStringList { "bypassed", "color", "module_id", "name" }));
    const auto row = model.get (0);
    EXPECT_EQ (row.value ("name").toString(), "Reverb");
    EXPECT_EQ (row.value ("color").value<QColor>(), QColor ("#4299E1"));
    EXPECT_TRUE (model.get (5).isEmpty());
}

TEST (RecordModel, ChangesRowsOneByOneAndNeverResets)
{
    RecordModel<StyleData> model;
    SignalCounter changed (&model);
    SignalCounter inserted (&model, &QAbstractItemModel::rowsInserted);
    SignalCounter removed (&model, &QAbstractItemModel::rowsRemoved);
    SignalCounter reset (&model, &QAbstractItemModel::modelReset);

    model.setRows ({ { "a", "A", "", false }, { "b", "B", "", false }, { "c", "C", "", false } });
    // Each row is announced on its own: three signals, not one for the range 0 to 2.
    EXPECT_EQ (inserted.count(), 3);

    // Only the rows that differ are announced.
    model.setRows ({ { "a", "A", "", false }, { "b", "B", "", true }, { "c", "C", "", false } });
    ASSERT_EQ (changed.count(), 1);
    EXPECT_EQ ((*changed.rows)[0], 1);

    // Writing back an equal row must stay silent, so the count is still 1.
    model.setRow (1, model.row (1));
    EXPECT_EQ (changed.count(), 1);

    // Row a is equal and stays unannounced, while b and c go with one signal each.
    model.setRows ({ { "a", "A", "", false } });
    EXPECT_EQ (removed.count(), 2);
    model.insertRow (0, { "z", "Z", "", false });
    model.removeRow (7); // out of range: ignored
    EXPECT_EQ (model.count(), 2);
    EXPECT_EQ (model.row (0).id, "z");
    EXPECT_EQ (reset.count(), 0);
}

TEST (ChainParamsModel, OwnsOneInnerModelPerChainRow)
{
    ChainParamsModel outer;
    auto first = std::make_shared<ModuleParamModel>();
    ModuleParamData p;
    p.id = "mix";
    first->append (p);
    outer.append (first);
    outer.append (std::make_shared<ModuleParamModel>());
    EXPECT_EQ (outer.count(), 2);
    EXPECT_EQ (outer.at (0), first.get());
    // The inner model is exposed under the first role after Qt::UserRole, as the object itself.
    EXPECT_EQ (outer.data (outer.index (0), Qt::UserRole + 1).value<QObject*>(), first.get());
    EXPECT_EQ (outer.at (2), nullptr);

    SignalCounter changed (&outer);
    // The same pointer counts as no change, but another inner model, as below, is announced.
    outer.setRow (0, first);
    EXPECT_EQ (changed.count(), 0);
    outer.setRow (0, std::make_shared<ModuleParamModel>());
    EXPECT_EQ (changed.count(), 1);
    outer.removeRow (0);
    EXPECT_EQ (outer.count(), 1);
}

TEST (RecordModel, MovesRowsInBothDirections)
{
    auto ids = [] (const RecordModel<StyleData>& m) {
        QString s;
        for (const auto& r : m.rows())
            s += r.id;
        return s;
    };
    RecordModel<StyleData> model;
    model.setRows ({ { "a", "", "", false }, { "b", "", "", false }, { "c", "", "", false }, { "d", "", "", false } });
    SignalCounter moved (&model, &QAbstractItemModel::rowsMoved);
    SignalCounter reset (&model, &QAbstractItemModel::modelReset);
    // The target is the row's final place: a ends at index 2. Qt's beginMoveRows counts the
    // destination before the row is taken out, which would be 3 here.
    model.moveRow (0, 2);
    EXPECT_EQ (ids (model), "bcad");
    model.moveRow (3, 0);
    EXPECT_EQ (ids (model), "dbca");
    // A move onto itself, a negative source and a target past the last row, 3, are ignored, so the
    // count stays at 2.
    for (const auto& [from, to] : { std::pair { 1, 1 }, { -1, 0 }, { 0, 4 } })
        model.moveRow (from, to);
    EXPECT_EQ (moved.count(), 2);
    EXPECT_EQ (reset.count(), 0);

    // The inner models of chain_params travel the same way, objects unchanged.
    ChainParamsModel outer;
    std::vector<std::shared_ptr<ModuleParamModel>> inner;
    for (int i = 0; i < 3; ++i)
    {
        inner.push_back (std::make_shared<ModuleParamModel>());
        outer.append (inner.back());
    }
    SignalCounter outerMoved (&outer, &QAbstractItemModel::rowsMoved);
    // The order becomes 2, 0, 1, and the move back from 0 to 2 restores 0, 1, 2.
    outer.moveRow (2, 0);
    EXPECT_EQ (outer.at (0), inner[2].get());
    EXPECT_EQ (outer.at (1), inner[0].get());
    outer.moveRow (0, 2);
    EXPECT_EQ (outer.at (2), inner[2].get());
    EXPECT_EQ (outerMoved.count(), 2);
}

TEST (OptionLabel, NearestOptionInsideTheRangeOnly)
{
    const std::vector<QString> labels { "Sine", "Triangle", "Square" };
    struct Case
    {
        float value, min;
        const char* expect;
    };
    // The index is value minus min, rounded to the nearest: 2.4 gives 2, "Square", and 3 from 1
    // gives 2 as well. -0.4 rounds to 0, but -0.6 and 2.6 round to -1 and 3, outside the three
    // labels, and give an empty text, as NaN does.
    const Case cases[] = {
        { 0.0f, 0.0f, "Sine" },       { 1.0f, 0.0f, "Triangle" }, { 2.4f, 0.0f, "Square" }, { 1.0f, 1.0f, "Sine" },
        { 3.0f, 1.0f, "Square" },     { -1.0f, 0.0f, "" }, // below the range: truncation toward zero would say "Sine"
        { -0.6f, 0.0f, "" },          { -0.4f, 0.0f, "Sine" },    { 2.6f, 0.0f, "" },       { 150.0f, 0.0f, "" },
        { std::nanf (""), 0.0f, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (optionLabel (c.value, c.min, labels), c.expect) << c.value << " from " << c.min;
}
} // namespace vantelo::ui
