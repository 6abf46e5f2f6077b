// The real window under the pointer and at its smallest sizes: the Dreamscape page's
// blocks never draw over one another, its preset grid keeps a whole row of cards (the page
// scrolls instead) and a click never reaches a hidden card, a dialog's backdrop takes hover
// as well as clicks, the catalog's clear button leaves the search field's focus alone, and
// what the window shows by itself (a new result, the update offer, the undo strip closing,
// an error) waits for a resting pointer only while a control lies under it, and then only
// for a bounded time.

#include "find_item.h"
#include "hold_limit.h"
#include "main_window.h"
#include "record_model.h"
#include "result_rows.h"
#include "scene_geometry.h"
#include "scene_waits.h"
#include "ui_test_app.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <functional>
#include <optional>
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
    void TearDown() override { QTest::mouseMove (w, QPoint (2, w->height() - 2)); }
    QQuickItem* item (const char* name) { return findItem (w->contentItem(), QString::fromLatin1 (name)); }
    std::vector<QQuickItem*> cards()
    {
        std::vector<QQuickItem*> found;
        collect (w->contentItem(), QStringLiteral ("ResultRow"), found);
        return found;
    }
    /** The pointer comes to rest at p the way a hand moves it: a step, then the place. */
    void restAt (QPointF p)
    {
        QTest::mouseMove (w, p.toPoint() + QPoint (-3, -1));
        QTest::mouseMove (w, p.toPoint());
        settle();
    }

    /** Things the window does by itself, each with the sight that shows it has landed. */
    struct Change
    {
        const char* name;
        bool strip; // pushes the whole window below the strips, not only the results list
        std::function<void()> make;
        std::function<bool()> landed;
    };
    std::vector<Change> changes()
    {
        return {
            { "update offer opens",
              true,
              [this] { window->set_update_available (true); },
              [this] { return item ("UpdateBanner")->height() == 40; } },
            { "undo strip runs out",
              true,
              [this] { window->set_delete_undo_visible (false); },
              [this] { return item ("UndoToast")->height() == 0; } },
            { "a result comes in at the top",
              false,
              [this] {
                  results->insertRow (0, resultRow ("Newest"));
                  window->set_result_count (results->rowCount());
              },
              [this] {
                  return item ("ResultsScroller")->property ("contentY").toDouble() == 0.0
                      && cards().size() == size_t (results->rowCount());
              } },
            { "an error opens above the list",
              false,
              [this] { window->set_error_message ("Generation failed"); },
              [this] {
                  return item ("ErrorBanner") != nullptr && item ("ResultsScroller")->property ("contentY").toDouble() == 0.0;
              } },
        };
    }
    /** One listed result and nothing else shown, the undo strip open as a close leaves it. */
    void resetChanges()
    {
        window->set_update_available (false);
        window->set_error_message ("");
        while (results->rowCount() > 1)
            results->removeRow (0);
        window->set_result_count (results->rowCount());
        window->set_delete_undo_visible (true);
        ASSERT_TRUE (processEventsUntil ([this] {
            return item ("UpdateBanner")->height() == 0 && item ("UndoToast")->height() == 40 && item ("ErrorBanner") == nullptr;
        }));
        settle();
    }
    void listOneResult()
    {
        results = std::make_shared<vantelo::ui::RecordModel<vantelo::ui::ResultData>>();
        results->insertRow (0, resultRow ("First"));
        window->set_results (results);
        window->set_result_count (1);
        window->set_has_input_file (true);
    }

    std::shared_ptr<MainWindow> window;
    QQuickWindow* w = nullptr;
    std::shared_ptr<vantelo::ui::RecordModel<vantelo::ui::ResultData>> results;
};

const std::pair<int, int> restSizes[] = { { 1100, 700 }, { 1400, 900 }, { 1920, 1080 }, { 1100, 1400 } };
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
        QWheelEvent wheel (
            at, w->mapToGlobal (at), QPoint(), QPoint (0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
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

// A pointer resting where no control lies (the list's empty space below the cards, a card's
// title, the header's name) holds nothing back: the new result shows at the top with the
// cards below moved down, the update offer opens, the undo strip's space goes, an error
// pushes the list. The hold is stretched far past the test's waits, so a change that was
// held at all would not land in time.
TEST_F (PointerAndLayout, WhatTheWindowShowsByItselfLandsAtOnceUnderAPointerOffTheControls)
{
    HoldLimit stretched (600000);
    listOneResult();
    struct Spot
    {
        const char* name;
        std::function<QPointF()> at;
    };
    const Spot spots[] = {
        { "the list below the cards",
          [this] {
              const QRectF list = sceneRect (item ("ResultsScroller"));
              const QRectF last = sceneRect (cards().back());
              EXPECT_GT (list.bottom() - last.bottom(), 16.0) << "no room below the card";
              return QPointF (list.center().x(), (last.bottom() + list.bottom()) / 2);
          } },
        { "a card's title", [this] { return sceneRect (findItem (cards().front(), "ResultTitle")).center(); } },
        { "the header's name", [this] { return sceneRect (item ("Header")).topLeft() + QPointF (70, 28); } },
    };
    for (const auto& [width, height] : restSizes)
    {
        w->resize (width, height);
        for (const auto& spot : spots)
        {
            SCOPED_TRACE (std::to_string (width) + " x " + std::to_string (height) + ", on " + spot.name);
            resetChanges();
            const QRectF firstBefore = sceneRect (cards().front());
            const QPointF at = spot.at();
            ASSERT_TRUE (sceneRect (item ("AppShell")).contains (at)) << at.x() << ", " << at.y();
            restAt (at);
            for (const auto& change : changes())
                change.make();
            for (const auto& change : changes())
                EXPECT_TRUE (processEventsUntil (change.landed)) << change.name;
            settle();
            // The card that was listed has moved down below the newcomer, which shows.
            const auto shown = cards();
            ASSERT_EQ (shown.size(), size_t (2));
            const QRectF newest = sceneRect (shown[0]);
            EXPECT_GT (sceneRect (shown[1]).top(), firstBefore.top()) << show (sceneRect (shown[1])) << show (firstBefore);
            EXPECT_DOUBLE_EQ (sceneRect (shown[1]).top(), newest.bottom() + 12);
            EXPECT_TRUE (sceneRect (item ("ResultsScroller")).contains (newest.topLeft())) << show (newest);
        }

        // A pointer that steps off the control it rested on lets what waited for it land.
        // (A control near the list's top would leave the list's view when the error pushes
        // the view down: nothing could hold it there.)
        SCOPED_TRACE (std::to_string (width) + " x " + std::to_string (height) + ", off the save button");
        resetChanges();
        restAt (sceneRect (findItem (cards().front(), "SaveButton")).center());
        for (const auto& change : changes())
            change.make();
        processEventsFor (300);
        for (const auto& change : changes())
            EXPECT_FALSE (change.landed()) << change.name << " did not wait";
        restAt (sceneRect (findItem (cards()[1], "ResultTitle")).center());
        for (const auto& change : changes())
            EXPECT_TRUE (processEventsUntil (change.landed)) << change.name;
    }
}

// On a control a change waits, so the click the user was making still lands on what they
// aimed at; but only for the hold's limit: then it lands while the pointer stays, and a
// result that came in is never kept out of sight. Results that keep coming under a pointer
// parked on a card's control all show, newest first.
TEST_F (PointerAndLayout, AHeldChangeLandsWithinItsLimitWhileThePointerStaysOnItsControl)
{
    // While the test reads what waits (and clicks), the hold outlasts any step of a loaded
    // machine; then the limit is cut to the window's own, which runs from that moment, and
    // the hold lets go by it while the pointer stays. Times are taken from before the cut:
    // a loaded machine only makes them longer.
    constexpr int limitMs = 1200;
    HoldLimit stretched (600000);
    listOneResult();
    int exported = -1;
    window->on_export_clicked ([&] (int row) { exported = row; });
    for (const auto& [width, height] : restSizes)
    {
        w->resize (width, height);
        for (const char* control : { "SaveButton", "GenerateButton" })
        {
            SCOPED_TRACE (std::to_string (width) + " x " + std::to_string (height) + ", on " + control);
            resetChanges();
            QQuickItem* aimed = findItem (std::string (control) == "SaveButton" ? cards().front() : w->contentItem(), control);
            ASSERT_NE (aimed, nullptr);
            const QRectF before = sceneRect (aimed);
            restAt (before.center());
            for (const auto& change : changes())
                change.make();
            settle();
            EXPECT_EQ (sceneRect (aimed), before);
            if (aimed->objectName() == "SaveButton")
            {
                // The click made now saves the card it was aimed at, row 1 since the newcomer.
                exported = -1;
                QTest::mouseClick (w, Qt::LeftButton, Qt::NoModifier, before.center().toPoint());
                settle();
                EXPECT_EQ (exported, 1);
            }
            {
                QElapsedTimer since;
                since.start();
                const HoldLimit limit (limitMs);
                for (const auto& change : changes())
                    EXPECT_TRUE (processEventsUntil (change.landed)) << change.name << " never landed while the pointer stayed";
                EXPECT_GE (since.elapsed(), limitMs - 50) << "landed before the limit"; // a timer may fire a little early
            }
            settle();
            if (aimed->objectName() == "SaveButton")
            {
                EXPECT_GT (sceneRect (aimed).top(), before.top()) << "the newcomer and the error lie above it now";
            }
        }
    }

    // A generation after another under a pointer parked on a card's close button: each new
    // card shows within the limit, and so do the last ones.
    w->resize (1100, 700);
    resetChanges();
    restAt (sceneRect (findItem (cards().front(), "RemoveButton")).center());
    std::optional<HoldLimit> limit;
    for (int i = 0; i < 6; ++i)
    {
        results->insertRow (0, resultRow (QStringLiteral ("Run %1").arg (i)));
        window->set_result_count (results->rowCount());
        settle();
        if (i == 0)
        {
            EXPECT_GT (item ("ResultsScroller")->property ("contentY").toDouble(), 0.0) << "the first one waits";
            limit.emplace (limitMs);
        }
        processEventsFor (500);
    }
    EXPECT_TRUE (processEventsUntil ([this] { return item ("ResultsScroller")->property ("contentY").toDouble() == 0.0; }))
        << "the newest card never came into sight";
    const auto shown = cards();
    ASSERT_EQ (shown.size(), size_t (7));
    EXPECT_EQ (findItem (shown[0], "ResultTitle")->property ("text").toString(), "Run 5");
    EXPECT_TRUE (sceneRect (item ("ResultsScroller")).contains (sceneRect (shown[0]).topLeft()));
}

// A hold may end after a result has come in but before the layout pass has placed it (its
// limit falling due in between, as on a loaded machine, or the pointer leaving): the end
// takes the newcomer's waiting shift back too, and the list is not left scrolled with
// nothing holding it, whether the newcomer began the hold or came during one.
TEST_F (PointerAndLayout, AHoldEndingBeforeANewcomerIsLaidOutLeavesTheListAtItsTop)
{
    HoldLimit stretched (600000);
    listOneResult();
    w->resize (1100, 700);
    settle();
    QQuickItem* scroller = item ("ResultsScroller");
    ASSERT_NE (scroller, nullptr);
    QObject* hold = scroller->findChild<QObject*> ("ResultsHold");
    ASSERT_NE (hold, nullptr);
    const auto contentY = [scroller] { return scroller->property ("contentY").toDouble(); };
    const auto insert = [this] (const QString& title) {
        results->insertRow (0, resultRow (title));
        window->set_result_count (results->rowCount());
    };
    for (const int heldBefore : { 0, 1 })
    {
        SCOPED_TRACE (std::to_string (heldBefore) + " newcomer(s) held before");
        resetChanges();
        restAt (sceneRect (findItem (cards().front(), "RemoveButton")).center());
        for (int i = 0; i < heldBefore; ++i)
        {
            insert (QStringLiteral ("Held %1").arg (i));
            settle();
            ASSERT_GT (contentY(), 0.0) << "the earlier newcomer is held";
        }
        insert ("Newest");
        ASSERT_TRUE (QMetaObject::invokeMethod (hold, "end"));
        settle();
        EXPECT_TRUE (processEventsUntil ([&] { return contentY() == 0.0; })) << "the list stayed scrolled by " << contentY();
        const auto shown = cards();
        ASSERT_EQ (shown.size(), size_t (heldBefore + 2));
        EXPECT_EQ (findItem (shown[0], "ResultTitle")->property ("text").toString(), "Newest");
        EXPECT_TRUE (sceneRect (scroller).contains (sceneRect (shown[0]).topLeft()));
    }
}
