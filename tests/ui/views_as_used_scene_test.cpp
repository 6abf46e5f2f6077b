// The real window as a user meets it at its smallest and its usual size: Tab in the
// save dialog, equal buttons on a result card, a settings panel whose end can be reached,
// a chain-seed error that goes with the text it was about, a toast that keeps its clicks,
// tooltips that stay beside their controls, long names that keep what tells them apart and
// show whole in a tip, preset grids that show whole rows and
// scroll by rows, chain pills whose names stay whole in a row that scrolls sideways, a
// chain-seed dialog worked from the keyboard whose code text is drawn as typed, outside
// text drawn as typed and shaped as its script needs, a name whose controls neither reorder
// it nor break its line, an undo strip that stays while the pointer is on its way to it or
// rests on it, keys that act only on what is shown, a press on a control scrolled away
// that brings back its whole card, and a name read in one order on its card and in every
// message and dialog, and cut in its middle wherever it is too long, in either direction.

#include "emoji_data.h"
#include "find_item.h"
#include "font_registration.h"
#include "hold_limit.h"
#include "main_window.h"
#include "model/quoted_name.h"
#include "record_model.h"
#include "result_rows.h"
#include "scene_geometry.h"
#include "scene_waits.h"
#include "shown_text.h"
#include "support/event_loop_wait.h"
#include "ui_test_app.h"

#include <QElapsedTimer>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QQuickTextDocument>
#include <QTextDocument>
#include <QTextBlock>
#include <QImage>
#include <QQuickItem>
#include <QRawFont>
#include <QQuickWindow>
#include <QTest>
#include <QTextLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using vantelo::ui::MainWindow;

namespace
{
QPoint centre (QQuickItem* item)
{
    return sceneRect (item).center().toPoint();
}

const std::pair<int, int> windowSizes[] = { { 1100, 700 }, { 1400, 900 } };

class ViewsAsUsed : public ::testing::Test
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
        settle();
    }
    void TearDown() override
    {
        QTest::mouseMove (w, QPoint (2, w->height() - 2));
        window.reset();
    }
    QQuickItem* item (const char* name) { return findItem (w->contentItem(), QString::fromLatin1 (name)); }
    std::vector<QQuickItem*> all (const char* name)
    {
        std::vector<QQuickItem*> found;
        collect (w->contentItem(), QString::fromLatin1 (name), found);
        return found;
    }
    void resize (int width, int height)
    {
        w->resize (width, height);
        settle();
    }
    /** `count` results ("Result 0" on) under a loaded input. */
    std::shared_ptr<vantelo::ui::RecordModel<vantelo::ui::ResultData>> showResults (int count)
    {
        auto results = std::make_shared<vantelo::ui::RecordModel<vantelo::ui::ResultData>>();
        for (int i = 0; i < count; ++i)
            results->insertRow (i, resultRow (QStringLiteral ("Result %1").arg (i)));
        window->set_results (results);
        window->set_result_count (count);
        window->set_has_input_file (true);
        return results;
    }
    void type (const std::string& text)
    {
        for (const char c : text)
            QTest::keyClick (w, c);
        settle();
    }
    /** Runs the loop until the settings panel has faded fully in (1) or out (0). */
    void settingsRevealed (double reveal)
    {
        EXPECT_TRUE (processEventsUntil ([this, reveal] {
            QQuickItem* panel = item ("SettingsPanel");
            return panel != nullptr ? panel->property ("reveal").toDouble() == reveal : reveal == 0.0;
        }));
        settle();
    }
    /** Opens the seed dialog and runs the loop until it has faded in and handed the focus to its text. */
    void openSeedDialog()
    {
        window->set_show_seed_modal (true);
        EXPECT_TRUE (processEventsUntil ([this] {
            QQuickItem* dialog = item ("SeedModal");
            return dialog != nullptr && dialog->property ("reveal").toDouble() == 1.0 && w->activeFocusItem() != nullptr
                && w->activeFocusItem()->objectName() == "SeedCodeEdit";
        }));
        settle();
    }
    /** Turns the mouse wheel over `at` by `notches` notches, a negative number towards the
        user (the content moves up), and lets the view settle. */
    void wheel (QPointF at, int notches)
    {
        for (int notch = 0; notch < std::abs (notches); ++notch)
        {
            QWheelEvent event (at,
                               w->mapToGlobal (at),
                               QPoint(),
                               QPoint (0, notches < 0 ? -120 : 120),
                               Qt::NoButton,
                               Qt::NoModifier,
                               Qt::NoScrollPhase,
                               false);
            QCoreApplication::sendEvent (w, &event);
        }
        settle();
    }
    /** The pointer leaves the window. */
    void leaveWindow()
    {
        QTest::mouseMove (w, QPoint (2, 2));
        QEvent leave (QEvent::Leave);
        QCoreApplication::sendEvent (w, &leave);
        settle();
    }
    /** A pointer that comes onto `target` the way a hand moves it: two steps inside. */
    void moveOnto (QQuickItem* target)
    {
        const QPoint c = centre (target);
        QTest::mouseMove (w, c + QPoint (-3, -1));
        QTest::mouseMove (w, c);
        settle();
    }
    /** One chain preset in the Saved grid, which shows, and applied: its banner shows too. */
    void applySavedChainPreset (const QString& name, const QString& description = {})
    {
        auto saved = std::make_shared<vantelo::ui::RecordModel<vantelo::ui::CustomPresetData>>();
        vantelo::ui::CustomPresetData p;
        p.id = "p1";
        p.name = name;
        p.description = description;
        p.style_id = "custom";
        p.has_chain = true;
        p.module_count = 3;
        saved->insertRow (0, p);
        window->set_custom_presets (saved);
        window->set_custom_preset_count (1);
        window->set_preset_grid_mode (2);
        window->set_active_chain_preset_id ("p1");
        window->set_active_chain_preset_name (name);
    }
    std::vector<QQuickItem*> showEverywhere (const QString& typed, bool loading, const QString& seenBy = {});
    std::shared_ptr<MainWindow> window;
    QQuickWindow* w = nullptr;
};
} // namespace

TEST_F (ViewsAsUsed, SaveDialogTabGoesFromNameToDescriptionAndBack)
{
    QStringList saved;
    window->on_save_custom_preset ([&] (const QString& n, const QString& i, const QString& d) { saved << n << i << d; });
    window->set_show_save_preset_modal (true);
    settle();
    QQuickItem* dialog = item ("SavePresetModal");
    ASSERT_NE (dialog, nullptr);
    // NAME has the keyboard from the start: typing needs no click first.
    EXPECT_EQ (w->activeFocusItem(), findItem (item ("NameInput"), "Input"));
    type ("Night");
    QTest::keyClick (w, Qt::Key_Tab);
    type ("slow drone");
    EXPECT_EQ (dialog->property ("preset_name").toString(), "Night");
    EXPECT_EQ (dialog->property ("preset_description").toString(), "slow drone");
    // Shift+Tab goes back to NAME; Tab from DESCRIPTION comes round to NAME as well.
    QTest::keyClick (w, Qt::Key_Backtab, Qt::ShiftModifier);
    type (" 2");
    EXPECT_EQ (dialog->property ("preset_name").toString(), "Night 2");
    QTest::keyClick (w, Qt::Key_Tab);
    QTest::keyClick (w, Qt::Key_Tab);
    type ("!");
    EXPECT_EQ (dialog->property ("preset_name").toString(), "Night 2!");
    EXPECT_EQ (dialog->property ("preset_description").toString(), "slow drone");

    // Enter and Escape still do nothing to the dialog.
    QTest::keyClick (w, Qt::Key_Return);
    QTest::keyClick (w, Qt::Key_Escape);
    settle();
    EXPECT_TRUE (window->get_show_save_preset_modal());
    QTest::mouseClick (w, Qt::LeftButton, Qt::NoModifier, centre (item ("SaveButton")));
    settle();
    EXPECT_EQ (saved, (QStringList { "Night 2!", "link", "slow drone" }));
}

TEST_F (ViewsAsUsed, TabShowsTheKeyboardFocusMovingThroughTheWindow)
{
    const auto ringOf = [] (QQuickItem* focused) { return focused != nullptr ? findItem (focused, "FocusRing") : nullptr; };
    std::vector<QQuickItem*> visited;
    for (const auto& [width, height] : windowSizes)
    {
        SCOPED_TRACE (std::to_string (width) + " x " + std::to_string (height));
        resize (width, height);
        window->invoke_focus();
        settle();
        // Every press moves the focus to another control, with its ring round it; round
        // the window and on from the start again.
        visited.clear();
        for (int press = 0; press < 8; ++press)
        {
            QTest::keyClick (w, Qt::Key_Tab);
            settle();
            QQuickItem* focused = w->activeFocusItem();
            ASSERT_NE (focused, nullptr) << press;
            QQuickItem* ring = ringOf (focused);
            ASSERT_NE (ring, nullptr) << press << ": " << focused->objectName().toStdString();
            EXPECT_TRUE (ring->isVisible()) << press;
            EXPECT_TRUE (QRectF (0, 0, width, height).contains (sceneRect (ring))) << press;
            EXPECT_TRUE (visited.empty() || visited.back() != focused) << press;
            visited.push_back (focused);
        }
        std::sort (visited.begin(), visited.end());
        EXPECT_GE (std::unique (visited.begin(), visited.end()) - visited.begin(), 6);
        // Space presses what the ring is round, as a click would.
        int opened = 0;
        window->on_open_file_clicked ([&opened] { ++opened; });
        for (int press = 0; press < 8 && w->activeFocusItem() != findItem (item ("DropZone"), "TabStop"); ++press)
            QTest::keyClick (w, Qt::Key_Tab);
        QTest::keyClick (w, Qt::Key_Space);
        EXPECT_EQ (opened, 1);
        // A click hands the focus back to the window: no ring is left behind.
        QTest::mouseClick (w, Qt::LeftButton, Qt::NoModifier, QPoint (width / 2, height - 4));
        settle();
        for (QQuickItem* ring : all ("FocusRing"))
            EXPECT_FALSE (ring->isVisible());
    }
    // Over an open panel the window's controls are no stops, and a held focus goes back.
    QTest::keyClick (w, Qt::Key_Tab);
    settle();
    ASSERT_NE (ringOf (w->activeFocusItem()), nullptr);
    window->set_show_settings (true);
    settingsRevealed (1);
    for (int press = 0; press < 4; ++press)
    {
        QTest::keyClick (w, Qt::Key_Tab);
        settle();
        EXPECT_EQ (ringOf (w->activeFocusItem()), nullptr) << press;
    }
    window->set_show_settings (false);
    settingsRevealed (0);
}

namespace
{
/** Whether the whole of item shows: inside the window and inside every item round it that
    cuts what it holds to its own bounds (a list or a page that scrolls, a clipped section). */
bool wholeInSight (QQuickItem* item)
{
    const QRectF r = sceneRect (item);
    const auto holds = [&r] (const QRectF& area) { return area.adjusted (-0.01, -0.01, 0.01, 0.01).contains (r); };
    if (! holds (QRectF (QPointF(), QSizeF (item->window()->size()))))
        return false;
    for (QQuickItem* up = item->parentItem(); up != nullptr; up = up->parentItem())
        if (up->clip() && ! holds (sceneRect (up)))
            return false;
    return true;
}
} // namespace

TEST_F (ViewsAsUsed, TheKeyboardFocusIsBroughtIntoSightBeforeAKeyPressesIt)
{
    // Under the input card the last results lie below the fold: three of them in the two
    // smaller windows, four in the largest. A chain's banner makes the Dreamscape page
    // scroll in the smallest, its preset tabs at the top.
    auto results = std::make_shared<vantelo::ui::RecordModel<vantelo::ui::ResultData>>();
    window->set_results (results);
    window->set_has_input_file (true);
    applySavedChainPreset ("Evening");
    std::vector<int> exported;
    window->on_export_clicked ([&exported] (int row) { exported.push_back (row); });
    const auto saveStop = [] (QQuickItem* card) { return findItem (findItem (card, "SaveButton"), "TabStop"); };

    struct Size
    {
        int width, height, results;
    };
    for (const Size size : { Size { 1100, 700, 3 }, Size { 1280, 800, 3 }, Size { 1920, 1080, 4 } })
    {
        const std::string where = std::to_string (size.width) + " x " + std::to_string (size.height);
        SCOPED_TRACE (where);
        while (results->rowCount() > size.results)
            results->removeRow (results->rowCount() - 1);
        while (results->rowCount() < size.results)
            results->insertRow (results->rowCount(), resultRow (QStringLiteral ("Result %1").arg (results->rowCount())));
        window->set_result_count (size.results);
        resize (size.width, size.height);
        // The page slides the last 8 px into its place as it fades in: what is in sight is
        // read once it is there (the Generate button's ring then meets the window's foot).
        QQuickItem* host = item ("DreamscapeHost");
        ASSERT_NE (host, nullptr);
        ASSERT_TRUE (processEventsUntilProperty (host, "reveal", 1.0));
        const auto cards = all ("ResultRow");
        ASSERT_EQ (cards.size(), size_t (size.results));
        QQuickItem* list = item ("ResultsScroller");
        QQuickItem* page = item ("PageScroll");
        ASSERT_NE (list, nullptr);
        ASSERT_NE (page, nullptr);
        // The list at its top and the page at its foot: stops lie out of sight in both.
        list->setProperty ("contentY", 0.0);
        const double pageEnd = page->property ("contentHeight").toDouble() - page->height();
        page->setProperty ("contentY", std::max (0.0, pageEnd));
        settle();
        ASSERT_FALSE (wholeInSight (saveStop (cards.back()))) << "the last card shows: nothing to bring into sight";
        if (size.width == 1100)
        {
            ASSERT_FALSE (wholeInSight (findItem (item ("Tab0"), "TabStop"))) << "the page does not scroll";
        }

        // Round the window twice: each stop that takes the focus shows whole with its ring.
        window->invoke_focus();
        settle();
        std::vector<QQuickItem*> focusedStops;
        for (int press = 0; press < 48; ++press)
        {
            QTest::keyClick (w, Qt::Key_Tab);
            QQuickItem* focused = w->activeFocusItem();
            ASSERT_NE (focused, nullptr) << press;
            QQuickItem* ring = findItem (focused, "FocusRing");
            ASSERT_NE (ring, nullptr) << press << ": " << focused->objectName().toStdString();
            // Before anything else runs: a key that follows at once meets it in sight.
            EXPECT_TRUE (wholeInSight (ring)) << press << ": " << show (sceneRect (ring));
            settle();
            EXPECT_TRUE (ring->isVisible() && wholeInSight (ring)) << press << ": " << show (sceneRect (ring));
            focusedStops.push_back (focused);
            // A result's control comes with its whole card, which says what it acts on.
            QQuickItem* card = focused;
            while (card != nullptr && card->objectName() != "ResultRow")
                card = card->parentItem();
            if (card != nullptr)
            {
                EXPECT_TRUE (wholeInSight (card)) << press << ": " << show (sceneRect (card));
            }
        }
        for (QQuickItem* card : cards)
        {
            EXPECT_NE (std::find (focusedStops.begin(), focusedStops.end(), saveStop (card)), focusedStops.end());
            EXPECT_NE (std::find (focusedStops.begin(), focusedStops.end(), findItem (card, "TabStop")), focusedStops.end());
        }

        // The user scrolls the list away from the focused Save of the last card: Return
        // brings it back into sight and saves nothing; the next Return saves that result.
        QQuickItem* lastSave = saveStop (cards.back());
        for (int press = 0; press < 48 && w->activeFocusItem() != lastSave; ++press)
            QTest::keyClick (w, Qt::Key_Tab);
        ASSERT_EQ (w->activeFocusItem(), lastSave);
        wheel (sceneRect (list).center(), 20);
        ASSERT_EQ (list->property ("contentY").toDouble(), 0.0);
        ASSERT_FALSE (wholeInSight (lastSave));
        exported.clear();
        QTest::keyClick (w, Qt::Key_Return);
        settle();
        EXPECT_TRUE (exported.empty());
        EXPECT_TRUE (wholeInSight (findItem (lastSave, "FocusRing")));
        QTest::keyClick (w, Qt::Key_Return);
        settle();
        EXPECT_EQ (exported, std::vector<int> { size.results - 1 });
        window->invoke_focus();
        settle();
    }
}

TEST_F (ViewsAsUsed, AnErrorOfAnyLengthLeavesTheResultsInReach)
{
    // A lost result's message under a home folder of 1,068 characters, with three results
    // under the input card.
    QString home = "/home";
    while (home.size() < 1068)
        home += "/" + QString ("a-folder-name-of-some-length-").repeated (8);
    home.truncate (1068);
    const QString message = "Failed to load audio: the result's file " + home
        + "/.local/share/Vantelo/Library/vantelo_1765890000000_12.wav is missing, and the result is no longer in"
          " memory. Generate it again from its seed";
    showResults (3);
    window->set_error_message (message);
    const auto wheelOver = [this] (QQuickItem* target, int notches) { wheel (sceneRect (target).center(), notches); };

    for (const auto& [width, height] : { std::pair { 1100, 700 }, { 1280, 800 }, { 1920, 1080 } })
    {
        SCOPED_TRACE (std::to_string (width) + " x " + std::to_string (height));
        resize (width, height);
        QQuickItem* plate = item ("ErrorBannerCard");
        QQuickItem* text = item ("ErrorBannerText");
        ASSERT_NE (plate, nullptr);
        ASSERT_NE (text, nullptr);
        EXPECT_TRUE (wholeInSight (plate));
        // Below the banner the first card shows whole, and the wheel over the list brings
        // the last one whole into sight.
        const auto cards = all ("ResultRow");
        ASSERT_EQ (cards.size(), size_t (3));
        EXPECT_TRUE (wholeInSight (cards.front())) << show (sceneRect (cards.front())) << " under " << show (sceneRect (plate));
        wheelOver (item ("ResultsScroller"), -20);
        EXPECT_TRUE (wholeInSight (cards.back())) << show (sceneRect (cards.back()));
        wheelOver (item ("ResultsScroller"), 20);

        // The whole message is there to read: its first line at the top of the plate, and
        // the wheel over the plate brings its last line up into it.
        EXPECT_FALSE (text->property ("truncated").toBool());
        const QRectF lines = sceneRect (text);
        ASSERT_GT (lines.height(), sceneRect (plate).height()) << "the message fits: nothing to scroll";
        EXPECT_GE (lines.top(), sceneRect (plate).top());
        wheelOver (plate, -100);
        const QRectF scrolled = sceneRect (text);
        const QRectF shown = sceneRect (item ("ErrorBannerLines"));
        EXPECT_LE (scrolled.bottom(), shown.bottom() + 0.01) << show (scrolled) << " in " << show (shown);
        EXPECT_TRUE (sceneRect (plate).contains (shown));
        wheelOver (plate, 100);
        EXPECT_DOUBLE_EQ (sceneRect (text).top(), lines.top());
    }
    window->set_error_message ("");
}

TEST_F (ViewsAsUsed, ResultActionButtonsShareTheRowEquallyInEveryState)
{
    auto model = std::make_shared<vantelo::ui::RecordModel<vantelo::ui::ResultData>>();
    vantelo::ui::ResultData r;
    r.title = "Result";
    r.duration_text = "0:30";
    r.style_id = "nuage";
    r.style_name = "Nuage";
    r.peaks = std::make_shared<const QList<float>> (QList<float> (80, 0.5f));
    r.loop_enabled = true;
    model->insertRow (0, r);
    window->set_results (model);
    window->set_result_count (1);
    for (const auto& [width, height] : windowSizes)
    {
        resize (width, height);
        QQuickItem* save = item ("SaveButton");
        QQuickItem* seed = item ("UseSeedButton");
        ASSERT_NE (save, nullptr);
        ASSERT_NE (seed, nullptr);
        const QRectF row = sceneRect (item ("ResultSaveRow"));
        std::vector<QRectF> seen;
        for (const auto& [saved, exporting] : { std::pair { false, false }, { false, true }, { true, false } })
        {
            r.saved = saved;
            model->setRow (0, r);
            window->set_exporting_result_index (exporting ? 0 : -1);
            settle();
            const QRectF a = sceneRect (save), b = sceneRect (seed);
            EXPECT_DOUBLE_EQ (a.width(), b.width()) << width;
            EXPECT_DOUBLE_EQ (b.left() - a.right(), 10.0) << width;
            EXPECT_DOUBLE_EQ (a.left(), row.left());
            EXPECT_DOUBLE_EQ (b.right(), row.right());
            seen.push_back (a);
        }
        EXPECT_EQ (seen[0], seen[1]) << "Save → Saving… moved the row";
        EXPECT_EQ (seen[0], seen[2]) << "Save → Saved moved the row";
    }
}

TEST_F (ViewsAsUsed, SettingsShowTheirScrollBarAndScrollToTheFooter)
{
    for (const auto& [width, height] : windowSizes)
    {
        resize (width, height);
        window->set_show_settings (true);
        settingsRevealed (1.0);
        QQuickItem* scroll = item ("SettingsScroll");
        QQuickItem* footer = item ("SettingsFooter");
        QQuickItem* bar = item ("SettingsScrollBar");
        ASSERT_NE (scroll, nullptr);
        ASSERT_NE (footer, nullptr);
        ASSERT_NE (bar, nullptr);
        const QRectF view = sceneRect (scroll);
        // More follows below the card's end, and the bar says so before any scrolling.
        EXPECT_GT (sceneRect (footer).bottom(), view.bottom() + 1) << show (sceneRect (footer)) << show (view);
        EXPECT_TRUE (bar->isVisible());
        EXPECT_GT (bar->property ("opacity").toDouble(), 0.5);
        // The bar lies in the 12 px the column leaves free at its right.
        const QRectF column = sceneRect (item ("SettingsContent"));
        EXPECT_FALSE (overlaps (sceneRect (bar), column)) << show (sceneRect (bar)) << show (column);

        // The wheel moves the content; the bar's end brings the footer into full view, its
        // last line included.
        const double before = sceneRect (footer).top();
        QWheelEvent wheel (view.center(),
                           w->mapToGlobal (view.center()),
                           QPoint(),
                           QPoint (0, -120),
                           Qt::NoButton,
                           Qt::NoModifier,
                           Qt::NoScrollPhase,
                           false);
        QCoreApplication::sendEvent (w, &wheel);
        processEventsUntil ([&] { return sceneRect (footer).top() < before; });
        settle();
        EXPECT_LT (sceneRect (footer).top(), before);
        bar->setProperty ("position", 1.0 - bar->property ("size").toDouble());
        settle();
        EXPECT_LE (sceneRect (footer).bottom(), view.bottom() + 0.5) << show (sceneRect (footer)) << show (view);
        window->set_show_settings (false);
        settle();
    }
}

TEST_F (ViewsAsUsed, ASeedErrorGoesWithTheTextItWasAbout)
{
    window->set_show_seed_modal (true);
    settle();
    window->set_seed_modal_error ("Invalid chain code");
    settle();
    window->set_seed_modal_text ("12x45");
    settle();
    EXPECT_EQ (window->get_seed_modal_error(), "");
    // Typed into the box, as a user does.
    window->set_seed_modal_error ("Invalid chain code");
    QQuickItem* edit = item ("SeedCodeEdit");
    ASSERT_NE (edit, nullptr);
    edit->forceActiveFocus();
    type ("9");
    EXPECT_EQ (window->get_seed_modal_error(), "");
}

TEST_F (ViewsAsUsed, AShownToastKeepsItsClicks)
{
    window->set_selected_mode (1);
    window->set_toast_message ("Seed copied to clipboard");
    window->set_toast_type (0);
    window->set_toast_visible (true);
    settle();
    QQuickItem* toast = item ("Toast");
    ASSERT_NE (toast, nullptr);
    // It slides and fades in: its body is where it rests once both end.
    EXPECT_TRUE (processEventsUntil ([toast] { return toast->y() == 16 && toast->opacity() == 1; }));
    // Its body lies over the mode tabs; a click there stays in the toast.
    const QRectF body = sceneRect (toast);
    const QPoint overTabs (int (body.left() + 8), int (body.center().y()));
    QTest::mouseClick (w, Qt::LeftButton, Qt::NoModifier, overTabs);
    QTest::mouseClick (w, Qt::LeftButton, Qt::NoModifier, body.center().toPoint());
    settle();
    EXPECT_EQ (window->get_selected_mode(), 1);
    // The second press of a double click as well.
    QTest::mouseDClick (w, Qt::LeftButton, Qt::NoModifier, overTabs);
    settle();
    EXPECT_EQ (window->get_selected_mode(), 1);
    EXPECT_TRUE (window->get_toast_visible());
    // Once hidden it takes nothing.
    window->set_toast_visible (false);
    processEventsUntil ([toast] { return ! toast->isEnabled(); });
    EXPECT_FALSE (toast->isEnabled());
}

TEST_F (ViewsAsUsed, TooltipsStayBesideTheirControlsAndNeedAMovedPointer)
{
    resize (1100, 700);
    QQuickItem* master = item ("MasterVolumeButton");
    ASSERT_NE (master, nullptr);
    auto tipOf = [] (QQuickItem* owner, const char* name) -> QObject* {
        return owner->findChild<QObject*> (QString::fromLatin1 (name));
    };
    QObject* tip = tipOf (master, "HeaderButtonToolTip");
    ASSERT_NE (tip, nullptr);

    // Moved onto the button: the tip shows after its delay, below the button.
    moveOnto (master);
    EXPECT_TRUE (tip->property ("wanted").toBool());
    // A click opens the popup: the tip goes, and stays away while the popup is open.
    QTest::mouseClick (w, Qt::LeftButton, Qt::NoModifier, centre (master));
    settle();
    EXPECT_FALSE (tip->property ("wanted").toBool());
    QTest::mouseMove (w, centre (master) + QPoint (4, 2));
    settle();
    EXPECT_FALSE (tip->property ("wanted").toBool()) << "the tip would cover the volume popup";
    QTest::mouseMove (w, QPoint (20, 300));
    settle();
    QTest::mouseClick (w, Qt::LeftButton, Qt::NoModifier, QPoint (20, 300)); // closes the popup
    settle();

    // A pointer resting where a control appears (an overlay closed over it) brings no tip.
    window->set_show_settings (true);
    settingsRevealed (1.0);
    QTest::mouseMove (w, centre (master));
    settle();
    window->set_show_settings (false);
    settingsRevealed (0.0);
    EXPECT_FALSE (tip->property ("wanted").toBool());
    QTest::mouseMove (w, centre (master) + QPoint (2, 1));
    QTest::mouseMove (w, centre (master) + QPoint (3, 2));
    settle();
    EXPECT_TRUE (tip->property ("wanted").toBool());
    processEventsUntilProperty (tip, "visible", true); // after its delay
    EXPECT_TRUE (tip->property ("visible").toBool());
    const double tipY = tip->property ("y").toDouble();
    EXPECT_GE (tipY, master->height()) << "below its button, never over it";
}

namespace
{
/** The name tip made under `owner`, when there is one. */
QObject* nameTipIn (QQuickItem* owner)
{
    return owner->findChild<QObject*> ("NameTip");
}

/** An item that `owner` names in a property. */
QQuickItem* itemIn (QObject* owner, const char* property)
{
    return qobject_cast<QQuickItem*> (owner->property (property).value<QObject*>());
}

/** A shown popup's box in the scene: where it was placed, kept inside the window. */
QRectF popupBox (QObject* popup)
{
    QQuickItem* content = itemIn (popup, "contentItem");
    return content != nullptr && content->parentItem() != nullptr ? sceneRect (content->parentItem()) : QRectF();
}
} // namespace

// A name too long for its place: a result's title gives up the input's part and keeps the
// style and number that tell it from its neighbour in sight; the whole of every elided name
// (result title, saved card, chain banner, the input's name) shows in a tip inside the
// window, for a pointer resting on it and for the keyboard focus on its item. A name that
// fits brings no tip.
TEST_F (ViewsAsUsed, ALongNameKeepsItsTailInSightAndShowsWholeInATip)
{
    QString stem;
    while (stem.toUtf8().size() < 183)
        stem += "Long";
    stem.truncate (183);
    const QString tails[] = { "_lumineux_123456789_5bcd15", "_lumineux_987654321_b16b1" };
    auto results = std::make_shared<vantelo::ui::RecordModel<vantelo::ui::ResultData>>();
    for (int i = 0; i < 2; ++i)
    {
        auto row = resultRow (stem + tails[i]);
        row.title_tail = tails[i];
        results->insertRow (i, row);
    }
    results->insertRow (1, resultRow ("Rain_nuage_1_000001"));
    window->set_results (results);
    window->set_result_count (3);
    const QString presetName = QStringLiteral ("An evening by the river with the window open ") + stem;
    applySavedChainPreset (presetName);
    window->set_has_input_file (true);
    window->set_input_file_name (stem + ".wav");
    settle();

    for (const auto& [width, height] : windowSizes)
    {
        const std::string where = std::to_string (width) + " x " + std::to_string (height);
        resize (width, height);
        const QRectF inside (0, 0, width, height);
        const auto cards = all ("ResultHeader");
        ASSERT_EQ (cards.size(), size_t (3)) << where;
        for (const auto& [card, tailText] : { std::pair { cards[0], tails[0] }, { cards[2], tails[1] } })
        {
            QQuickItem* tail = findItem (card, "ResultTitleTail");
            ASSERT_NE (tail, nullptr) << where;
            EXPECT_EQ (tail->property ("text").toString(), tailText) << where;
            EXPECT_FALSE (tail->property ("truncated").toBool()) << where;
            EXPECT_TRUE (sceneRect (card).contains (sceneRect (tail))) << where;
            EXPECT_TRUE (findItem (card, "ResultTitle")->property ("truncated").toBool()) << where;
        }

        struct Spot
        {
            const char* name;
            QQuickItem* rest_on; // where the pointer rests
            QQuickItem* tip_owner; // under which the tip is made
            QQuickItem* focus; // the item whose keyboard focus brings the tip, if it takes focus
            QString whole; // the tip's text, empty for none
        };
        QQuickItem* face = item ("SavedPresetFace");
        QQuickItem* banner = item ("ChainBanner");
        ASSERT_NE (face, nullptr) << where;
        ASSERT_NE (banner, nullptr) << where;
        const Spot spots[] = {
            { "a result title", findItem (cards[0], "ResultTitleArea"), cards[0], itemIn (cards[0], "card"), stem + tails[0] },
            { "a result title that fits", findItem (cards[1], "ResultTitleArea"), cards[1], nullptr, QString() },
            { "a saved card", findItem (face, "CardBody"), face, itemIn (face, "tile"), presetName },
            { "the chain banner", findItem (banner, "BannerNameArea"), banner, banner, presetName },
            { "the input's name", item ("InputFileNameArea"), item ("InputCard"), nullptr, stem + ".wav" },
        };
        for (const auto& spot : spots)
        {
            SCOPED_TRACE (where + ", " + spot.name);
            ASSERT_NE (spot.rest_on, nullptr);
            ASSERT_TRUE (inside.contains (centre (spot.rest_on))) << show (sceneRect (spot.rest_on));
            moveOnto (spot.rest_on);
            QObject* tip = nameTipIn (spot.tip_owner);
            const auto tipShown = [&] {
                QObject* t = nameTipIn (spot.tip_owner);
                return t != nullptr && t->property ("visible").toBool();
            };
            if (spot.whole.isEmpty())
            {
                processEventsFor (700);
                EXPECT_FALSE (tipShown());
                continue;
            }
            ASSERT_NE (tip, nullptr);
            EXPECT_TRUE (processEventsUntilProperty (tip, "visible", true));
            EXPECT_EQ (tip->property ("text").toString(), spot.whole);
            const QRectF box = popupBox (tip);
            EXPECT_TRUE (inside.contains (box)) << show (box);
            // Not over the place it names, where it would take the click meant for it.
            EXPECT_FALSE (box.contains (centre (spot.rest_on))) << show (box);
            EXPECT_LE (box.width(), 480.5) << "wrapped, not one long line";
            leaveWindow();
            processEventsUntil ([&] { return ! tipShown(); });
            EXPECT_FALSE (tipShown());

            if (spot.focus == nullptr)
                continue;
            spot.focus->forceActiveFocus();
            settle();
            tip = nameTipIn (spot.tip_owner);
            ASSERT_NE (tip, nullptr) << "the keyboard focus brings no tip";
            EXPECT_TRUE (processEventsUntilProperty (tip, "visible", true));
            EXPECT_EQ (tip->property ("text").toString(), spot.whole);
            spot.focus->setFocus (false);
            settle();
        }
    }
}

TEST_F (ViewsAsUsed, TheResultVolumeTipCoversNeitherTheRemoveButtonNorTheVolumeRow)
{
    auto model = std::make_shared<vantelo::ui::RecordModel<vantelo::ui::ResultData>>();
    vantelo::ui::ResultData r;
    r.title = "Result";
    r.duration_text = "0:30";
    r.style_id = "nuage";
    r.peaks = std::make_shared<const QList<float>> (QList<float> (80, 0.5f));
    model->insertRow (0, r);
    window->set_results (model);
    window->set_result_count (1);
    for (const auto& [width, height] : windowSizes)
    {
        resize (width, height);
        QQuickItem* volume = item ("VolumeButton");
        QQuickItem* remove = item ("RemoveButton");
        QQuickItem* player = item ("ResultPlayer");
        ASSERT_NE (volume, nullptr);
        ASSERT_NE (remove, nullptr);
        ASSERT_NE (player, nullptr);
        QObject* tip = nullptr;
        for (auto* o : volume->findChildren<QObject*>())
            if (o->property ("text").toString() == "Volume" && o->property ("area").isValid())
                tip = o;
        ASSERT_NE (tip, nullptr);
        // The tip's box in the scene, from its place under the speaker and its size.
        const QPointF at = volume->mapToScene (QPointF (tip->property ("x").toDouble(), tip->property ("y").toDouble()));
        const QRectF box (at,
                          QSizeF (std::max (40.0, tip->property ("implicitWidth").toDouble()),
                                  std::max (20.0, tip->property ("implicitHeight").toDouble())));
        EXPECT_FALSE (overlaps (box, sceneRect (remove))) << show (box);
        EXPECT_LE (box.bottom(), sceneRect (player).bottom() + 0.5) << show (box) << show (sceneRect (player));
        EXPECT_FALSE (overlaps (box, sceneRect (volume->childItems().first()))) << "over the speaker itself";
    }
}

TEST_F (ViewsAsUsed, PresetGridsShowWholeRowsAndScrollByRows)
{
    window->set_has_input_file (true);
    auto presets = std::make_shared<vantelo::ui::RecordModel<vantelo::ui::PresetData>>();
    std::vector<vantelo::ui::PresetData> rows;
    for (int i = 0; i < 14; ++i)
        rows.push_back ({ QString::number (i),
                          QStringLiteral ("Preset %1").arg (i),
                          QStringLiteral ("A description long enough to wrap over two or three lines of a card"),
                          QStringLiteral ("nuage"),
                          i == 0 });
    presets->setRows (std::move (rows));
    window->set_presets (presets);
    window->set_preset_grid_mode (0);
    auto chain = std::make_shared<vantelo::ui::RecordModel<vantelo::ui::ChainPreviewItemData>>();
    std::vector<vantelo::ui::ChainPreviewItemData> pills;
    for (const char* name :
         { "Granular Cloud", "Spectral Freeze", "Shimmer Reverb", "Breathing Filter", "Tape Echo", "Stereo Widener", "Soft Limiter" })
    {
        vantelo::ui::ChainPreviewItemData p;
        p.module_id = "reverb";
        p.name = name;
        p.color = QColor ("#4FD1C5");
        pills.push_back (p);
    }
    chain->setRows (std::move (pills));
    window->set_preview_chain (chain);
    window->set_preview_is_random (false);
    settle();
    for (const auto& [width, height] : { std::pair { 1100, 700 }, { 1400, 900 }, { 1920, 1080 } })
        for (const bool generating : { false, true })
        {
            window->set_is_generating (generating);
            resize (width, height);
            EXPECT_TRUE (generateAreaAtRest (w->contentItem(), generating));
            const std::string where = std::to_string (width) + "x" + std::to_string (height) + (generating ? " generating" : "");
            QQuickItem* grid = item ("PresetGrid");
            ASSERT_NE (grid, nullptr) << where;
            QQuickItem* view = findItem (grid, "GridView");
            const QRectF shown = sceneRect (view);
            // Every card the view shows lies in it whole: none is cut at the view's edge.
            int whole = 0;
            std::vector<QQuickItem*> cards;
            collect (grid, "CardBody", cards);
            for (auto* c : cards)
            {
                const QRectF r = sceneRect (c);
                if (! overlaps (r, shown))
                    continue;
                EXPECT_TRUE (shown.contains (r.adjusted (0.5, 0.5, -0.5, -0.5))) << where << show (r) << show (shown);
                ++whole;
            }
            EXPECT_GT (whole, 0) << where;
            // Each description shows whole lines only: it ends inside its card.
            std::vector<QQuickItem*> texts;
            collect (grid, "CardDescription", texts);
            for (auto* t : texts)
            {
                if (t->isVisible())
                {
                    EXPECT_LE (t->property ("contentHeight").toDouble(), t->height() + 0.5) << where;
                }
            }
        }
    window->set_is_generating (false);

    // One wheel notch moves exactly one row, and the view comes to rest on a row.
    resize (1100, 700);
    EXPECT_TRUE (generateAreaAtRest (w->contentItem(), false));
    QQuickItem* grid = item ("PresetGrid");
    QQuickItem* view = findItem (grid, "GridView");
    const double pitch = grid->property ("row_pitch").toDouble();
    ASSERT_GT (grid->property ("row_count").toInt(), grid->property ("visible_rows").toInt());
    const QPointF over = sceneRect (view).center();
    for (int notch = 1; notch <= 2; ++notch)
    {
        QWheelEvent wheel (
            over, w->mapToGlobal (over), QPoint(), QPoint (0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent (w, &wheel);
        processEventsUntil ([&] { return view->property ("contentY").toDouble() == notch * pitch; });
        settle();
        EXPECT_DOUBLE_EQ (view->property ("contentY").toDouble(), notch * pitch);
    }
    QWheelEvent back (
        over, w->mapToGlobal (over), QPoint(), QPoint (0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent (w, &back);
    processEventsUntil ([&] { return view->property ("contentY").toDouble() == pitch; });
    settle();
    EXPECT_DOUBLE_EQ (view->property ("contentY").toDouble(), pitch);
}

TEST_F (ViewsAsUsed, ChainPillsShowWholeNamesAndTheRowScrollsSideways)
{
    window->set_has_input_file (true);
    const std::vector<std::vector<const char*>> chains = {
        // A style's eight modules.
        { "Paulstretch", "Lowpass", "Spectral Morph", "Frequency Shifter", "Ring Mod", "Glitch", "Delay", "Reverb" },
        // A saved chain of thirteen, the even ones bypassed.
        { "Paulstretch",
          "Lowpass",
          "Parametric EQ",
          "Bitcrush",
          "Tape Saturation",
          "Chorus",
          "Stereo Width",
          "Multiband Compressor",
          "Shimmer Reverb",
          "Harmonic Tremolo",
          "Pitch Drift",
          "Spectral Freeze",
          "Reverb" },
        // Three that fit.
        { "Paulstretch", "Reverb", "Delay" },
    };
    for (const auto& names : chains)
    {
        auto chain = std::make_shared<vantelo::ui::RecordModel<vantelo::ui::ChainPreviewItemData>>();
        std::vector<vantelo::ui::ChainPreviewItemData> rows;
        for (const char* name : names)
        {
            vantelo::ui::ChainPreviewItemData p;
            p.module_id = "reverb";
            p.name = name;
            p.color = QColor ("#4FD1C5");
            p.bypassed = names.size() > 8 && rows.size() % 2 == 1;
            rows.push_back (p);
        }
        chain->setRows (std::move (rows));
        window->set_preview_chain (chain);
        window->set_preview_is_random (false);
        for (const auto& [width, height] : { std::pair { 1100, 700 }, { 1400, 900 }, { 1920, 1080 }, { 1100, 1400 } })
        {
            resize (width, height);
            const std::string where = std::to_string (names.size()) + " pills at " + std::to_string (width) + "x"
                + std::to_string (height);
            QQuickItem* bar = item ("ChainPreviewBar");
            QQuickItem* row = item ("PillRow");
            ASSERT_NE (row, nullptr) << where;
            std::vector<QQuickItem*> bodies;
            collect (bar, "PillBody", bodies);
            ASSERT_EQ (bodies.size(), names.size()) << where;
            for (auto* body : bodies)
            {
                QQuickItem* label = nullptr;
                for (auto* child : body->childItems())
                    label = child->inherits ("QQuickText") ? child : label;
                ASSERT_NE (label, nullptr) << where;
                // Whole: one line as wide as the name asks, nothing elided.
                EXPECT_EQ (label->width(), label->implicitWidth()) << where;
                EXPECT_EQ (label->property ("lineCount").toInt(), 1) << where;
                EXPECT_FALSE (label->property ("truncated").toBool()) << where;
            }
            // The wheel over the bar carries a row wider than the bar to its end, the last pill
            // 4 px before the bar's right edge, and back; a row that fits stays 4 px from the left.
            const QRectF shown = sceneRect (bar);
            const bool wide = row->property ("contentWidth").toDouble() > row->width();
            // Eight or more names do not fit at the smallest width; three fit everywhere.
            if (width == 1100 || names.size() == 3)
            {
                EXPECT_EQ (wide, names.size() > 3) << where;
            }
            EXPECT_DOUBLE_EQ (sceneRect (bodies.front()).left(), shown.left() + 4) << where;
            auto turn = [&] (int notches) { wheel (shown.center(), notches); };
            turn (-40);
            if (wide)
                EXPECT_DOUBLE_EQ (sceneRect (bodies.back()).right(), shown.right() - 4) << where;
            else
                EXPECT_DOUBLE_EQ (sceneRect (bodies.front()).left(), shown.left() + 4) << where;
            turn (40);
            EXPECT_DOUBLE_EQ (sceneRect (bodies.front()).left(), shown.left() + 4) << where;
        }
    }
}

TEST_F (ViewsAsUsed, TheSeedDialogKeyboardMovesTheFocusAppliesAndCancels)
{
    QStringList applied;
    window->on_seed_modal_apply ([&] (const QString& code) { applied << code; });
    const auto focusedName = [this] { return w->activeFocusItem() ? w->activeFocusItem()->objectName() : QString(); };
    for (const auto& [width, height] : windowSizes)
    {
        SCOPED_TRACE (std::to_string (width) + " x " + std::to_string (height));
        resize (width, height);
        window->set_seed_modal_text ("");
        openSeedDialog();
        ASSERT_EQ (focusedName(), "SeedCodeEdit");
        type ("12");

        // Tab goes round the dialog and back to the text; no tab character is typed.
        const char* const ring[] = { "SeedClearButton", "SeedPasteButton", "SeedCancelButton", "SeedApplyButton", "SeedCodeEdit" };
        for (const char* name : ring)
        {
            QTest::keyClick (w, Qt::Key_Tab);
            settle();
            EXPECT_EQ (focusedName(), name);
        }
        QTest::keyClick (w, Qt::Key_Backtab, Qt::ShiftModifier);
        settle();
        EXPECT_EQ (focusedName(), "SeedApplyButton");
        QTest::keyClick (w, Qt::Key_Backtab, Qt::ShiftModifier);
        settle();
        EXPECT_EQ (focusedName(), "SeedCancelButton");
        EXPECT_EQ (window->get_seed_modal_text(), "12");

        // Control+Return applies from a button, Return from the text; no line break is typed.
        QTest::keyClick (w, Qt::Key_Return, Qt::ControlModifier);
        settle();
        item ("SeedCodeEdit")->forceActiveFocus();
        type ("3");
        QTest::keyClick (w, Qt::Key_Return);
        QTest::keyClick (w, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick (w, Qt::Key_Return, Qt::ControlModifier);
        settle();
        EXPECT_EQ (applied, (QStringList { "12", "123", "123", "123" }));
        applied.clear();
        EXPECT_TRUE (window->get_show_seed_modal());

        // Space on a focused button presses it: Clear empties the text, Cancel closes.
        item ("SeedClearButton")->forceActiveFocus();
        QTest::keyClick (w, Qt::Key_Space);
        settle();
        EXPECT_EQ (window->get_seed_modal_text(), "");
        item ("SeedCancelButton")->forceActiveFocus();
        QTest::keyClick (w, Qt::Key_Space);
        processEventsUntil ([this] { return ! window->get_show_seed_modal(); });
        EXPECT_FALSE (window->get_show_seed_modal());

        // Escape still cancels, from the text and from a button.
        for (const char* from : { "SeedCodeEdit", "SeedApplyButton" })
        {
            openSeedDialog();
            item (from)->forceActiveFocus();
            QTest::keyClick (w, Qt::Key_Escape);
            processEventsUntil ([this] { return ! window->get_show_seed_modal(); });
            EXPECT_FALSE (window->get_show_seed_modal()) << from;
        }
    }
}

namespace
{
std::vector<quint32> glyphsOf (const QString& text, const QFont& font)
{
    QTextLayout layout (text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    std::vector<quint32> glyphs;
    for (const auto& run : layout.glyphRuns())
        for (const quint32 g : run.glyphIndexes())
            glyphs.push_back (g);
    return glyphs;
}

/** The text shaped as a whole draws the glyphs of its characters shaped one by one. */
bool drawnAsTyped (const QString& text, const QFont& font)
{
    std::vector<quint32> separately;
    for (const QChar c : text)
        for (const quint32 g : glyphsOf (QString (c), font))
            separately.push_back (g);
    return glyphsOf (text, font) == separately;
}
} // namespace

TEST_F (ViewsAsUsed, ChainCodeTextIsDrawnCharacterForCharacter)
{
    ASSERT_EQ (programFonts(), 17);
    openSeedDialog();
    QQuickItem* edit = item ("SeedCodeEdit");
    ASSERT_NE (edit, nullptr);
    const QFont codeFont = edit->property ("font").value<QFont>();
    ASSERT_EQ (QFontInfo (codeFont).family(), "Inter Code");
    // The program's other faces do substitute here, so the check has something to catch.
    QFont tabular (codeFont);
    tabular.setFamily ("Inter Tabular");
    tabular.setStyleStrategy (QFont::PreferDefault);
    EXPECT_FALSE (drawnAsTyped ("9x2", tabular));
    for (const char* text : { "9x2", "1x1", "-->", "a->b", "12:30", "<=>", "0x1F" })
        EXPECT_TRUE (drawnAsTyped (text, codeFont)) << text;
    for (const char* name : { "SeedCodeEdit", "SeedPlaceholder" })
        EXPECT_EQ (item (name)->property ("font").value<QFont>().family(), "Inter Code") << name;
}

namespace
{
/** Every text element under `item` (labels, fields, editors) whose text shows `needle`: a
    label may hold an arrow together with a word joiner, which draws nothing. */
void collectTexts (QQuickItem* item, const QString& needle, std::vector<QQuickItem*>& found)
{
    if ((item->inherits ("QQuickText") || item->inherits ("QQuickTextInput") || item->inherits ("QQuickTextEdit"))
        && item->property ("text").toString().remove (QChar (0x2060)).contains (needle))
        found.push_back (item);
    for (auto* child : item->childItems())
        collectTexts (child, needle, found);
}
} // namespace

/** The same text from every outside source at once: a file name (on the input card, or on
    the loading card while `loading`), a result named after it, a saved preset's name and
    description, the applied chain, a message quoting a path, the update host's version,
    the fields of the dialogs and the catalog search. Returns every text element showing it
    (or, for a text not drawn as typed, the part `seenBy` of it), each checked to be in one
    of the faces without alternates. */
std::vector<QQuickItem*> ViewsAsUsed::showEverywhere (const QString& typed, bool loading, const QString& seenBy)
{
    window->set_input_file_name (typed + ".wav");
    window->set_has_input_file (true);
    window->set_is_loading_input (loading);
    auto results = std::make_shared<vantelo::ui::RecordModel<vantelo::ui::ResultData>>();
    results->insertRow (0, resultRow (typed + "_custom_1_000001"));
    window->set_results (results);
    window->set_result_count (1);
    applySavedChainPreset (typed, "a->b " + typed);
    window->set_error_message ("Could not read /tmp/" + typed + ".wav");
    window->set_toast_message ("Saved to /tmp/" + typed + ".flac");
    window->set_toast_visible (true);
    window->set_update_version (typed);
    window->set_update_available (true);
    window->set_delete_confirm_preset_name (typed);
    window->set_show_delete_confirm (true);
    window->set_seed_modal_text (typed);
    window->set_show_seed_modal (true);
    window->set_catalog_search_text (typed);
    window->set_showing_catalog (true);
    window->set_show_save_preset_modal (true);
    settle();
    QQuickItem* dialog = item ("SavePresetModal");
    EXPECT_NE (dialog, nullptr);
    if (dialog != nullptr)
    {
        dialog->setProperty ("preset_name", typed);
        dialog->setProperty ("preset_description", typed);
    }
    settle();

    std::vector<QQuickItem*> texts;
    collectTexts (w->contentItem(), seenBy.isEmpty() ? typed : seenBy, texts);
    QStringList names;
    for (QQuickItem* t : texts)
    {
        names << t->objectName();
        const QString family = QFontInfo (t->property ("font").value<QFont>()).family();
        EXPECT_TRUE (family == "Inter Plain" || family == "Inter Code")
            << t->objectName().toStdString() << ": " << family.toStdString();
    }
    for (const char* name : { loading ? "LoadingTitle" : "InputFileName",
                              "ResultTitle",
                              "CardTitle",
                              "CardDescription",
                              "BannerName",
                              "ErrorBannerText",
                              "ConfirmMessage",
                              "SeedCodeEdit",
                              "CatalogSearchField" })
        EXPECT_TRUE (names.contains (name)) << name << " not found among " << names.join (", ").toStdString();
    // The toast, the update banner and the two fields of the save dialog have no names of their own.
    EXPECT_GE (texts.size(), size_t (13));
    return texts;
}

namespace
{
std::string describe (QQuickItem* t)
{
    return t->objectName().toStdString() + " in " + t->parentItem()->metaObject()->className() + ": "
        + t->property ("text").toString().toStdString();
}

/** The glyphs a text is drawn with, and where. */
std::vector<std::pair<quint32, QPointF>> shapeOf (const QString& text, const QFont& font)
{
    QTextLayout layout (text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    std::vector<std::pair<quint32, QPointF>> glyphs;
    for (const auto& run : layout.glyphRuns())
    {
        const auto ids = run.glyphIndexes();
        const auto at = run.positions();
        for (qsizetype i = 0; i < ids.size(); ++i)
            glyphs.emplace_back (ids[i], at[i]);
    }
    return glyphs;
}

/** `font`'s family, size and weight with nothing else asked of the shaping. */
QFont plainRequest (const QFont& font)
{
    QFont f (font.family());
    f.setPixelSize (font.pixelSize());
    f.setWeight (font.weight());
    return f;
}
} // namespace

TEST_F (ViewsAsUsed, OutsideTextIsDrawnAsTypedWhereverItShows)
{
    ASSERT_EQ (programFonts(), 17);
    const QString typed = QStringLiteral ("9x2 ->");
    // The program's own faces do substitute this text, so the check has something to catch.
    ASSERT_FALSE (drawnAsTyped (typed, QFont ("Inter")));
    for (const bool loading : { false, true })
        for (QQuickItem* t : showEverywhere (typed, loading))
            // The word joiner that holds an arrow together draws nothing (another face's empty glyph).
            EXPECT_TRUE (drawnAsTyped (t->property ("text").toString().remove (QChar (0x2060)), t->property ("font").value<QFont>()))
                << describe (t);
}

namespace
{
/** Whether, in `text`, every character outside its part [from, to) that takes room is drawn
    to the right of the one before it, the part as a whole between its neighbours. */
bool drawnInOrderAround (const QString& text, qsizetype from, qsizetype to, const QFont& font)
{
    QTextLayout layout (text, font);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    qreal last = -1.0, partEnd = -1.0;
    for (qsizetype i = 0; i < text.size(); ++i)
    {
        if (! text[i].isPrint() || text[i].isLowSurrogate())
            continue;
        const qreal x = line.cursorToX (int (i));
        if (i >= from && i < to)
        {
            if (x < last)
                return false;
            partEnd = std::max (partEnd, x);
            continue;
        }
        if (x <= std::max (last, partEnd))
            return false;
        last = x;
    }
    return true;
}

/** Whether each character of `text` that takes room (a space too) is drawn to the right of
    the one before it. */
bool drawnInOrder (const QString& text, const QFont& font)
{
    return drawnInOrderAround (text, 0, 0, font);
}
} // namespace

TEST_F (ViewsAsUsed, ANamesControlsAreDrawnInPlaceOnOneLineWhereverItShows)
{
    ASSERT_EQ (programFonts(), 17);
    // Left-to-right text around controls that would reorder it or break its line; each name
    // starts with a mark to find it by, and the texts it shows in (a message, a title's
    // tail, a dialog's sentence) are left-to-right as well.
    const std::pair<const char*, QString> names[] = {
        { "a right-to-left override", QStringLiteral ("Zq report\u202Eexe.3pm") },
        { "a right-to-left isolate left open", QStringLiteral ("Zq side\u2067 12 - 34") },
        { "an embedding and an override closed", QStringLiteral ("Zq x\u202B1 2\u202C\u202D3 4\u202C") },
        { "a line break and a tab", QStringLiteral ("Zq two\nlines\tand more") },
    };
    // The ones that hold one line of text.
    const QStringList oneLine = { "InputFileName", "LoadingTitle", "ResultTitle", "CardTitle", "BannerName" };
    for (const auto& [what, name] : names)
    {
        SCOPED_TRACE (what);
        // Drawn as stored, the name would be out of order or on two lines.
        const QFont plain ("Inter Plain");
        ASSERT_TRUE (! drawnInOrder (name, plain) || name.contains ('\n'));
        for (const bool loading : { false, true })
            for (QQuickItem* t : showEverywhere (name, loading, "Zq "))
            {
                // A field holds what was typed, to be edited as it is.
                if (t->inherits ("QQuickTextInput") || t->inherits ("QQuickTextEdit"))
                    continue;
                const QString shown = t->property ("text").toString();
                EXPECT_TRUE (drawnInOrder (shown, t->property ("font").value<QFont>())) << describe (t);
                for (const QChar c : shown)
                    EXPECT_FALSE (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
                        << describe (t) << ": U+" << QString::number (c.unicode(), 16).toStdString();
                if (oneLine.contains (t->objectName()))
                {
                    EXPECT_EQ (t->property ("lineCount").toInt(), 1) << describe (t);
                }
            }
    }
}

TEST_F (ViewsAsUsed, ANamesDirectionalMarkIsDrawnAsAMarkAndOrdersOnlyThatName)
{
    ASSERT_EQ (programFonts(), 17);
    for (const QString& name : { QStringLiteral ("Zq take\u200F 1-2 mix"), QStringLiteral ("Zq \u05E9\u05DC\u200E 12") })
        for (const bool loading : { false, true })
            for (QQuickItem* t : showEverywhere (name, loading, "Zq "))
            {
                if (t->inherits ("QQuickTextInput") || t->inherits ("QQuickTextEdit"))
                    continue;
                const QString shown = t->property ("text").toString();
                const qsizetype at = shown.indexOf (QStringLiteral ("Zq "));
                ASSERT_GE (at, 0) << describe (t);
                // These messages hold the name bare, not quoted as the program quotes one:
                // there the mark would order the program's words, so it is not drawn.
                const bool bare = t->objectName() == "ErrorBannerText" || t->objectName() == "ToastText";
                if (! bare)
                {
                    EXPECT_EQ (shown.mid (at, name.size()), name) << describe (t);
                }
                // The description is all the user's: nothing in it is outside the name.
                if (t->objectName() != "CardDescription")
                {
                    EXPECT_TRUE (drawnInOrderAround (shown, at, at + name.size(), t->property ("font").value<QFont>()))
                        << describe (t);
                }
            }
}

namespace
{
/** From the left edge of the leftmost glyph drawn for the laid-out text's [at, at + length)
    to the right edge of the rightmost; left above right where nothing is drawn. */
std::pair<qreal, qreal> drawnExtent (const QTextLayout& layout, qsizetype at, qsizetype length)
{
    qreal left = 1e9, right = -1e9;
    for (const QGlyphRun& run : layout.glyphRuns (int (at), int (length)))
    {
        const auto advances = run.rawFont().advancesForGlyphIndexes (run.glyphIndexes());
        for (qsizetype g = 0; g < advances.size(); ++g)
        {
            left = std::min (left, run.positions()[g].x());
            right = std::max (right, run.positions()[g].x() + advances[g].x());
        }
    }
    return { left, right };
}

/** Whether, in `text` laid out on one line, the part [from, to) is drawn whole between what
    comes before it and what comes after: nothing before it to its right, nothing after it to
    its left, whatever order its own letters take inside it. */
bool drawnBetweenItsNeighbours (const QString& text, qsizetype from, qsizetype to, const QFont& font)
{
    QTextLayout layout (text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const auto extent = [&layout] (qsizetype at, qsizetype length) { return drawnExtent (layout, at, length); };
    const auto [partLeft, partRight] = extent (from, to - from);
    constexpr qreal rounding = 0.5;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i].isPrint() && ! text[i].isLowSurrogate() && (i < from || i >= to))
        {
            const auto [left, right] = extent (i, 1);
            if (left > right)
                continue; // nothing drawn
            if ((i < from && right > partLeft + rounding) || (i >= to && left < partRight - rounding))
                return false;
        }
    return true;
}
} // namespace

TEST_F (ViewsAsUsed, ANameOfEitherDirectionIsPlacedAlikeAndWhatFollowsItStaysAfterIt)
{
    ASSERT_EQ (programFonts(), 17);
    // How each element that shows a name places its text: the same for every name.
    const auto placements = [this] (const QString& name, bool loading) {
        std::vector<std::pair<std::string, int>> placed;
        for (QQuickItem* t : showEverywhere (name, loading))
            placed.emplace_back (t->objectName().toStdString(), t->property ("effectiveHorizontalAlignment").toInt());
        return placed;
    };
    for (const bool loading : { false, true })
    {
        const auto leftToRight = placements (QStringLiteral ("Rain take 2"), loading);
        for (const QString& name : { QStringLiteral ("أغنية المطر 2"),
                                     QStringLiteral ("שיר הגשם 2"),
                                     QStringLiteral ("2 أغنية"),
                                     QStringLiteral ("Rain أغنية 2"),
                                     QStringLiteral ("صوت") })
        {
            SCOPED_TRACE (name.toStdString() + (loading ? ", loading" : ""));
            EXPECT_EQ (placements (name, loading), leftToRight);
            for (QQuickItem* t : showEverywhere (name, loading))
            {
                // A field holds what was typed, to be edited in its own order.
                if (t->inherits ("QQuickTextInput") || t->inherits ("QQuickTextEdit"))
                    continue;
                const QString shown = t->property ("text").toString();
                const qsizetype at = shown.indexOf (name);
                ASSERT_GE (at, 0) << describe (t);
                // What the window adds to the name (".wav", a result's style and number, a
                // message's words) stays on its side of it: after it is to its right.
                EXPECT_TRUE (drawnBetweenItsNeighbours (shown, at, at + name.size(), t->property ("font").value<QFont>()))
                    << describe (t);
            }
        }
    }
}

namespace
{
/** The characters of text[from, to) that are drawn, from left to right as they are drawn. */
QString drawnLeftToRight (const QString& text, qsizetype from, qsizetype to, const QFont& font)
{
    QTextLayout layout (text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    std::vector<std::pair<qreal, qsizetype>> drawn;
    for (qsizetype i = from; i < to; ++i)
        if (! text[i].isLowSurrogate() && text[i].category() != QChar::Other_Format)
        {
            const qreal left = drawnExtent (layout, i, text[i].isHighSurrogate() ? 2 : 1).first;
            if (left < 1e9)
                drawn.emplace_back (left, i);
        }
    std::stable_sort (drawn.begin(), drawn.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
    QString order;
    for (const auto& [left, i] : drawn)
        order += text.mid (i, text[i].isHighSurrogate() ? 2 : 1);
    return order;
}

/** The characters of `part` as `t` draws them, from left to right, where its text holds it. */
std::string drawnLeftToRightIn (QQuickItem* t, const QString& part)
{
    const QString shown = t->property ("text").toString();
    const qsizetype at = shown.indexOf (part);
    if (at < 0)
        return "(not shown)";
    return drawnLeftToRight (shown, at, at + part.size(), t->property ("font").value<QFont>()).toStdString();
}
} // namespace

TEST_F (ViewsAsUsed, ANameReadsInTheOrderOfItsCardInEveryMessageAndDialog)
{
    ASSERT_EQ (programFonts(), 17);
    const QString tail = QStringLiteral ("_choral_1524434630_dd06c6");
    for (const QString& name : { QStringLiteral ("غزل اردو میں 12"),
                                 QStringLiteral ("12 غزل اردو"),
                                 QStringLiteral ("שיר 2 ✔ ⏸"),
                                 QStringLiteral ("۱۲ آهنگ باران"),
                                 QStringLiteral ("Rain أغنية 2"),
                                 QStringLiteral ("Rain take 2") })
    {
        SCOPED_TRACE (name.toStdString());
        const QString title = name + tail;
        window->set_input_file_name (name + ".wav");
        window->set_has_input_file (true);
        auto results = std::make_shared<vantelo::ui::RecordModel<vantelo::ui::ResultData>>();
        auto row = resultRow (title);
        row.title_tail = tail;
        results->insertRow (0, row);
        window->set_results (results);
        window->set_result_count (1);
        applySavedChainPreset (name);
        // As the controller hands its messages over: each quoted path's folders as units.
        const auto quoted = [] (const QString& path) { return vantelo::quotedName (path.toStdString()); };
        window->set_error_message (vantelo::ui::shownMessage (QString::fromStdString (
            "Couldn't save " + quoted ("/tmp/imm/" + title + ".wav") + ": the folder is marked immutable.")));
        window->set_toast_message (
            vantelo::ui::shownMessage (QString::fromStdString ("Saved to " + quoted ("/tmp/صوت/" + title + ".wav") + ".")));
        window->set_toast_visible (true);
        window->set_delete_confirm_preset_name (name);
        window->set_show_delete_confirm (true);
        settle();

        // On the cards: the file's name on the input card, the result's title in its two
        // parts one after the other, the saved preset's name.
        const std::string file = drawnLeftToRightIn (item ("InputFileName"), name + ".wav");
        const std::string result = drawnLeftToRightIn (item ("ResultTitle"), name)
            + drawnLeftToRightIn (item ("ResultTitleTail"), tail);
        const std::string preset = drawnLeftToRightIn (item ("CardTitle"), name);
        EXPECT_EQ (file, preset + ".wav") << "the file's name and the preset's differ on their cards";
        EXPECT_EQ (drawnLeftToRightIn (item ("BannerName"), name), preset);

        // In a message's path and in a dialog's sentence, the same order: the result's file
        // name, ".wav" after it.
        EXPECT_EQ (drawnLeftToRightIn (item ("ErrorBannerText"), title + ".wav"), result + ".wav");
        EXPECT_EQ (drawnLeftToRightIn (item ("ToastText"), title + ".wav"), result + ".wav");
        EXPECT_EQ (drawnLeftToRightIn (item ("ConfirmMessage"), name), preset);
        window->set_show_delete_confirm (false);
        window->set_toast_visible (false);
    }
}

TEST_F (ViewsAsUsed, ALongNameIsCutInItsMiddleWithTheMarkWhereTheCutIsInEitherDirection)
{
    ASSERT_EQ (programFonts(), 17);
    const QChar ellipsis (0x2026);
    const QString tail = QStringLiteral ("_choral_1524434630_dd06c6");
    // Each begins with a word of its own and ends in a take number.
    const std::pair<QString, QString> names[] = {
        { QStringLiteral ("تسجيل طويل جدا من الحديقة في المساء مع أصوات الطيور والمطر والرياح الخفيفة عند الغروب قرب "
                          "النهر الكبير 2024"),
          QStringLiteral ("تسجيل") },
        { QStringLiteral ("הקלטה ארוכה מאוד מהגינה בערב עם קולות הציפורים והגשם והרוח הקלה בין העצים הגבוהים ליד הנהר "
                          "2024"),
          QStringLiteral ("הקלטה") },
        { QStringLiteral (
              "A very long recording from the garden in the evening with birds, rain and a light wind by the river 2024"),
          QStringLiteral ("A very") },
    };
    for (const auto& [width, height] : { std::pair (1280, 800), std::pair (1400, 900) })
        for (const auto& [name, first] : names)
            for (const bool loading : { false, true })
            {
                SCOPED_TRACE (std::to_string (width) + " x " + std::to_string (height) + ", " + name.toStdString()
                              + (loading ? ", loading" : ""));
                resize (width, height);
                window->set_input_file_name (name + ".wav");
                window->set_has_input_file (true);
                window->set_is_loading_input (loading);
                auto results = std::make_shared<vantelo::ui::RecordModel<vantelo::ui::ResultData>>();
                auto row = resultRow (name + tail);
                row.title_tail = tail;
                results->insertRow (0, row);
                window->set_results (results);
                window->set_result_count (1);
                applySavedChainPreset (name);
                settle();
                // Each place that shows the name on one line, and the end that must stay in view.
                const std::pair<const char*, QString> places[] = {
                    { loading ? "LoadingTitle" : "InputFileName", QStringLiteral ("2024.wav") },
                    { "ResultTitle", QStringLiteral ("2024") },
                    { "CardTitle", QStringLiteral ("2024") },
                    { "BannerName", QStringLiteral ("2024") },
                };
                for (const auto& [place, end] : places)
                {
                    QQuickItem* t = item (place);
                    ASSERT_NE (t, nullptr) << place;
                    ASSERT_TRUE (t->property ("truncated").toBool()) << place << " shows the whole name";
                    // What the label draws in its width.
                    const QFont font = t->property ("font").value<QFont>();
                    const QString drawn = QFontMetricsF (font).elidedText (
                        t->property ("text").toString(), Qt::TextElideMode (t->property ("elide").toInt()), t->width());
                    const qsizetype cut = drawn.indexOf (ellipsis);
                    ASSERT_GE (cut, 0) << place << ": " << drawn.toStdString();
                    EXPECT_TRUE (drawn.contains (first)) << place << ": " << drawn.toStdString();
                    EXPECT_TRUE (drawn.endsWith (end)) << place << ": " << drawn.toStdString();
                    // The mark touches the letters on both sides of the cut.
                    QTextLayout layout (drawn, font);
                    layout.beginLayout();
                    layout.createLine();
                    layout.endLayout();
                    const auto [left, right] = drawnExtent (layout, cut, 1);
                    // Qt joins the letters around the mark to it (with joiners, which take no room).
                    for (const int step : { -1, 1 })
                    {
                        qsizetype side = cut + step;
                        while (side > 0 && side + 1 < drawn.size() && drawn[side].category() == QChar::Other_Format)
                            side += step;
                        const auto [l, r] = drawnExtent (layout, side, 1);
                        // Kerning may draw a letter a pixel into the mark.
                        EXPECT_LE (std::max (l - right, left - r), 1.5)
                            << place << ": the ellipsis at " << left << "-" << right << ", its neighbour U+"
                            << QString::number (drawn[side].unicode(), 16).toStdString() << " at " << l << "-" << r << " in "
                            << drawn.toStdString();
                    }
                }
                // The result's style and number stay whole after the cut name.
                EXPECT_FALSE (item ("ResultTitleTail")->property ("truncated").toBool());
            }
}

TEST_F (ViewsAsUsed, OutsideTextInAScriptThatNeedsShapingIsShapedWhereverItShows)
{
    ASSERT_EQ (programFonts(), 17);
    const std::pair<const char*, QString> samples[] = {
        { "Arabic", QStringLiteral ("مرحبا بالعالم صوت") },
        { "Hebrew with points", QStringLiteral ("שָׁלוֹם עוֹלָם") },
        { "Devanagari", QStringLiteral ("क्षत्रिय नमस्ते") },
        { "Thai", QStringLiteral ("น้ำที่นี่") },
        { "Bengali", QStringLiteral ("বাংলা শব্দ") },
        { "Tamil", QStringLiteral ("தமிழ் ஒலி") },
        { "Telugu", QStringLiteral ("తెలుగు ధ్వని") },
        { "Gujarati", QStringLiteral ("ગુજરાતી અવાજ") },
        { "Kannada", QStringLiteral ("ಕನ್ನಡ ಧ್ವನಿ") },
        { "Malayalam", QStringLiteral ("മലയാളം ശബ്ദം") },
        { "Gurmukhi", QStringLiteral ("ਪੰਜਾਬੀ ਆਵਾਜ਼") },
        { "Odia", QStringLiteral ("ଓଡ଼ିଆ ଶବ୍ଦ") },
        { "Sinhala", QStringLiteral ("සිංහල ශබ්දය") },
        { "Myanmar", QStringLiteral ("မြန်မာ အသံ") },
        { "Khmer", QStringLiteral ("ខ្មែរ សំឡេង") },
        { "Ethiopic", QStringLiteral ("አማርኛ ድምፅ") },
        { "Lao", QStringLiteral ("ລາວ ສຽງ") },
        { "Chinese", QStringLiteral ("环境声音 風景") },
        { "Japanese kana", QStringLiteral ("ひらがな カタカナ") },
        { "Korean", QStringLiteral ("소리 풍경") },
        { "Chinese of Extension B, as in Cantonese names", QStringLiteral ("𠀀 𠜎𠜱𠝹") },
        { "emoji sequences", QStringLiteral ("👩‍👩‍👧 👍🏽 🇫🇷 🇯🇵 🎵😀") },
        { "Latin with combining marks", QStringLiteral ("Cafe\u0301 n\u0303") },
    };
    for (const auto& [script, text] : samples)
    {
        SCOPED_TRACE (script);
        // The system has a face for the sample: no empty glyph, nor for the dot and the
        // letters after it, which take the script of the letters before them.
        for (const auto& glyph : shapeOf (text + QStringLiteral (".wav"), QFont ("Inter Plain")))
            ASSERT_NE (glyph.first, 0u) << "no face on this system draws the sample";

        for (const bool loading : { false, true })
            for (QQuickItem* t : showEverywhere (text, loading))
            {
                const QString shown = t->property ("text").toString();
                const QFont font = t->property ("font").value<QFont>();
                EXPECT_EQ (shapeOf (shown, font), shapeOf (shown, plainRequest (font))) << describe (t);
                if (text.startsWith (QStringLiteral ("👩")))
                {
                    // Drawn by the colour face alone, but for the spaces between.
                    QTextLayout layout (shown, font);
                    layout.beginLayout();
                    layout.createLine();
                    layout.endLayout();
                    const qsizetype at = shown.indexOf (text);
                    ASSERT_GE (at, 0) << describe (t);
                    for (const QGlyphRun& run : layout.glyphRuns (int (at), int (text.size())))
                    {
                        const QString face = run.rawFont().familyName();
                        EXPECT_TRUE (face == vantelo::ui::colourEmojiFace() || face == QFontInfo (font).family())
                            << describe (t) << ": " << face.toStdString();
                    }
                }
            }
    }
}

TEST_F (ViewsAsUsed, SymbolsTypedAsTextAreDrawnAsTextAndEmojiByDefaultInColourWhereverTheyShow)
{
    ASSERT_EQ (programFonts(), 17);
    const QString emoji = vantelo::ui::colourEmojiFace();
    ASSERT_FALSE (emoji.isEmpty()) << "this system has no colour emoji face";
    const EmojiData data = readEmojiData();
    ASSERT_TRUE (data.read) << "the emoji data of the unicode-data package is missing";
    // Two names: every symbol of text presentation that a text face here has (the program's
    // own or any of the system's) and that no emoji sequence holds, and every emoji by default that
    // the program's faces lack; each after a letter, so that no two join into a flag or take
    // a skin tone.
    const SystemTextFaces textFaces (emoji);
    QString asText;
    QString inColour;
    int pictures = 0;
    for (const char32_t c : data.emoji)
    {
        const bool own = faceHolds ("Inter Plain", c) || faceHolds ("Inter Code", c);
        if (data.byDefault.count (c) == 0 && data.inSequences.count (c) == 0 && (own || textFaces.hold (c)))
            asText += QLatin1Char ('a') + QString::fromUcs4 (&c, 1);
        else if (data.byDefault.count (c) > 0 && ! own)
        {
            inColour += QLatin1Char ('a') + QString::fromUcs4 (&c, 1);
            ++pictures;
        }
    }
    for (const bool loading : { false, true })
    {
        for (QQuickItem* t : showEverywhere (asText, loading))
        {
            const QString shown = t->property ("text").toString();
            const qsizetype at = shown.indexOf (asText);
            ASSERT_GE (at, 0) << describe (t);
            EXPECT_FALSE (facesDrawing (shown, t->property ("font").value<QFont>(), at, asText.size()).contains (emoji))
                << describe (t);
        }
        for (QQuickItem* t : showEverywhere (inColour, loading))
        {
            const QString shown = t->property ("text").toString();
            const qsizetype at = shown.indexOf (inColour);
            ASSERT_GE (at, 0) << describe (t);
            const QFont font = t->property ("font").value<QFont>();
            const QStringList faces = facesDrawing (shown, font, at, inColour.size());
            EXPECT_EQ (faces.count (emoji), pictures) << describe (t);
            EXPECT_EQ (faces.count (QFontInfo (font).family()), pictures) << describe (t); // the letters
        }
    }
}

namespace
{
/** Whether the glyphs `layout` gives text[from, from + length) paint any pixel of a colour
    when drawn black on white, as drawnInColour judges a text. */
bool paintsColour (const QTextLayout& layout, qsizetype from, qsizetype length)
{
    const QRectF bounds = layout.boundingRect().adjusted (-4, -4, 4, 4);
    QImage image (bounds.size().toSize(), QImage::Format_ARGB32);
    image.fill (Qt::white);
    {
        QPainter painter (&image);
        painter.setPen (Qt::black);
        for (const QGlyphRun& run : layout.glyphRuns (int (from), int (length)))
            painter.drawGlyphRun (-bounds.topLeft(), run);
    }
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
        {
            const QColor c = image.pixelColor (x, y);
            if (std::max ({ c.red(), c.green(), c.blue() }) - std::min ({ c.red(), c.green(), c.blue() }) > 24)
                return true;
        }
    return false;
}
} // namespace

// A presentation selector asks for text (U+FE0E) or a picture (U+FE0F) wherever a name shows,
// on ten characters of each kind the emoji data gives a selector; without one, an emoji by
// default is a picture and a character of text presentation text. Judged by the pixels of
// the glyphs each character is laid out with: in a label, its text in its font; in the seed
// dialog's edit, its own document. A one-line field (the catalog search, the save dialog's
// two) lays its text out in one font with no formats of its own, so there a selector
// changes nothing: those fields hold the text as typed and are counted, not judged.
TEST_F (ViewsAsUsed, APresentationSelectorIsHonouredWhereverANameShows)
{
    ASSERT_EQ (programFonts(), 17);
    const QString emoji = vantelo::ui::colourEmojiFace();
    ASSERT_FALSE (emoji.isEmpty()) << "this system has no colour emoji face";
    const EmojiData data = readEmojiData();
    ASSERT_TRUE (data.read) << "the emoji data of the unicode-data package is missing";
    const PresentationCases cases (data, SystemTextFaces (emoji), emoji);
    const std::vector<char32_t> emojiByDefault = PresentationCases::spread (cases.emojiByDefault, 10);
    const std::vector<char32_t> textByDefault = PresentationCases::spread (cases.textByDefault, 10);
    ASSERT_EQ (emojiByDefault.size() + textByDefault.size(), 20u);
    for (const PresentationRow& row : presentationRows (emojiByDefault, textByDefault))
    {
        // Each character between two letters "a", which none of them draws.
        QString name = QStringLiteral ("Zq ");
        for (const char32_t c : row.characters)
            name += QLatin1Char ('a') + QString::fromUcs4 (&c, 1) + row.selector;
        name += QLatin1Char ('a');
        {
            QString o;
            for (char32_t u : vantelo::ui::Typeset::shown (name).toUcs4())
                o += QString::number (u, 16) + " ";
        }
        for (const bool loading : { false, true })
        {
            int judged = 0;
            int typedFields = 0;
            for (QQuickItem* t : showEverywhere (name, loading, QStringLiteral ("Zq ")))
            {
                const QString shown = t->property ("text").toString();
                if (t->inherits ("QQuickTextInput"))
                {
                    ++typedFields;
                    EXPECT_TRUE (shown.contains (name)) << describe (t);
                    continue;
                }
                ++judged;
                // The label's text in its font, or the edit's own laid-out paragraph.
                std::unique_ptr<QTextLayout> own;
                const QTextLayout* layout = nullptr;
                if (t->inherits ("QQuickTextEdit"))
                {
                    EXPECT_EQ (shown, name) << describe (t);
                    layout = t->property ("textDocument").value<QQuickTextDocument*>()->textDocument()->firstBlock().layout();
                }
                else
                {
                    own = std::make_unique<QTextLayout> (shown, t->property ("font").value<QFont>());
                    own->beginLayout();
                    own->createLine();
                    own->endLayout();
                    layout = own.get();
                }
                qsizetype at = shown.indexOf (QStringLiteral ("Zq a")) + 4;
                for (const char32_t c : row.characters)
                {
                    const qsizetype end = shown.indexOf (QLatin1Char ('a'), at);
                    ASSERT_GT (end, at) << describe (t);
                    EXPECT_EQ (paintsColour (*layout, at, end - at), row.coloured)
                        << row.kind << ", " << row.asked << " asked: U+"
                        << QString::number (uint32_t (c), 16).toUpper().toStdString() << " in " << describe (t);
                    at = end + 1;
                }
            }
            // Every label and the seed dialog's edit; the three one-line fields.
            EXPECT_GE (judged, 10);
            EXPECT_EQ (typedFields, 3);
        }
    }
}

TEST_F (ViewsAsUsed, AKeycapIsDrawnAsOneSignWhereverItShows)
{
    ASSERT_EQ (programFonts(), 17);
    // Every keycap there is, typed with and without the emoji selector, each after a letter.
    QStringList keycaps;
    for (const char base : std::string_view ("0123456789#*"))
        for (const QString& selector : { QString(), QStringLiteral ("\uFE0F") })
            keycaps << QLatin1Char (base) + selector + QChar (0x20E3);
    const QString name = QLatin1Char ('a') + keycaps.join (QLatin1Char ('a'));
    for (const bool loading : { false, true })
        for (QQuickItem* t : showEverywhere (name, loading))
        {
            const QString shown = t->property ("text").toString();
            const QFont font = t->property ("font").value<QFont>();
            QTextLayout layout (shown, font);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            qsizetype at = shown.indexOf (name);
            ASSERT_GE (at, 0) << describe (t);
            for (const QString& keycap : keycaps)
            {
                at = shown.indexOf (keycap, at);
                QStringList faces;
                int signs = 0;
                for (const QGlyphRun& run : layout.glyphRuns (int (at), int (keycap.size())))
                {
                    faces << run.rawFont().familyName();
                    for (const quint32 glyph : run.glyphIndexes())
                        signs += run.rawFont().boundingRect (glyph).isEmpty() ? 0 : 1;
                }
                // One face draws the whole sequence, in one glyph that is not the character
                // beside a tile.
                EXPECT_EQ (faces.size(), 1) << describe (t) << ": " << keycap.toStdString() << " by "
                                            << faces.join (", ").toStdString();
                EXPECT_EQ (signs, 1) << describe (t) << ": " << keycap.toStdString();
                at += keycap.size();
            }
        }
}

TEST_F (ViewsAsUsed, TheUndoStripIsHeldWhileThePointerIsOnItOrOnTheHeaderBelow)
{
    // While the test reads what holds, the hold outlasts any wait of a loaded machine: a
    // pointer on the header is still on its way however long the steps take.
    const HoldLimit stretched (600000);
    std::vector<int> reports;
    window->on_delete_undo_hover ([&] (int inside) { reports.push_back (inside); });
    for (const auto& [width, height] : windowSizes)
    {
        SCOPED_TRACE (std::to_string (width) + " x " + std::to_string (height));
        resize (width, height);
        QTest::mouseMove (w, QPoint (width / 2, height - 20));
        window->set_delete_undo_visible (true);
        settle();
        QQuickItem* strip = item ("UndoToast");
        ASSERT_NE (strip, nullptr);
        processEventsUntil ([strip] { return strip->height() == 40; }); // it opens over 250 ms
        ASSERT_EQ (strip->height(), 40);
        reports.clear();

        moveOnto (strip);
        ASSERT_FALSE (reports.empty());
        EXPECT_EQ (reports.back(), 1);
        moveOnto (item ("Header"));
        EXPECT_EQ (reports.back(), 1);
        // Nothing moves while it is held: the header stays where the strip pushed it.
        EXPECT_EQ (sceneRect (item ("Header")).top(), sceneRect (strip).bottom());
        QTest::mouseMove (w, QPoint (width / 2, height - 20));
        settle();
        EXPECT_EQ (reports.back(), 0);

        // Hidden by the controller while held: the hold ends with it, and the strip's space
        // goes, as nothing there takes a click any more.
        moveOnto (strip);
        EXPECT_EQ (reports.back(), 1);
        window->set_delete_undo_visible (false);
        processEventsUntil ([&] { return reports.back() == 0; });
        EXPECT_EQ (reports.back(), 0);
        EXPECT_TRUE (processEventsUntil ([strip] { return strip->height() == 0; }));

        // A pointer resting on the strip keeps it for as long as it rests there, well past
        // a short hold's limit; one parked on the header is no longer on its way after the
        // limit, and the offer runs its time again while the pointer stays. The release is
        // timed from before the move: a loaded machine only makes it later.
        {
            constexpr int holdMs = 300;
            const HoldLimit hold (holdMs);
            window->set_delete_undo_visible (true);
            EXPECT_TRUE (processEventsUntil ([strip] { return strip->height() == 40; })) << "the strip never opened";
            moveOnto (strip);
            EXPECT_EQ (reports.back(), 1);
            processEventsFor (3 * holdMs); // a fixed time on purpose: the strip may not let go within it
            EXPECT_EQ (reports.back(), 1);
            QElapsedTimer sinceOnHeader;
            sinceOnHeader.start();
            moveOnto (item ("Header"));
            EXPECT_TRUE (processEventsUntil ([&] { return reports.back() == 0; })) << "the header held the strip past its limit";
            EXPECT_GE (sinceOnHeader.elapsed(), holdMs - 50) << "released before the limit"; // a timer may fire a little early
        }
        window->set_delete_undo_visible (false);
        QTest::mouseMove (w, QPoint (width / 2, height - 20));
        EXPECT_TRUE (processEventsUntil ([strip] { return strip->height() == 0; })) << "the strip never closed";
    }
}

// What the window does by itself (the undo offer running out, a finished generation, an
// error, the update host's answer) does not move a control from under a resting pointer
// while the hold lasts (stretched here past the test's waits), and lands once it has gone.
TEST_F (ViewsAsUsed, NothingMovesUnderARestingPointer)
{
    HoldLimit stretched (600000);
    const auto results = showResults (4);
    for (const auto& [width, height] : { std::pair { 1100, 700 }, { 1400, 900 }, { 1920, 1080 }, { 1100, 1400 } })
    {
        SCOPED_TRACE (std::to_string (width) + " x " + std::to_string (height));
        resize (width, height);
        settle();
        const auto cards = all ("ResultRow");
        ASSERT_GE (cards.size(), size_t (2));
        // The pointer rests on the second card's close button, as after closing the first.
        QQuickItem* rested = cards[1];
        const auto restedClose = [&] { return sceneRect (findItem (rested, "RemoveButton")); };
        ASSERT_FALSE (restedClose().isEmpty());

        // The undo offer opens (the click's doing), the pointer comes to rest on the close
        // button, and the offer runs out: its space stays.
        QQuickItem* strip = item ("UndoToast");
        window->set_delete_undo_visible (true);
        processEventsUntil ([strip] { return strip->height() == 40; });
        const QRectF before = restedClose();
        moveOnto (findItem (rested, "RemoveButton"));
        window->set_delete_undo_visible (false);
        QTest::qWait (400); // longer than the strip's animation
        settle();
        EXPECT_EQ (strip->height(), 40);
        EXPECT_EQ (restedClose(), before);
        EXPECT_FALSE (item ("UndoStripRow")->isEnabled());
        EXPECT_EQ (window->get_delete_undo_visible(), false);

        // The update host answers: the banner waits as well.
        window->set_update_available (true);
        QTest::qWait (400);
        settle();
        EXPECT_EQ (item ("UpdateBanner")->height(), 0);
        EXPECT_EQ (restedClose(), before);

        // A finished generation comes in at the top and an error shows above the list: the
        // card under the pointer stays where it is.
        results->insertRow (0, resultRow ("Newest"));
        window->set_result_count (results->rowCount());
        settle();
        EXPECT_EQ (restedClose(), before);
        window->set_error_message ("Generation failed");
        settle();
        EXPECT_EQ (restedClose(), before);

        // Once the pointer has gone, the strips close and open and the newest card shows.
        leaveWindow();
        processEventsUntil ([&] { return strip->height() == 0 && item ("UpdateBanner")->height() == 40; });
        EXPECT_EQ (strip->height(), 0);
        EXPECT_EQ (item ("UpdateBanner")->height(), 40);
        QQuickItem* scroller = item ("ResultsScroller");
        EXPECT_EQ (scroller->property ("contentY").toDouble(), 0.0);
        EXPECT_TRUE (sceneRect (scroller).contains (sceneRect (all ("ResultRow")[0]).topLeft()));

        // Back as it was for the next size.
        window->set_update_available (false);
        window->set_error_message ("");
        results->removeRow (0);
        window->set_result_count (results->rowCount());
        settle();
    }
}

namespace
{
/** Counts, while it lives, the warnings whose text holds `part`, and passes every message on. */
class WarningsHolding
{
public:
    explicit WarningsHolding (const char* part)
    {
        text() = QString::fromLatin1 (part);
        seen() = 0;
        previous() = qInstallMessageHandler ([] (QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (type == QtWarningMsg && message.contains (text()))
                ++seen();
            previous() (type, context, message);
        });
    }
    ~WarningsHolding() { qInstallMessageHandler (previous()); }
    WarningsHolding (const WarningsHolding&) = delete;
    WarningsHolding& operator= (const WarningsHolding&) = delete;
    int count() const { return seen(); }

private:
    static QString& text()
    {
        static QString t;
        return t;
    }
    static int& seen()
    {
        static int n = 0;
        return n;
    }
    static QtMessageHandler& previous()
    {
        static QtMessageHandler h = nullptr;
        return h;
    }
};

/** Whether the item and every item round it are shown. */
bool onScreen (QQuickItem* item)
{
    return item != nullptr && item->isVisible() && item->opacity() > 0;
}
} // namespace

// A stop that held the focus on a page or view the user no longer sees (the other mode's
// page, or the window under a dialog, the settings panel or the catalog) gives the focus
// up: Return and Space press nothing there, however the page was hidden.
TEST_F (ViewsAsUsed, AKeyActsOnlyOnWhatIsShown)
{
    WarningsHolding refused ("activeFocusOnTab");
    int generated = 0, cancelled = 0;
    window->on_generate_clicked ([&generated] { ++generated; });
    window->on_cancel_clicked ([&cancelled] { ++cancelled; });
    window->on_generate_pro_clicked ([&generated] { ++generated; });
    window->set_has_input_file (true);
    struct Way
    {
        const char* name;
        std::function<void()> hide, show;
    };
    const auto set = [this] (void (MainWindow::*setter) (bool)) {
        return Way { "", [this, setter] { ((*window).*setter) (true); }, [this, setter] { ((*window).*setter) (false); } };
    };
    const auto named = [] (const char* name, Way way) {
        way.name = name;
        return way;
    };
    const Way ways[] = {
        { "Ctrl+2", [this] { QTest::keyClick (w, Qt::Key_2, Qt::ControlModifier); }, [this] { window->set_selected_mode (0); } },
        { "a click on Custom",
          [this] {
              QQuickItem* tabs = item ("ModeTabs");
              const QRectF r = sceneRect (tabs);
              QTest::mouseClick (w, Qt::LeftButton, Qt::NoModifier, QPointF (r.right() - 40, r.center().y()).toPoint());
          },
          [this] { window->set_selected_mode (0); } },
        { "the menu's mode", [this] { window->set_selected_mode (1); }, [this] { window->set_selected_mode (0); } },
        named ("the settings panel", set (&MainWindow::set_show_settings)),
        named ("the catalog", set (&MainWindow::set_showing_catalog)),
        named ("the seed dialog", set (&MainWindow::set_show_seed_modal)),
        named ("the save dialog", set (&MainWindow::set_show_save_preset_modal)),
        named ("the delete dialog", set (&MainWindow::set_show_delete_confirm)),
    };
    for (const bool running : { false, true })
    {
        window->set_is_generating (running);
        settle();
        for (const Way& way : ways)
        {
            SCOPED_TRACE (std::string (way.name) + (running ? ", while a run goes" : ""));
            QQuickItem* host = item ("DreamscapeHost");
            ASSERT_TRUE (processEventsUntilProperty (host, "reveal", 1.0));
            QQuickItem* generate = item ("GenerateTabStop");
            ASSERT_NE (generate, nullptr);
            window->invoke_focus();
            settle();
            for (int press = 0; press < 24 && w->activeFocusItem() != generate; ++press)
                QTest::keyClick (w, Qt::Key_Tab);
            ASSERT_EQ (w->activeFocusItem(), generate);

            way.hide();
            settle();
            EXPECT_NE (w->activeFocusItem(), generate);
            EXPECT_FALSE (generate->hasActiveFocus());
            for (const Qt::Key key : { Qt::Key_Return, Qt::Key_Space, Qt::Key_Enter })
                QTest::keyClick (w, key);
            settle();
            EXPECT_EQ (generated, 0);
            EXPECT_EQ (cancelled, 0);
            // Whatever holds the keyboard now is on screen, and Tab goes only to what is.
            for (int press = 0; press < 12; ++press)
            {
                QQuickItem* focused = w->activeFocusItem();
                EXPECT_TRUE (focused == nullptr || onScreen (focused) || focused->objectName() == "KeyScope")
                    << press << ": " << (focused != nullptr ? focused->objectName().toStdString() : "");
                EXPECT_NE (focused, generate) << press;
                QTest::keyClick (w, Qt::Key_Tab);
            }
            way.show();
            settle();
            // Shown again, every stop Tab reaches shows its ring: the window's own focus
            // holder, a stop only while something covers the window, is none any more.
            for (int press = 0; press < 12; ++press)
            {
                QTest::keyClick (w, Qt::Key_Tab);
                settle();
                QQuickItem* focused = w->activeFocusItem();
                ASSERT_NE (focused, nullptr) << press;
                QQuickItem* ring = findItem (focused, "FocusRing");
                EXPECT_TRUE (ring != nullptr && ring->isVisible()) << press << ": " << focused->objectName().toStdString();
            }
        }
    }
    window->set_is_generating (false);
    EXPECT_EQ (refused.count(), 0);
}

// A key press on a result's Save or Play that the user scrolled out of sight, above or
// below, brings back the whole card with it, as the focus coming to it does, and presses
// nothing; the next press acts on that card, whose title is then in sight.
TEST_F (ViewsAsUsed, APressOnAStopScrolledAwayBringsItsWholeCardBack)
{
    showResults (13);
    std::vector<std::string> acted;
    window->on_export_clicked ([&acted] (int row) { acted.push_back ("save " + std::to_string (row)); });
    window->on_play_clicked ([&acted] (int row) { acted.push_back ("play " + std::to_string (row)); });
    struct Case
    {
        const char* stop;
        const char* action;
        int row;
        int notches; // the wheel turned after the focus came, away from the stop
    };
    const Case cases[] = {
        { "SaveButton", "save", 3, 15 },
        { "PlayCircle", "play", 3, 15 }, // out above
        { "SaveButton", "save", 9, -15 },
        { "PlayCircle", "play", 9, -15 }, // out below
    };
    for (const auto& [width, height] : { std::pair { 1100, 700 }, { 1920, 1080 } })
    {
        resize (width, height);
        for (const Case& c : cases)
        {
            SCOPED_TRACE (std::to_string (width) + " x " + std::to_string (height) + ", " + c.action + " of result "
                          + std::to_string (c.row) + (c.notches > 0 ? ", out above" : ", out below"));
            const auto cards = all ("ResultRow");
            ASSERT_EQ (cards.size(), size_t (13));
            QQuickItem* list = item ("ResultsScroller");
            list->setProperty ("contentY", 0.0);
            settle();
            QQuickItem* card = nullptr;
            for (QQuickItem* each : cards)
                if (each->property ("index").toInt() == c.row)
                    card = each;
            ASSERT_NE (card, nullptr);
            QQuickItem* stop = findItem (findItem (card, c.stop), "TabStop");
            ASSERT_NE (stop, nullptr);
            window->invoke_focus();
            settle();
            for (int press = 0; press < 80 && w->activeFocusItem() != stop; ++press)
                QTest::keyClick (w, Qt::Key_Tab);
            ASSERT_EQ (w->activeFocusItem(), stop);
            settle();
            ASSERT_TRUE (wholeInSight (card));

            wheel (sceneRect (list).center(), -c.notches);
            ASSERT_FALSE (wholeInSight (stop)) << "the wheel left the stop in sight";
            acted.clear();
            QTest::keyClick (w, Qt::Key_Return);
            settle();
            EXPECT_TRUE (acted.empty());
            EXPECT_TRUE (wholeInSight (card)) << show (sceneRect (card)) << " in " << show (sceneRect (list));
            QTest::keyClick (w, Qt::Key_Return);
            settle();
            EXPECT_EQ (acted, std::vector<std::string> { std::string (c.action) + " " + std::to_string (c.row) });
            if (std::string (c.action) == "play")
                window->set_playing_index (-1);
        }
    }
}
