// The real window under the pointer and at its smallest sizes: the Dreamscape page's
// blocks never draw over one another, its preset grid keeps a whole row of cards (the page
// scrolls instead) and a click never reaches a hidden card, a dialog's
// backdrop takes hover as well as clicks, and the catalog's clear button leaves the search
// field's focus alone.

#include "find_item.h"
#include "main_window.h"
#include "record_model.h"
#include "scene_geometry.h"
#include "scene_waits.h"
#include "ui_test_app.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>
#include <string>

using vantelo::ui::MainWindow;

namespace
{
/** An empty rectangle draws nothing and lies anywhere. */
bool inside (const QRectF& inner, const QRectF& outer)
{
    if (inner.width() <= 0 || inner.height() <= 0)
        return true;
    return inner.left() >= outer.left() - 0.01 && inner.top() >= outer.top() - 0.01 && inner.right() <= outer.right() + 0.01
        && inner.bottom() <= outer.bottom() + 0.01;
}

std::shared_ptr<vantelo::ui::RecordModel<vantelo::ui::CustomPresetData>> savedPresets (int n)
{
    auto model = std::make_shared<vantelo::ui::RecordModel<vantelo::ui::CustomPresetData>>();
    std::vector<vantelo::ui::CustomPresetData> rows;
    for (int i = 0; i < n; ++i)
    {
        vantelo::ui::CustomPresetData r;
        r.id = QString::number (i);
        r.name = QStringLiteral ("Saved %1").arg (i);
        r.style_id = QStringLiteral ("nuage");
        r.date = QStringLiteral ("2026-12-14");
        r.icon = QStringLiteral ("moon");
        r.seed_c1 = QColor ("#4FD1C5");
        r.seed_c2 = QColor ("#6B46C1");
        rows.push_back (r);
    }
    model->setRows (std::move (rows));
    return model;
}

class PointerAndLayout : public ::testing::Test
{
protected:
    void SetUp() override
    {
        uiTestApp();
        window = MainWindow::create();
        w = window->window();
        ASSERT_NE (w, nullptr);
        window->show();
        window->set_splash_visible (false);
    }
    QQuickItem* item (const char* name) { return findItem (w->contentItem(), QString::fromLatin1 (name)); }

    std::shared_ptr<MainWindow> window;
    QQuickWindow* w = nullptr;
};
} // namespace

TEST_F (PointerAndLayout, DreamscapeBlocksNeverOverlapFromTheMinimumSizeUp)
{
    int applied = -1;
    window->on_custom_preset_selected ([&] (int i) { applied = i; });
    window->set_has_input_file (true);
    window->set_custom_presets (savedPresets (9));
    window->set_preset_grid_mode (2);
    for (const bool generating : { false, true })
    {
        window->set_is_generating (generating);
        EXPECT_TRUE (generateAreaAtRest (w->contentItem(), generating));
        for (const bool chain : { false, true })
        {
            window->set_active_chain_preset_id (chain ? QStringLiteral ("0") : QString());
            window->set_active_chain_preset_name (chain ? QStringLiteral ("Saved 0") : QString());
            window->set_active_chain_seed (chain ? QStringLiteral ("99") : QString());
            for (const int height : { 700, 720, 732, 760, 796, 820, 900 })
            {
                w->resize (1100, height);
                settle();
                const std::string where = std::to_string (height) + (chain ? " chain" : "") + (generating ? " generating" : "");
                ASSERT_EQ (w->height(), height) << where;
                const QRectF view = sceneRect (item ("RightColumn"));
                const QRectF top = sceneRect (item ("TopSection"));
                const QRectF panel = sceneRect (item ("PresetPanel"));
                const QRectF tabs = sceneRect (item ("TabBar"));
                const QRectF grid = sceneRect (item ("GridSlot"));
                const QRectF pills = sceneRect (item ("ChainPreviewBar"));
                // A page too short for all of it scrolls: the card is seen through the page.
                QQuickItem* page = item ("PageScroll");
                const QRectF card = sceneRect (item ("ParametersCard")).intersected (page ? sceneRect (page) : view);
                const QRectF generate = sceneRect (item ("GenerateButton"));
                EXPECT_TRUE (inside (tabs, panel)) << where << show (tabs) << show (panel);
                EXPECT_TRUE (inside (grid, panel)) << where << show (grid) << show (panel);
                EXPECT_TRUE (inside (panel, top)) << where << show (panel) << show (top);
                EXPECT_TRUE (inside (pills, top)) << where << show (pills) << show (top);
                EXPECT_FALSE (overlaps (panel, pills)) << where;
                EXPECT_FALSE (overlaps (top, card)) << where << show (top) << show (card);
                EXPECT_FALSE (overlaps (card, generate)) << where << show (card) << show (generate);
                EXPECT_TRUE (inside (card, view)) << where;
                EXPECT_TRUE (inside (generate, view)) << where << show (generate) << show (view);

                // The grid keeps one whole row of cards, each with its name.
                QQuickItem* cards = findItem (item ("SavedPresetGrid"), "GridView");
                ASSERT_NE (cards, nullptr) << where;
                EXPECT_GE (cards->height(), 56) << where;
                std::vector<QQuickItem*> bodies;
                collect (item ("SavedPresetGrid"), "CardBody", bodies);
                int whole = 0;
                for (auto* b : bodies)
                    if (overlaps (sceneRect (b), sceneRect (cards)))
                    {
                        EXPECT_TRUE (inside (sceneRect (b), sceneRect (cards))) << where;
                        QQuickItem* title = findItem (b, "CardTitle");
                        EXPECT_TRUE (title == nullptr || inside (sceneRect (title), sceneRect (b))) << where;
                        ++whole;
                    }
                EXPECT_GE (whole, 2) << where; // the first row's after the Save Current card
                EXPECT_NE (page, nullptr) << where;
                if (page != nullptr)
                {
                    EXPECT_EQ (item ("PageScrollBar")->isVisible(), page->property ("contentHeight").toDouble() > page->height())
                        << where;
                }
            }
        }
    }

    // At the smallest size with a chain applied, the card's header takes no click for a
    // saved card that the grid has scrolled out of sight.
    window->set_is_generating (false);
    EXPECT_TRUE (generateAreaAtRest (w->contentItem(), false));
    w->resize (1100, 700);
    settle();
    const QRectF card = sceneRect (item ("ParametersCard"));
    QTest::mouseClick (w, Qt::LeftButton, Qt::NoModifier, QPoint (int (card.x() + 40), int (card.y() + 20)));
    settle();
    EXPECT_EQ (applied, -1);

    // There the page scrolls: the wheel over the card brings the Duration row whole into
    // sight above the Generate button, and back.
    QQuickItem* page = item ("PageScroll");
    ASSERT_GT (page->property ("contentHeight").toDouble(), page->height());
    auto turn = [&] (int delta) {
        const QPointF at = sceneRect (item ("ParametersCard")).center();
        QWheelEvent wheel (at, w->mapToGlobal (at), QPoint(), QPoint (0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                           false);
        QCoreApplication::sendEvent (w, &wheel);
        settle();
    };
    turn (-1200);
    EXPECT_TRUE (inside (sceneRect (item ("DurationRow")), sceneRect (page)));
    EXPECT_FALSE (overlaps (sceneRect (item ("DurationRow")), sceneRect (item ("GenerateButton"))));
    turn (1200);
    EXPECT_EQ (page->property ("contentY").toDouble(), 0.0);
}

TEST_F (PointerAndLayout, ClearingTheCatalogSearchKeepsTypingInTheField)
{
    window->set_selected_mode (1);
    int edits = 0;
    window->on_catalog_search_changed ([&] { ++edits; });
    window->set_showing_catalog (true);
    settle();
    QQuickItem* field = item ("CatalogSearchField");
    ASSERT_NE (field, nullptr);
    QTest::mouseClick (w, Qt::LeftButton, Qt::NoModifier, field->mapToScene (QPointF (20, field->height() / 2)).toPoint());
    settle();
    ASSERT_TRUE (field->hasActiveFocus());
    for (const char c : std::string ("ab"))
        QTest::keyClick (w, c);
    settle();
    EXPECT_EQ (window->get_catalog_search_text(), "ab");
    QQuickItem* clear = item ("CatalogClear");
    ASSERT_TRUE (clear != nullptr && clear->isVisible());
    QTest::mouseClick (w, Qt::LeftButton, Qt::NoModifier, clear->mapToScene (QPointF (14, 24)).toPoint());
    settle();
    EXPECT_EQ (window->get_catalog_search_text(), "");
    EXPECT_TRUE (field->hasActiveFocus());
    for (const char c : std::string ("delay"))
        QTest::keyClick (w, c);
    settle();
    EXPECT_EQ (window->get_catalog_search_text(), "delay");
    EXPECT_EQ (edits, 3 + 5);

    // A click elsewhere still hands the keyboard back to the window's shortcuts.
    QTest::mouseClick (w, Qt::LeftButton, Qt::NoModifier, item ("CatalogTitle")->mapToScene (QPointF (2, 2)).toPoint());
    settle();
    EXPECT_FALSE (field->hasActiveFocus());
    EXPECT_TRUE (item ("KeyScope")->hasActiveFocus());
}

TEST_F (PointerAndLayout, DialogBackdropsTakeTheHoverOfWhatTheyCover)
{
    // A saved card in the grid's last column lies outside every dialog's own card.
    w->resize (1400, 900);
    window->set_has_input_file (true);
    window->set_custom_presets (savedPresets (3));
    window->set_preset_grid_mode (2);
    settle();
    QQuickItem* card = nullptr;
    std::vector<QQuickItem*> cards;
    collect (w->contentItem(), QStringLiteral ("SavedPresetCard"), cards);
    for (auto* candidate : cards)
        if (candidate->property ("index").toInt() == 2)
            card = candidate;
    ASSERT_NE (card, nullptr);
    const QPoint over = card->mapToScene (QPointF (card->width() / 2, 30)).toPoint();
    const QPoint away (over.x(), w->height() - 5);
    const auto hoverState = [&] (QPoint p) {
        QTest::mouseMove (w, away);
        settle();
        QTest::mouseMove (w, p);
        settle();
        return card->property ("state_name").toString().toStdString();
    };
    ASSERT_EQ (hoverState (over), "hovered"); // the card does answer the pointer

    struct Overlay
    {
        const char* name;
        std::function<void (bool)> open;
    };
    const Overlay overlays[] = {
        { "save preset", [&] (bool on) { window->set_show_save_preset_modal (on); } },
        { "confirm delete", [&] (bool on) { window->set_show_delete_confirm (on); } },
        { "chain seed", [&] (bool on) { window->set_show_seed_modal (on); } },
        { "settings", [&] (bool on) { window->set_show_settings (on); } },
        { "catalog", [&] (bool on) { window->set_showing_catalog (on); } },
    };
    for (const auto& overlay : overlays)
    {
        // The dialogs fade in, and out again: wait until the card's hover has gone, and after
        // the close until it answers again, so no overlay is judged by the one before.
        overlay.open (true);
        processEventsUntil ([&] { return hoverState (over) == "idle"; });
        EXPECT_EQ (hoverState (over), "idle") << overlay.name;
        overlay.open (false);
        processEventsUntil ([&] { return hoverState (over) == "hovered"; });
        EXPECT_EQ (hoverState (over), "hovered") << overlay.name;
    }
}
