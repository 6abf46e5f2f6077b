// The catalog concern: the rows it writes into the window for the chain and the search.

#include "controller/catalog_controller.h"
#include "shared_controller.h"

#include <QAbstractItemModel>

#include <gtest/gtest.h>

using namespace vantelo;

// Checks what the catalog controller writes into a window: the entries model, the rows model and
// the source-only flag. One window and controller serve the whole suite, so their state carries
// over from test to test. SetUp therefore clears the search text and binds the chain source to the
// new fixture's own empty vector. A test fills `chain` or the search text, triggers a rebuild and
// reads the models back.
class Catalog : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { shared = new SharedController ("catalog"); }
    static void TearDownTestSuite()
    {
        delete shared;
        shared = nullptr;
    }
    void SetUp() override
    {
        window().set_catalog_search_text ({});
        // Bound again for each test because the lambda holds `this`, and the previous fixture is
        // gone. The spelled-out return type keeps the result a reference to `chain`; a deduced one
        // would be a copy.
        catalog().setChainSource ([this]() -> const std::vector<ChainItem>& { return chain; });
    }

    static ui::MainWindow& window() { return *shared->window; }
    static CatalogController& catalog() { return shared->controller->catalog(); }

    static inline SharedController* shared = nullptr;
    std::vector<ChainItem> chain;
};

TEST_F (Catalog, WritesEntriesThenRowsThenTheMode)
{
    catalog().updateModuleCatalog();
    auto entries = window().get_module_catalog();
    auto rows = window().get_module_catalog_rows();
    ASSERT_NE (entries, nullptr);
    ASSERT_NE (rows, nullptr);
    EXPECT_EQ (entries->count(), 2);
    EXPECT_EQ (rows->count(), 2);
    EXPECT_TRUE (window().get_catalog_source_only());
    EXPECT_EQ (rows->row (0).title, "TIME STRETCH");
    EXPECT_EQ (rows->row (0).color, QColor ("#8B5CF6"));
    EXPECT_EQ (rows->row (1).m2_name, "Spectral Freeze");
    // Two entries fill slots m1 and m2 of the single card row, so the third slot stays empty with
    // alpha 0.
    EXPECT_EQ (rows->row (1).m3_color, QColor (0, 0, 0, 0));

    // Every change of either model and of the mode, in order; the connections end with
    // `scope`.
    std::vector<std::string> writes;
    // Declared after `writes`, so it is destroyed first: the models live on in the shared window
    // and must not reach a dead vector.
    QObject scope;
    auto note = [&] (QAbstractItemModel* model, const char* what) {
        auto add = [&writes, what] { writes.push_back (what); };
        QObject::connect (model, &QAbstractItemModel::dataChanged, &scope, add);
        QObject::connect (model, &QAbstractItemModel::rowsInserted, &scope, add);
        QObject::connect (model, &QAbstractItemModel::rowsRemoved, &scope, add);
    };
    note (entries.get(), "entries");
    note (rows.get(), "rows");
    QObject::connect (
        &window(), &ui::MainWindowInterface::catalog_source_onlyChanged, &scope, [&writes] { writes.push_back ("mode"); });

    chain = { ChainItem { 0, "paulstretch", {}, false, false, 0.0f } };
    catalog().updateModuleCatalog();
    ASSERT_FALSE (writes.empty());
    EXPECT_EQ (writes.back(), "mode");
    // No "entries" may follow the first "rows". With "entries" at the front and "mode" at the
    // back, this fixes the order in which the window sees the update.
    const auto firstRows = std::find (writes.begin(), writes.end(), "rows");
    ASSERT_NE (firstRows, writes.end());
    EXPECT_EQ (std::find (firstRows, writes.end(), "entries"), writes.end());
    EXPECT_EQ (writes.front(), "entries");
    EXPECT_EQ (entries->count(), 37);
    EXPECT_EQ (rows->count(), 25);
    EXPECT_EQ (window().get_module_catalog(), entries); // the same models, changed in place
    EXPECT_EQ (window().get_module_catalog_rows(), rows);
    EXPECT_EQ (rows->row (1).m1_reason, "Already in chain");
    EXPECT_EQ (rows->row (1).m2_reason, "Conflicts with Dizizezid");

    // The same chain and search again change nothing.
    writes.clear();
    catalog().updateModuleCatalog();
    EXPECT_TRUE (writes.empty());
}

TEST_F (Catalog, SearchEditsRebuildTheRows)
{
    catalog().connect();
    chain = { ChainItem { 0, "paulstretch", {}, false, false, 0.0f } };
    window().set_catalog_search_text ("REVERB");
    window().invoke_catalog_search_changed();
    auto rows = window().get_module_catalog_rows();
    ASSERT_EQ (rows->count(), 2);
    EXPECT_EQ (rows->row (0).title, "SPATIAL");
    EXPECT_EQ (rows->row (1).count, 2);
    EXPECT_EQ (rows->row (1).m1_id, "reverb");
    EXPECT_EQ (rows->row (1).m2_id, "shimmer_reverb");

    window().set_catalog_search_text ("zzz");
    window().invoke_catalog_search_changed();
    // `rows` was fetched before this search, so a count of 0 shows the same model emptied in
    // place, not a new one.
    EXPECT_EQ (rows->count(), 0);
    EXPECT_EQ (window().get_module_catalog()->count(), 0);
    EXPECT_FALSE (window().get_catalog_source_only());
}
