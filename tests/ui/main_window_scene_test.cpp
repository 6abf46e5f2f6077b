// The window's scene: which conditional children exist for which properties, the change
// trackers that report mode and backdrop-size changes from the event loop, the shell's own
// handlers, and the window's size constraints.

#include "main_window.h"
#include "scene_waits.h"
#include "support/event_loop_wait.h"
#include "ui_test_app.h"

#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <set>

using vantelo::ui::MainWindow;

namespace
{
// Walks the visual tree depth first, parents before children. Unnamed items are skipped but their
// children are still visited, and hidden items are included. If a name occurs more than once,
// byName keeps the item visited last.
void collectNamed (QQuickItem* item, std::set<std::string>& names, std::map<std::string, QQuickItem*>& byName)
{
    if (! item->objectName().isEmpty())
    {
        names.insert (item->objectName().toStdString());
        byName[item->objectName().toStdString()] = item;
    }
    for (auto* child : item->childItems())
        collectNamed (child, names, byName);
}

// Builds a new window for each test and records its reports. Most tests set properties, call
// children() to let the scene catch up, then look items up in byName, which is only as recent as
// the last children() or childrenNow() call.
class Scene : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes first because Qt needs its application object before a window can be created.
        uiTestApp();
        window = MainWindow::create();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use
        // window->window() without checking it.
        ASSERT_NE (window->window(), nullptr);
        // Installed after creation, so the tests see only what is reported from here on.
        window->on_mode_changed ([this] (int m) { modes.push_back (m); });
        window->on_backdrop_size_changed ([this] { ++backdropCalls; });
    }

    std::set<std::string> children()
    {
        // Running the loop also delivers pending mode and backdrop reports, so modes and
        // backdropCalls are up to date once this returns.
        settle();
        return childrenNow();
    }
    /** The items there are now, without running the loop. */
    std::set<std::string> childrenNow()
    {
        std::set<std::string> names;
        // Emptied before each walk so that no pointer to an item that has since left the scene
        // remains.
        byName.clear();
        collectNamed (window->window()->contentItem(), names, byName);
        return names;
    }
    /** Posted calls delivered and every layout solved, within a bound. */
    bool has (const char* name) { return children().count (name) == 1; }
    /** Present and shown: a page once visited stays, hidden, while the other mode is on. */
    bool shown (const char* name)
    {
        // Refreshes byName first. isVisible() is false as well when a parent is hidden, so this is
        // stricter than has(), which accepts hidden items.
        children();
        const auto it = byName.find (name);
        return it != byName.end() && it->second->isVisible();
    }

    std::shared_ptr<MainWindow> window;
    // Every mode reported so far, in order of arrival.
    std::vector<int> modes;
    int backdropCalls = 0;
    // Pointers to items owned by the scene. Indexing a missing name inserts a null pointer, which
    // is why several tests assert on the result before using it.
    std::map<std::string, QQuickItem*> byName;
};
} // namespace

TEST_F (Scene, FreshWindowShowsDropZoneEmptyResultsDreamscapeAndOrbs)
{
    // This also fills byName for the height check and runs the loop, so a report caused merely by
    // creating the window would show up in the checks on modes and backdropCalls.
    const auto names = children();
    for (const char* present :
         { "DropZone", "EmptyResults", "DreamscapeHost", "FloatingOrbs", "Splash", "Header", "ModeTabs", "KeyScope" })
        EXPECT_TRUE (names.count (present)) << present;
    for (const char* absent : { "LoadingCard",
                                "InputCard",
                                "ErrorBanner",
                                "ResultsList",
                                "CustomHost",
                                "GeneratingGlow",
                                "ModuleCatalog",
                                "SavePresetModal",
                                "ConfirmDeleteModal",
                                "SeedModal",
                                "SettingsPanel",
                                "MasterVolumePopup" })
        EXPECT_FALSE (names.count (absent)) << absent;
    EXPECT_EQ (byName["DropZone"]->height(), 200);
    EXPECT_TRUE (modes.empty());
    EXPECT_EQ (backdropCalls, 0);
    EXPECT_EQ (window->window()->minimumWidth(), 1100);
    EXPECT_EQ (window->window()->minimumHeight(), 700);
    EXPECT_EQ (window->window()->title(), "Vantelo");
}

TEST_F (Scene, InputAreaShowsExactlyOneState)
{
    // Loading takes precedence: with it on, the loading card shows whether or not there is a file.
    // The last row returns to the starting state, which checks that the cards also go away again.
    struct Case
    {
        bool hasInput, loading;
        const char* shown;
    };
    for (const Case c : { Case { false, true, "LoadingCard" },
                          Case { true, true, "LoadingCard" },
                          Case { true, false, "InputCard" },
                          Case { false, false, "DropZone" } })
    {
        window->set_has_input_file (c.hasInput);
        window->set_is_loading_input (c.loading);
        // Looked at only after both properties are set and the scene has settled; the state
        // between the two setters doesn't matter.
        const auto names = children();
        int shown = 0;
        for (const char* n : { "DropZone", "LoadingCard", "InputCard" })
            shown += int (names.count (n));
        EXPECT_EQ (shown, 1);
        EXPECT_TRUE (names.count (c.shown)) << c.shown;
    }
}

TEST_F (Scene, ConditionsFollowTheirProperties)
{
    // A single space counts as an error message: the banner depends on the text being non-empty,
    // not on it having visible characters.
    window->set_error_message (" ");
    EXPECT_TRUE (has ("ErrorBanner"));
    EXPECT_EQ (byName["ErrorBanner"]->height(), 40);
    window->set_error_message ("");
    EXPECT_FALSE (has ("ErrorBanner"));

    // The count alone switches between the list and the empty state; no result model has been set
    // here.
    window->set_result_count (1);
    EXPECT_TRUE (has ("ResultsList"));
    EXPECT_FALSE (has ("EmptyResults"));
    window->set_result_count (0);
    EXPECT_TRUE (has ("EmptyResults"));

    window->set_splash_visible (false);
    EXPECT_FALSE (has ("FloatingOrbs"));
    window->set_is_generating (true);
    EXPECT_TRUE (has ("GeneratingGlow"));

    // All five are opened together, so none of them may close or replace another.
    window->set_show_settings (true);
    window->set_show_seed_modal (true);
    window->set_showing_catalog (true);
    window->set_show_save_preset_modal (true);
    window->set_show_delete_confirm (true);
    const auto names = children();
    for (const char* overlay : { "SettingsPanel", "SeedModal", "ModuleCatalog", "SavePresetModal", "ConfirmDeleteModal" })
        EXPECT_TRUE (names.count (overlay)) << overlay;
}

TEST_F (Scene, ModeChangesReportFromTheEventLoop)
{
    window->set_selected_mode (1);
    EXPECT_TRUE (modes.empty()); // not inside the setter
    EXPECT_TRUE (shown ("CustomHost"));
    EXPECT_FALSE (shown ("DreamscapeHost"));
    // The report has arrived by now because shown() runs the event loop. Checking modes before
    // that call would still find it empty.
    EXPECT_EQ (modes, std::vector<int> { 1 });

    // Mode 2 belongs to neither host, so both must be hidden.
    window->set_selected_mode (2);
    EXPECT_FALSE (shown ("CustomHost"));
    EXPECT_FALSE (shown ("DreamscapeHost"));
    EXPECT_EQ (modes, (std::vector<int> { 1, 2 }));

    // A change and its undo before the loop runs leave nothing to report.
    window->set_selected_mode (0);
    window->set_selected_mode (2);
    settle();
    EXPECT_EQ (modes, (std::vector<int> { 1, 2 }));
}

TEST_F (Scene, BackdropSizeChangesOncePerChangedDimension)
{
    auto* w = window->window();
    window->show();
    // Sets a known starting size. Reports caused by showing the window and by this first resize
    // are discarded by the reset below.
    w->resize (1400, 900);
    settle();
    backdropCalls = 0;
    w->resize (1500, 950);
    settle();
    // Width and height both changed, and each counts once: two calls. The next resize changes only
    // the width and adds one, making three.
    EXPECT_EQ (backdropCalls, 2);
    w->resize (1600, 950);
    settle();
    EXPECT_EQ (backdropCalls, 3);
    w->resize (1600, 950);
    settle();
    EXPECT_EQ (backdropCalls, 3);
}

TEST_F (Scene, ShellHandlersWriteTheWindowProperties)
{
    // The shell's buttons change properties through the same interface the views use.
    bool dismissed = false;
    window->on_toast_dismissed ([&] { dismissed = true; });
    window->set_toast_visible (true);
    children();
    auto* root = window->window();
    QMetaObject::invokeMethod (window.get(), "invoke_toast_dismissed");
    EXPECT_TRUE (dismissed);
    // Written straight to the root object, where this property and save_modal_icon are reached by
    // name.
    root->setProperty ("show_master_volume", true);
    EXPECT_TRUE (has ("MasterVolumePopup"));
    EXPECT_EQ (root->property ("save_modal_icon").toString(), "link");
}

TEST_F (Scene, PulseTimerRunsExactlyWhileGenerating)
{
    // findChild follows QObject ownership, while collectNamed sees only visual items.
    auto* timer = window->window()->findChild<QObject*> ("PulseTimer");
    ASSERT_NE (timer, nullptr);
    EXPECT_EQ (timer->property ("interval").toInt(), 1200);
    EXPECT_FALSE (timer->property ("running").toBool());
    window->set_is_generating (true);
    // Read without running the loop, so the timer must follow the property within the setter call
    // itself.
    EXPECT_TRUE (timer->property ("running").toBool());
    // Set by hand so that the last check can tell a kept phase from one reset to false on
    // stopping.
    window->set_gen_pulse_phase (true);
    window->set_is_generating (false);
    EXPECT_FALSE (timer->property ("running").toBool());
    EXPECT_TRUE (window->get_gen_pulse_phase()); // keeps its last value
}

TEST_F (Scene, ReducedMotionHoldsTheGlowStill)
{
    window->global_platform().set_reduce_motion (true);
    // With reduced motion the pulse must rest at its midpoint of 0.5 immediately, without the
    // event loop having run.
    EXPECT_DOUBLE_EQ (window->window()->property ("glow_pulse").toDouble(), 0.5);
}

TEST_F (Scene, MasterVolumeIconFollowsTheVolume)
{
    struct Case
    {
        float volume;
        const char* icon;
        const char* tint;
    };
    // 0.01 in single precision lies just below 0.01 and still shows the muted speaker.
    for (const Case c : { Case { 0.0f, "speaker_muted", "#e4e0d4" },
                          Case { 0.01f, "speaker_muted", "#e4e0d4" },
                          Case { 0.2f, "speaker_low", "#e4e0d4" },
                          Case { 0.4f, "speaker_high", "#e4e0d4" },
                          Case { 1.0f, "speaker_high", "#f0f0f2" } })
    {
        // The icon and the tint change at different points: 0.4 already gives the high speaker,
        // but the brighter tint is expected only at 1.0.
        window->set_master_volume (c.volume);
        children();
        auto* button = byName["MasterVolumeButton"];
        ASSERT_NE (button, nullptr);
        EXPECT_EQ (button->property ("icon_name").toString(), c.icon) << c.volume;
        EXPECT_EQ (button->property ("icon_tint").value<QColor>().name(), c.tint) << c.volume;
    }
}

TEST_F (Scene, ToastTakesItsLookFromItsType)
{
    struct Case
    {
        int type;
        const char* accent;
        const char* icon;
        bool tinted;
    };
    // Type 7 stands for an unknown value: it falls back to the accent and icon of type 3 but is
    // not tinted, so the tint can't be derived from the accent.
    for (const Case c : { Case { 0, "#4fd1c5", "check", false },
                          Case { 1, "#f87171", "warning", true },
                          Case { 2, "#a9c0bb", "info", false },
                          Case { 3, "#ebb34b", "alert", true },
                          Case { 7, "#ebb34b", "alert", false } })
    {
        window->set_toast_type (c.type);
        children();
        // The toast item is in the scene although toast_visible was never set, so its look can be
        // read while it is hidden.
        auto* toast = byName["Toast"];
        ASSERT_NE (toast, nullptr);
        EXPECT_EQ (toast->property ("accent").value<QColor>().name(), c.accent) << c.type;
        EXPECT_EQ (toast->property ("icon_name").toString(), c.icon) << c.type;
        EXPECT_EQ (toast->property ("tinted").toBool(), c.tinted) << c.type;
    }
}

TEST_F (Scene, UpdateBannerTextKeepsBothSpacesForAnEmptyVersion)
{
    children();
    // With no version the two fixed parts meet, "Version " and " available", which leaves two
    // spaces in a row.
    EXPECT_EQ (byName["UpdateBannerRow"]->property ("text").toString(), "Version  available");
    // The tags must come through in the text property as literal characters.
    window->set_update_version ("<b>2.0</b>");
    children();
    EXPECT_EQ (byName["UpdateBannerRow"]->property ("text").toString(), "Version <b>2.0</b> available");
}

TEST_F (Scene, FocusFunctionsMoveTheKeyScopeFocus)
{
    window->show();
    // Activation is asynchronous, and an item has active focus only in an active window, hence the
    // wait before the first focus check.
    window->window()->requestActivate();
    EXPECT_TRUE (processEventsUntil ([this] { return window->window()->isActive(); }));
    children();
    auto* scope = byName["KeyScope"];
    ASSERT_NE (scope, nullptr);
    EXPECT_TRUE (scope->hasActiveFocus());
    window->invoke_clear_focus();
    settle();
    EXPECT_FALSE (scope->hasActiveFocus());
    window->invoke_focus();
    settle();
    EXPECT_TRUE (scope->hasActiveFocus());

    // A click anywhere gives it the focus back, and still reaches the element below.
    window->invoke_clear_focus();
    settle();
    bool toastClosed = false;
    window->on_toast_dismissed ([&] { toastClosed = true; });
    window->set_toast_message ("x");
    window->set_toast_visible (true);
    children();
    auto* toast = byName["Toast"];
    ASSERT_NE (toast, nullptr);
    // It slides in past its place and back: its close button is where it rests.
    EXPECT_TRUE (processEventsUntil ([toast] { return toast->y() == 16 && toast->opacity() == 1; }));
    settle();
    // A point 26 left of the toast's right edge and 22 below its top: in a toast 300 wide that is
    // (274, 22). It is mapped only after the slide has ended, since a moving toast would leave it
    // outdated.
    const QPointF close = toast->mapToScene (QPointF (toast->width() - 16 - 10, 22));
    for (auto type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease })
    {
        // A release reports the left button as its cause but no button as still held, which is why
        // the two button arguments differ for it.
        QMouseEvent event (type,
                           close,
                           window->window()->mapToGlobal (close),
                           Qt::LeftButton,
                           type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                           Qt::NoModifier);
        QGuiApplication::sendEvent (window->window(), &event);
    }
    settle();
    // Both must hold for the same click: the scope takes the focus back without swallowing the
    // press meant for the close button.
    EXPECT_TRUE (scope->hasActiveFocus());
    EXPECT_TRUE (toastClosed);
    EXPECT_FALSE (window->window()->icon().isNull());
}

TEST_F (Scene, ColumnsShareTheContentRowEvenly)
{
    // The two columns are equally wide, also when the width left beside the divider is odd.
    window->show(); // the layouts are solved for a shown window
    for (const int width : { 1400, 1101 })
    {
        window->window()->resize (width, 900);
        children();
        // The divider takes one unit and the columns share the rest. At 1400 each gets 699.5, with
        // the right one starting at 700.5; at 1101 each gets 550. Rounding to whole units would
        // break the first case.
        const double half = (width - 1) / 2.0;
        EXPECT_DOUBLE_EQ (byName["LeftColumn"]->width(), half) << width;
        EXPECT_DOUBLE_EQ (byName["ColumnDivider"]->x(), half) << width;
        EXPECT_DOUBLE_EQ (byName["RightColumn"]->x(), half + 1) << width;
        EXPECT_DOUBLE_EQ (byName["RightColumn"]->width(), half) << width;
    }
}

TEST_F (Scene, BannerCellsStartSixBelowTheStripTop)
{
    // The row keeps its place inside a strip whatever the strip's current (clipped) height.
    children();
    for (const char* strip : { "UpdateBanner", "UndoToast" })
    {
        auto* banner = byName[strip];
        ASSERT_NE (banner, nullptr) << strip;
        // Searched below the strip and not through byName, because both strips use this name and
        // the map keeps just one item per name.
        auto* button = banner->findChild<QQuickItem*> ("BannerButton");
        ASSERT_NE (button, nullptr) << strip;
        // Maps the button's top-left corner into the strip's coordinates, so the offsets of all
        // items in between are included.
        const QPointF top = button->mapToItem (banner, QPointF (0, 0));
        EXPECT_EQ (top.y(), 6) << strip;
        EXPECT_EQ (button->height(), 26) << strip;
    }
}

TEST_F (Scene, DialogsFadeInAfreshOnEveryOpening)
{
    // Read at once: running the loop first would let the fade-in run on.
    auto revealOf = [this] (const char* name) {
        childrenNow();
        // -1 means the dialog is not in the scene, which keeps it apart from a dialog whose reveal
        // is still 0.
        return byName.count (name) ? byName[name]->property ("reveal").toDouble() : -1.0;
    };
    auto settleReveal = [&] (const char* name) {
        // The outcome of the wait is not checked here. The value is read again below, so a fade
        // that never finishes fails in the caller's comparison with 1.
        processEventsUntil ([&] { return revealOf (name) == 1.0; });
        return revealOf (name);
    };
    struct Case
    {
        // Pointer to the setter that opens and closes the dialog, so one loop can drive both.
        void (MainWindow::*open) (bool);
        const char* name;
    };
    for (const Case c :
         { Case { &MainWindow::set_show_seed_modal, "SeedModal" }, Case { &MainWindow::set_show_settings, "SettingsPanel" } })
        for (int opening = 0; opening < 2; ++opening)
        {
            (window.get()->*c.open) (true);
            // On the second round this proves that the reveal starts over, as the previous opening
            // had left it at 1.
            EXPECT_LT (revealOf (c.name), 1.0) << c.name; // created at 0, rising
            EXPECT_GE (revealOf (c.name), 0.0) << c.name;
            EXPECT_EQ (settleReveal (c.name), 1.0) << c.name;
            (window.get()->*c.open) (false);
            // Only the -1 for a missing dialog is below 0. The loop has not run since the setter,
            // so the dialog must leave the scene at once.
            EXPECT_LT (revealOf (c.name), 0.0) << c.name; // closed: the dialog is gone
        }
}

TEST_F (Scene, CatalogOpensScrolledToTheTopWithItsSearchFieldFocusedEveryTime)
{
    // Enough card rows to scroll the list.
    auto rows = std::make_shared<vantelo::ui::RecordModel<vantelo::ui::ModuleCatalogRow>>();
    std::vector<vantelo::ui::ModuleCatalogRow> records (30);
    for (auto& r : records)
    {
        // One card per row, so only the fields of the first card are filled in.
        r.count = 1;
        r.m1_id = "reverb";
        r.m1_name = "Reverb";
        r.m1_available = true;
    }
    rows->setRows (records);
    window->set_module_catalog_rows (rows);
    window->window()->resize (1100, 700);
    window->show();
    for (int opening = 0; opening < 3; ++opening)
    {
        window->set_showing_catalog (true);
        // Settles the scene and refreshes byName, which the lookups below depend on.
        ASSERT_TRUE (shown ("ModuleCatalog")) << opening;
        auto* list = byName["CatalogList"];
        auto* field = byName["CatalogSearchField"];
        EXPECT_EQ (list->property ("contentY").toDouble(), 0.0) << opening;
        EXPECT_TRUE (field->hasActiveFocus()) << opening; // typing needs no click first
        EXPECT_EQ (byName["CatalogRows"]->childItems().size(), 31u) << opening; // the rows and the repeater
        // Scrolls away from the top so that the next opening has something to undo; without it the
        // check for 0 would prove nothing after the first round.
        list->setProperty ("contentY", 400.0);
        window->set_showing_catalog (false);
        EXPECT_FALSE (shown ("ModuleCatalog")) << opening;
        // Uses the pointer taken while the catalog was open, so it relies on the closed catalog
        // being hidden and not destroyed.
        EXPECT_FALSE (field->hasActiveFocus()) << opening;
    }
    window->hide();
}
