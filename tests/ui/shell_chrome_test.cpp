// The window chrome on the real scene: the one key dispatcher (each press does at most one
// thing), the menu bar, the master volume popup, the orbs and glows on the shared clock,
// the error banner and the two mode hosts.

#include "animation_clock.h"
#include "find_item.h"
#include "image_item.h"
#include "main_window.h"
#include "scene_waits.h"
#include "support/event_loop_wait.h"
#include "ui_test_app.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>

using vantelo::ui::AnimationClock;
using vantelo::ui::MainWindow;

namespace
{
// Fixture for the tests below. Each test gets a shown, active window whose callbacks and watched
// property changes are written into events in the order they happen, so one comparison checks what
// happened, how often, and that nothing else logged did. press() and mouse() only send input. A
// test settles the scene itself before it looks at anything laid out or delivered later, while
// click() settles on its own.
class Chrome : public ::testing::Test
{
protected:
    // The window must be exposed and active before a test sends keys, because the focus checks
    // depend on it. record() comes last, after the scene has settled, so that changes made while
    // starting up do not land in the log. The splash is left up, unlike in tests that switch it
    // off, and some tests here count on that.
    void SetUp() override
    {
        uiTestApp();
        window = MainWindow::create();
        qw = window->window();
        ASSERT_NE (qw, nullptr);
        qw->show();
        qw->requestActivate();
        EXPECT_TRUE (processEventsUntil ([this] { return qw->isExposed() && qw->isActive(); }));
        settle();
        record();
    }
    // The clock is one shared instance that outlives the window. A time held by one test would
    // freeze the animations of the next, so it is released after each test, whether or not the
    // test held it.
    void TearDown() override
    {
        AnimationClock::instance().release();
        qw->hide();
    }

    /** Posted calls delivered and every layout solved, within a bound. */

    QQuickItem* item (const QString& name)
    {
        // Searches the visual tree depth first, parent before children, and keeps the first match,
        // so with two items of one name the earlier one wins. The result is null when no such item
        // is in the scene now. Tests use that to show that a popup or banner has been removed and
        // not just hidden.
        QQuickItem* found = nullptr;
        const std::function<void (QQuickItem*)> walk = [&] (QQuickItem* i) {
            if (found == nullptr && i->objectName() == name)
                found = i;
            for (auto* c : i->childItems())
                walk (c);
        };
        walk (qw->contentItem());
        return found;
    }
    QPointF inScene (QQuickItem* i, QPointF p = {}) { return i->mapToScene (p); }
    // A property the item does not have reads as 0, since an invalid QVariant converts to 0. A
    // check that expects 0 would therefore not notice a misspelt name.
    double num (QQuickItem* i, const char* property) { return i->property (property).toDouble(); }

    /** Every callback and property write a key or the chrome can cause, as text. */
    void record()
    {
        // Only events is emptied here. Volume changes go to their own list, volumes, which a test
        // clears itself before it counts them.
        events.clear();
        auto& w = *window;
        // Makes a handler that holds its own copy of the text, so the handlers stay valid after
        // record() returns. They still write through this and need the fixture alive.
        const auto log = [this] (std::string e) { return [this, e] { events.push_back (e); }; };
        w.on_open_file_clicked (log ("open"));
        w.on_generate_clicked (log ("generate"));
        w.on_generate_pro_clicked (log ("generate_pro"));
        w.on_trim_toggle_clicked (log ("trim"));
        w.on_menu_open_file (log ("menu_open"));
        w.on_menu_generate (log ("menu_generate"));
        w.on_menu_generate_variant (log ("menu_variant"));
        w.on_menu_export (log ("menu_export"));
        w.on_menu_undo (log ("menu_undo"));
        w.on_menu_redo (log ("menu_redo"));
        w.on_menu_mode ([this] (int m) { events.push_back ("menu_mode " + std::to_string (m)); });
        w.on_menu_settings (log ("menu_settings"));
        w.on_menu_about (log ("menu_about"));
        w.on_master_volume_changed ([this] (float v) { volumes.push_back (v); });
        w.on_pro_move_item ([this] (int a, int b) { events.push_back ("move " + std::to_string (a) + " " + std::to_string (b)); });
        // Property changes are logged as name=value and callbacks by a plain name. That tells
        // apart two routes to the same result: "mode=1" means the property itself was changed,
        // "menu_mode 1" means only the menu callback ran. A write that leaves the value as it was
        // should log nothing, so tests start from a different value.
        QObject::connect (&w, &MainWindow::selected_modeChanged, [this] {
            events.push_back ("mode=" + std::to_string (window->get_selected_mode()));
        });
        QObject::connect (&w, &MainWindow::show_settingsChanged, [this] {
            events.push_back (window->get_show_settings() ? "settings=1" : "settings=0");
        });
        QObject::connect (&w, &MainWindow::show_seed_modalChanged, [this] {
            events.push_back (window->get_show_seed_modal() ? "seed=1" : "seed=0");
        });
    }

    // Sends the press and its release straight to the window, with no settling between or after.
    // Several keys can thus be sent in one burst, and each must be judged by the state the one
    // before it left.
    void press (int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent down (QEvent::KeyPress, key, mods);
        QCoreApplication::sendEvent (qw, &down);
        QKeyEvent up (QEvent::KeyRelease, key, mods);
        QCoreApplication::sendEvent (qw, &up);
    }
    // buttons is the state after the event: the left button for a press or a drag, none for a
    // release. The button that caused the event is derived from the type, and a move has none. It
    // does not settle, so a check right after it sees only what the event changed at once.
    void mouse (QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
    {
        QMouseEvent e (
            type, at, qw->mapToGlobal (at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent (qw, &e);
    }
    // Sends no move first, so it does not rely on hover having been set up at that point.
    void click (QPointF at)
    {
        mouse (QEvent::MouseButtonPress, at, Qt::LeftButton);
        mouse (QEvent::MouseButtonRelease, at, Qt::NoButton);
        settle();
    }

    std::shared_ptr<MainWindow> window;
    QQuickWindow* qw = nullptr;
    std::vector<std::string> events;
    std::vector<float> volumes;
};

using Events = std::vector<std::string>;
} // namespace

TEST_F (Chrome, EveryKeyDoesAtMostOneThing)
{
    // expected is the whole log for the key, not just an entry that must occur. An empty list
    // therefore demands that the key does nothing that is logged.
    struct Case
    {
        const char* name;
        int key;
        Qt::KeyboardModifiers mods;
        std::function<void (MainWindow&)> setup;
        Events expected;
    };
    const auto none = [] (MainWindow&) {};
    const auto mode1 = [] (MainWindow& w) { w.set_selected_mode (1); };
    const auto input = [] (MainWindow& w) { w.set_has_input_file (true); };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    // The key code decides the route as much as the modifiers do. Key_2 with Ctrl and Shift
    // changes the mode itself ("mode=1"), while the same chord arriving as Key_At runs the menu
    // callback ("menu_mode 1"). Comma and Less differ in the same way for the settings. The cases
    // for mode 0 start in mode 1, since choosing the current mode would log no change.
    const Case cases[] = {
        { "Ctrl+O", Qt::Key_O, ctrl, none, { "open" } },
        { "Ctrl+Alt+O", Qt::Key_O, ctrl | Qt::AltModifier, none, { "open" } },
        { "Ctrl+Shift+O", Qt::Key_O, ctrlShift, none, {} },
        { "Ctrl+Return", Qt::Key_Return, ctrl, none, { "generate" } },
        { "Ctrl+Enter in Custom", Qt::Key_Enter, ctrlShift, mode1, { "generate_pro" } },
        { "Ctrl+1", Qt::Key_1, ctrl, mode1, { "mode=0" } },
        { "Ctrl+2", Qt::Key_2, ctrlShift, none, { "mode=1" } },
        { "Ctrl+Shift+1 as !", Qt::Key_Exclam, ctrlShift, mode1, { "menu_mode 0" } },
        { "Ctrl+Shift+2 as @", Qt::Key_At, ctrlShift, none, { "menu_mode 1" } },
        { "Ctrl+comma", Qt::Key_Comma, ctrl, none, { "settings=1" } },
        { "Ctrl+Shift+comma as <", Qt::Key_Less, ctrlShift, none, { "menu_settings" } },
        { "Ctrl+T with input", Qt::Key_T, ctrl, input, { "trim" } },
        { "Ctrl+T while loading",
          Qt::Key_T,
          ctrl,
          [] (MainWindow& w) {
              // An input file alone would let the trim start, as the case before shows, so the
              // empty result here comes from the loading flag.
              w.set_has_input_file (true);
              w.set_is_loading_input (true);
          },
          {} },
        { "Ctrl+T without input", Qt::Key_T, ctrl, none, {} },
        { "Ctrl+Shift+T", Qt::Key_T, ctrlShift, input, {} },
        { "Ctrl+G", Qt::Key_G, ctrl, none, { "menu_generate" } },
        { "Ctrl+Shift+G", Qt::Key_G, ctrlShift, none, { "menu_variant" } },
        { "Ctrl+Alt+G", Qt::Key_G, ctrl | Qt::AltModifier, none, {} },
        { "Ctrl+Meta+Z", Qt::Key_Z, ctrl | Qt::MetaModifier, none, {} },
        { "Ctrl+E", Qt::Key_E, ctrl, none, { "menu_export" } },
        { "Ctrl+Z", Qt::Key_Z, ctrl, none, { "menu_undo" } },
        { "Ctrl+Shift+Z", Qt::Key_Z, ctrlShift, none, { "menu_redo" } },
        { "O alone", Qt::Key_O, Qt::NoModifier, none, {} },
        { "Escape, settings and seed dialog open",
          Qt::Key_Escape,
          Qt::NoModifier,
          [] (MainWindow& w) {
              // Both are open, but one press may close only the settings. The seed dialog has to
              // wait for a second Escape.
              w.set_show_settings (true);
              w.set_show_seed_modal (true);
          },
          { "settings=0" } },
        { "Escape, seed dialog open",
          Qt::Key_Escape,
          Qt::NoModifier,
          [] (MainWindow& w) {
              // The error text is set so that the check after the loop has something to find gone.
              // The reset at the head of the loop does not touch it.
              w.set_show_seed_modal (true);
              w.set_seed_modal_error ("bad");
          },
          { "seed=0" } },
        { "Ctrl+Escape, trim editing", Qt::Key_Escape, ctrl, [] (MainWindow& w) { w.set_is_trim_editing (true); }, { "trim" } },
        { "Escape, trim editing while generating",
          Qt::Key_Escape,
          Qt::NoModifier,
          [] (MainWindow& w) {
              // Escape ends trim editing on its own, as in the case before. A running generation
              // must hold that back, so nothing is logged.
              w.set_is_trim_editing (true);
              w.set_is_generating (true);
          },
          {} },
        { "Escape, nothing open", Qt::Key_Escape, Qt::NoModifier, none, {} },
    };
    // Flags left by one case would change what the next key does, so all those listed are put back
    // first. The log is emptied only after the case's own setup has settled; otherwise the setup's
    // changes, such as "settings=1", would count as the work of the key.
    for (const auto& c : cases)
    {
        window->set_selected_mode (0);
        window->set_show_settings (false);
        window->set_show_seed_modal (false);
        window->set_has_input_file (false);
        window->set_is_loading_input (false);
        window->set_is_trim_editing (false);
        window->set_is_generating (false);
        settle();
        c.setup (*window);
        settle();
        events.clear();
        press (c.key, c.mods);
        settle();
        EXPECT_EQ (events, c.expected) << c.name;
    }
    EXPECT_EQ (window->get_seed_modal_error(), "");

    // Ctrl+comma toggles, also on repeat.
    window->set_show_settings (false);
    events.clear();
    // There is no settling between the two presses, so the second must already see what the first
    // wrote. A delayed write would not give one change to 1 followed by one to 0.
    press (Qt::Key_Comma, Qt::ControlModifier);
    press (Qt::Key_Comma, Qt::ControlModifier);
    settle();
    EXPECT_EQ (events, (Events { "settings=1", "settings=0" }));
}

TEST_F (Chrome, AnOpenDialogOwnsTheKeyboard)
{
    // Each dialog or panel in turn, with every shortcut that would change something behind it.
    const std::pair<const char*, std::function<void (MainWindow&, bool)>> openers[] = {
        { "save dialog", [] (MainWindow& w, bool on) { w.set_show_save_preset_modal (on); } },
        { "delete confirmation", [] (MainWindow& w, bool on) { w.set_show_delete_confirm (on); } },
        { "chain-seed dialog", [] (MainWindow& w, bool on) { w.set_show_seed_modal (on); } },
        { "settings panel", [] (MainWindow& w, bool on) { w.set_show_settings (on); } },
        { "module catalog", [] (MainWindow& w, bool on) { w.set_showing_catalog (on); } },
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    // Ctrl+comma and Escape are left out because they may act on an open panel; they are checked
    // after the loop. Key_2 stands before Key_1 on purpose: from mode 0, Key_1 alone would change
    // nothing. If both got through, the mode would end at 0 again, and only the log would show
    // "mode=1" and "mode=0".
    const std::pair<int, Qt::KeyboardModifiers> keys[] = {
        { Qt::Key_2, ctrl },      { Qt::Key_1, ctrl }, { Qt::Key_At, ctrlShift }, { Qt::Key_O, ctrl },
        { Qt::Key_Return, ctrl }, { Qt::Key_T, ctrl }, { Qt::Key_G, ctrl },       { Qt::Key_G, ctrlShift },
        { Qt::Key_E, ctrl },      { Qt::Key_Z, ctrl }, { Qt::Key_Z, ctrlShift },  { Qt::Key_Less, ctrlShift },
    };
    // Ctrl+T does nothing without an input file. With one loaded, its silence shows that the
    // dialog held it back.
    window->set_has_input_file (true);
    for (const auto& [name, open] : openers)
    {
        window->set_selected_mode (0);
        open (*window, true);
        settle();
        // Opening the seed dialog or the settings logs an entry of its own, so the log is emptied
        // after the opening has settled.
        events.clear();
        for (const auto& [key, mods] : keys)
            press (key, mods);
        settle();
        EXPECT_EQ (events, Events {}) << name;
        EXPECT_EQ (window->get_selected_mode(), 0) << name;
        open (*window, false);
        settle();
    }

    // The panels' own keys stay: Ctrl+comma and Escape close the settings panel, Escape the
    // chain-seed dialog; Ctrl+comma opens no settings over the save dialog.
    window->set_show_settings (true);
    settle();
    events.clear();
    press (Qt::Key_Comma, Qt::ControlModifier);
    // This call is the test's own, yet it lands in the log as "seed=1" because the log was emptied
    // before it. The save dialog opened further down adds no entry, since record() does not watch
    // its property.
    window->set_show_seed_modal (true);
    settle();
    press (Qt::Key_Escape);
    window->set_show_save_preset_modal (true);
    settle();
    press (Qt::Key_Comma, Qt::ControlModifier);
    settle();
    EXPECT_EQ (events, (Events { "settings=0", "seed=1", "seed=0" }));
    // Escape with trim editing on would log "trim" if no dialog were open. The expected list stays
    // the same as before, so any entry added by this press fails the check.
    window->set_is_trim_editing (true); // nor does Escape end the trim behind the dialog
    settle();
    press (Qt::Key_Escape);
    settle();
    EXPECT_EQ (events, (Events { "settings=0", "seed=1", "seed=0" }));
    window->set_is_trim_editing (false);
    window->set_show_save_preset_modal (false);
    settle();
    press (Qt::Key_2, Qt::ControlModifier); // and once it is closed, the keys work again
    settle();
    EXPECT_EQ (window->get_selected_mode(), 1);
}

TEST_F (Chrome, AFocusedTextFieldKeepsItsKeysAndPassesTheRest)
{
    // The field is built from source text in the window's own QML engine, so the test needs no
    // text field from the application's pages.
    QQmlComponent component (qmlEngine (qw->contentItem()));
    component.setData ("import QtQuick\nTextInput { width: 200; height: 24; text: \"abc\" }", QUrl());
    auto* field = qobject_cast<QQuickItem*> (component.create());
    ASSERT_NE (field, nullptr);
    // The visual parent puts the field into the window's scene, without which it could not take
    // active focus. It does not own the field: an object made by create() belongs to the caller,
    // hence the delete at the end.
    field->setParentItem (item ("AppShell"));
    field->forceActiveFocus();
    settle();
    ASSERT_TRUE (field->hasActiveFocus());

    press (Qt::Key_Z, Qt::ControlModifier); // the field's own undo
    window->set_show_settings (true);
    window->set_show_seed_modal (true);
    settle();
    events.clear();
    // The first Escape closes the settings and the second the seed dialog. Only then is the window
    // free to take Ctrl+O, so the order of the three entries matters.
    press (Qt::Key_Escape);
    press (Qt::Key_Escape);
    press (Qt::Key_O, Qt::ControlModifier);
    settle();
    EXPECT_EQ (events, (Events { "settings=0", "seed=0", "open" }));
    delete field;
}

TEST_F (Chrome, MenuBarHoldsTheFourMenus)
{
    auto* bar = item ("AppMenuBar");
    ASSERT_NE (bar, nullptr);
    EXPECT_EQ (bar->height(), 40);
    EXPECT_EQ (bar->y(), 0);
    auto* shell = item ("AppShell");
    EXPECT_EQ (shell->y(), 40);
    EXPECT_EQ (shell->height(), qw->height() - 40);

    // The script runs with the menu bar as its scope, so count and menuAt are the bar's own. It
    // writes one line per menu: the title, then the entries with their shortcut after a space. An
    // entry whose text is undefined, such as a separator, becomes "-".
    QQmlExpression tree (
        qmlContext (bar),
        bar,
        "(function () { const out = []; for (let i = 0; i < count; ++i) { const m = menuAt(i); const row = [m.title];"
        " for (let j = 0; j < m.count; ++j) { const e = m.itemAt(j);"
        " row.push(e.text === undefined ? '-' : e.text + (e.shortcut_text ? ' ' + e.shortcut_text : '')) }"
        " out.push(row.join(', ')) } return out.join('\\n') })()");
    EXPECT_EQ (tree.evaluate().toString().toStdString(),
               "File, Open Audio File... Ctrl+O, -, Generate Ctrl+G, Generate New Variant Ctrl+Shift+G, -, Export... Ctrl+E\n"
               "Edit, Undo Ctrl+Z, Redo Ctrl+Shift+Z\n"
               "View, Dreamscape Mode Ctrl+1, Custom Mode Ctrl+2, -, Settings Ctrl+,\n"
               "Help, About Vantelo");

    // A menu that closes hands the keys back to the window.
    QQmlExpression openAndClose (qmlContext (bar), bar, "menuAt(0).open(); menuAt(0).close()");
    // Focus returns some time after the close, so the test waits for the key scope to have it.
    // Pressing the key at once could send it to the closing menu.
    openAndClose.evaluate();
    processEventsUntil ([this] { return item ("KeyScope")->hasActiveFocus(); });
    settle();
    events.clear();
    press (Qt::Key_2, Qt::ControlModifier);
    settle();
    EXPECT_EQ (events, (Events { "mode=1" }));

    // Choosing an item fires its callback once.
    QQmlExpression trigger (qmlContext (bar), bar, "menuAt(2).itemAt(1).triggered(); menuAt(3).itemAt(0).triggered()");
    // The items' signals are raised by hand without opening a menu: menu 2, item 1 is Custom Mode
    // and menu 3, item 0 is About Vantelo. The log is read straight away, so the callbacks must
    // run within the signal.
    events.clear();
    trigger.evaluate();
    EXPECT_EQ (events, (Events { "menu_mode 1", "menu_about" }));
}

// The label beside a menu item names keys that do the item's job: the bar's text is read
// back as a key sequence and pressed. Four of the keys the window answers first, its own way
// (the mode and the settings straight away, the file dialog through its button's callback).
TEST_F (Chrome, EachMenuLabelNamesKeysThatDoItsItem)
{
    // chosen is the log when the menu item is triggered, pressed the log when its label's keys are
    // sent. modeBefore is the mode set before the keys. Dreamscape Mode needs 1 there, because
    // going from mode 0 to mode 0 would log nothing.
    struct Job
    {
        Events chosen, pressed;
        int modeBefore = 0;
    };
    const std::map<std::string, Job> jobs = {
        { "Open Audio File...", { { "menu_open" }, { "open" } } },
        { "Generate", { { "menu_generate" }, { "menu_generate" } } },
        { "Generate New Variant", { { "menu_variant" }, { "menu_variant" } } },
        { "Export...", { { "menu_export" }, { "menu_export" } } },
        { "Undo", { { "menu_undo" }, { "menu_undo" } } },
        { "Redo", { { "menu_redo" }, { "menu_redo" } } },
        { "Dreamscape Mode", { { "menu_mode 0" }, { "mode=0" }, 1 } },
        { "Custom Mode", { { "menu_mode 1" }, { "mode=1" } } },
        { "Settings", { { "menu_settings" }, { "settings=1" } } },
    };
    auto* bar = item ("AppMenuBar");
    ASSERT_NE (bar, nullptr);
    // Collects a row of menu index, item index, text and label for the items that have a shortcut.
    // Separators and About Vantelo have none and drop out.
    QQmlExpression labelled (
        qmlContext (bar),
        bar,
        "(function () { const out = []; for (let i = 0; i < count; ++i) for (let j = 0; j < menuAt(i).count; ++j) {"
        " const e = menuAt(i).itemAt(j); if (e.shortcut_text) out.push([i, j, e.text, e.shortcut_text]) }"
        " return out })()");
    const QVariantList items = labelled.evaluate().toList();
    // Equal counts, together with the lookup of each text below, keep the table and the menus in
    // step: a new item with a shortcut fails here until it has a job.
    ASSERT_EQ (size_t (items.size()), jobs.size());
    for (const QVariant& v : items)
    {
        const QVariantList e = v.toList();
        const std::string text = e[2].toString().toStdString(), label = e[3].toString().toStdString();
        SCOPED_TRACE (text + " " + label);
        ASSERT_EQ (jobs.count (text), 1u);
        const Job& job = jobs.at (text);

        events.clear();
        QQmlExpression choose (
            qmlContext (bar), bar, QString ("menuAt(%1).itemAt(%2).triggered()").arg (e[0].toInt()).arg (e[1].toInt()));
        choose.evaluate();
        EXPECT_EQ (events, job.chosen);

        // The label is read in Qt's portable form, so "Ctrl+," parses to the comma key with Ctrl.
        // It must hold a single chord, since only keys[0] is pressed.
        const QKeySequence keys = QKeySequence::fromString (e[3].toString(), QKeySequence::PortableText);
        ASSERT_EQ (keys.count(), 1);
        // An open settings panel would swallow the shortcuts and turn "settings=1" into
        // "settings=0". The log is emptied after these writes have settled, as they may log
        // changes themselves.
        window->set_show_settings (false);
        window->set_selected_mode (job.modeBefore);
        settle();
        events.clear();
        press (keys[0].key(), keys[0].keyboardModifiers());
        settle();
        EXPECT_EQ (events, job.pressed);
    }
}

TEST_F (Chrome, MasterVolumePopup)
{
    auto* shell = item ("AppShell");
    // A fixed width makes the edges below whole numbers: the panel ends 20 before the right edge,
    // at 980, and with its width of 220 starts at 760.
    shell->setWidth (1000);
    qw->setProperty ("show_master_volume", true);
    settle();
    auto* panel = item ("MasterVolumePanel");
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->mapToItem (shell, QPointF()).x(), 760);
    EXPECT_EQ (panel->mapToItem (shell, QPointF (panel->width(), 0)).x(), 980);
    EXPECT_EQ (panel->mapToItem (shell, QPointF()).y(), 52);

    // Icon and percentage follow the stored single-precision value.
    auto* icon = item ("MasterVolumeIcon");
    auto* percent = item ("MasterVolumePercent");
    // The rows stand on both sides of each limit: 0.01 is still muted while 0.011 is low, and 0.39
    // is low while 0.4 is high. The 0.285 row depends on precision. As a float it lies just below
    // 0.285, and times 100 in double precision it would round to 28; in single precision the
    // product is 28.5, which gives 29.
    const std::tuple<float, const char*, const char*> table[] = {
        { 0.0f, "speaker_muted", "0%" },  { 0.009f, "speaker_muted", "1%" }, { 0.01f, "speaker_muted", "1%" },
        { 0.011f, "speaker_low", "1%" },  { 0.39f, "speaker_low", "39%" },   { 0.4f, "speaker_high", "40%" },
        { 0.285f, "speaker_low", "29%" }, { 0.754f, "speaker_high", "75%" }, { 0.756f, "speaker_high", "76%" },
        { 1.0f, "speaker_high", "100%" },
    };
    for (const auto& [v, name, text] : table)
    {
        window->set_master_volume (v);
        settle();
        EXPECT_EQ (icon->property ("name").toString().toStdString(), name) << v;
        EXPECT_EQ (percent->property ("text").toString().toStdString(), text) << v;
    }

    // A press changes nothing; each move past either end writes 0 or 1 and reports once;
    // the release inside reports once more.
    window->set_master_volume (0.5f);
    auto* slider = item ("MasterVolumeSlider");
    // The slider's left end in scene coordinates. The track is 114 wide, so a pointer 57 to the
    // right of it stands for 0.5, and points beyond either end are held to 0 or 1.
    const QPointF left = inScene (slider, { 0, 12 });
    volumes.clear();
    // If the press itself set the value, it would become 0 here, at the left end. It has to stay
    // at 0.5.
    mouse (QEvent::MouseButtonPress, left, Qt::LeftButton);
    EXPECT_TRUE (volumes.empty());
    EXPECT_FLOAT_EQ (window->get_master_volume(), 0.5f);
    mouse (QEvent::MouseMove, left - QPointF (40, 0), Qt::LeftButton);
    EXPECT_FLOAT_EQ (window->get_master_volume(), 0.0f);
    mouse (QEvent::MouseMove, left + QPointF (400, 0), Qt::LeftButton);
    EXPECT_FLOAT_EQ (window->get_master_volume(), 1.0f);
    // Only the height of the pointer changes, and the value is 1 already, yet the move is reported
    // again. That is the second 1.0 in the list; the two 0.5 entries are the last move and the
    // release.
    mouse (QEvent::MouseMove, left + QPointF (400, 3), Qt::LeftButton);
    mouse (QEvent::MouseMove, left + QPointF (57, 0), Qt::LeftButton);
    mouse (QEvent::MouseButtonRelease, left + QPointF (57, 0), Qt::NoButton);
    settle();
    EXPECT_EQ (volumes, (std::vector<float> { 0.0f, 1.0f, 1.0f, 0.5f, 0.5f }));
    auto* thumb = item ("MasterVolumeThumb");
    // The thumb is centred on the value: 57 along the track less half its width of 16 puts its
    // left edge at 49.
    EXPECT_EQ (thumb->x(), 114 * 0.5 - 8);

    // A click on the percentage (or anywhere outside the slider) closes without a change.
    volumes.clear();
    click (inScene (percent, { 10, 10 }));
    EXPECT_FALSE (qw->property ("show_master_volume").toBool());
    EXPECT_TRUE (volumes.empty());
    EXPECT_EQ (item ("MasterVolumePanel"), nullptr);
}

TEST_F (Chrome, OrbsAndGlowsFollowTheSharedClock)
{
    auto& clock = AnimationClock::instance();
    auto* shell = item ("AppShell");
    const double W = shell->width(), H = shell->height();
    auto* driver = qw->contentItem()->findChild<QObject*> ("AnimationClockDriver");
    // The driver is looked up among the QObject children, not through item(), which sees only
    // visual items.
    ASSERT_NE (driver, nullptr);
    EXPECT_TRUE (driver->property ("running").toBool()); // the splash is up

    // Holding the clock freezes the time in milliseconds, so positions can be computed exactly. At
    // 0 the sine terms vanish and the cosine is 1: the orb is at its base x, 6 below its base y,
    // with opacity 0.1 + 0.2 * 0.5 = 0.2.
    clock.hold (0);
    settle();
    auto* orb0 = item ("Orb0");
    auto* orb2 = item ("Orb2");
    ASSERT_NE (orb0, nullptr);
    EXPECT_NEAR (orb0->x(), W * 0.12, 1e-3);
    EXPECT_NEAR (orb0->y(), H * 0.15 + 6, 1e-3);
    EXPECT_NEAR (orb0->opacity(), 0.2, 1e-6);
    EXPECT_EQ (orb2->width(), 5); // radius 2.5

    clock.hold (6250); // orb 0 at phase 0.25, orb 1 still resting until its delay passes
    settle();
    // A quarter phase at 6250 ms means a cycle of 25000 ms. The x offset is at its full 8, the y
    // offset is 6 * cos(0.35 pi), about 2.72, and the opacity is about 0.271.
    EXPECT_NEAR (orb0->x(), W * 0.12 + 8, 1e-3);
    EXPECT_NEAR (orb0->y(), H * 0.15 + 6 * std::cos (2 * M_PI * 0.7 * 0.25), 1e-3);
    EXPECT_NEAR (orb0->opacity(), 0.1 + 0.2 * (0.5 + 0.5 * std::sin (M_PI * 0.25)), 1e-6);
    clock.hold (900);
    settle();
    EXPECT_NEAR (item ("Orb1")->x(), W * 0.85, 1e-3);

    // The generating glow breathes on the same clock.
    window->set_is_generating (true);
    clock.hold (450);
    settle();
    auto* glow = item ("GeneratingGlow");
    ASSERT_NE (glow, nullptr);
    EXPECT_NEAR (num (glow, "bottom_alpha"), 0.08, 1e-9);
    EXPECT_EQ (item ("GeneratingGlowBand")->y(), glow->height() - 100);

    // Reduced motion: everything at rest, and the clock stops.
    window->global_platform().set_reduce_motion (true);
    // The same held time moved orb 0 earlier. With reduced motion it must show the values of time
    // 0 instead, and the glow its resting 0.05 rather than the 0.08 seen at 450 ms.
    clock.hold (6250);
    settle();
    EXPECT_FALSE (driver->property ("running").toBool());
    EXPECT_NEAR (orb0->x(), W * 0.12, 1e-3);
    EXPECT_NEAR (orb0->y(), H * 0.15 + 6, 1e-3);
    EXPECT_NEAR (orb0->opacity(), 0.2, 1e-6);
    EXPECT_NEAR (num (glow, "bottom_alpha"), 0.05, 1e-9);
    // Motion is allowed again before the last part, so that the driver stopping there is due to
    // nothing being left to animate and not to this setting.
    window->global_platform().set_reduce_motion (false);

    // Generation over and splash gone: no glow, no orbs, no clock.
    window->set_is_generating (false);
    window->set_splash_visible (false);
    settle();
    EXPECT_EQ (item ("GeneratingGlow"), nullptr);
    EXPECT_EQ (item ("FloatingOrbs"), nullptr);
    EXPECT_FALSE (driver->property ("running").toBool());
    // A hidden splash draws nothing even at full opacity.
    EXPECT_FALSE (item ("Splash")->isVisible());
}

TEST_F (Chrome, ShellAndSplashShowOneTexturePerPicture)
{
    ASSERT_TRUE (window->get_splash_visible());
    QImage picture (64, 40, QImage::Format_RGBA8888);
    picture.fill (Qt::darkMagenta);
    // The upload count runs on across images and tests, so only the difference from this starting
    // value means anything.
    const int before = vantelo::ui::ImageItem::uploads();
    window->set_backdrop_front (picture);
    qw->requestUpdate();
    processEventsUntil ([before] { return vantelo::ui::ImageItem::uploads() != before; });
    processEventsFor (100); // a fixed time on purpose: a second texture would have been made within it
    EXPECT_EQ (vantelo::ui::ImageItem::uploads() - before, 1);
    // A resize scales the texture, it makes no new one: wait for a frame drawn at the new
    // size, then a while more (on purpose) for a texture that must not come.
    int frames = 0;
    const auto counter = QObject::connect (qw, &QQuickWindow::frameSwapped, [&frames] { ++frames; });
    qw->resize (1300, 880);
    EXPECT_TRUE (processEventsUntil ([&frames] { return frames > 0; }));
    // The handler refers to a local counter and must be cut off before that goes out of scope.
    QObject::disconnect (counter);
    processEventsFor (100);
    EXPECT_EQ (vantelo::ui::ImageItem::uploads() - before, 1);
}

TEST_F (Chrome, ErrorBannerSitsInTheLeftColumn)
{
    // The odd width shows how the column is measured: 608 for the card and 16 on each side make
    // 640, half of what is left of 1281 after one pixel.
    qw->resize (1281, 900);
    // A single space is not an empty message, so the banner appears. Only the empty text, set at
    // the end, removes it from the scene.
    window->set_error_message (" ");
    settle();
    auto* card = item ("ErrorBannerCard");
    ASSERT_NE (card, nullptr);
    EXPECT_EQ (card->width(), 608);
    EXPECT_EQ (card->mapToItem (item ("LeftColumn"), QPointF()).x(), 16);
    window->set_error_message ("Could not read the file");
    settle();
    EXPECT_EQ (item ("ErrorBannerCard"), card); // updated in place
    EXPECT_EQ (item ("ErrorBannerText")->property ("text").toString(), "Could not read the file");
    window->set_error_message ("");
    settle();
    EXPECT_EQ (item ("ErrorBanner"), nullptr);
}

TEST_F (Chrome, LongMessagesWrapWholeInsideTheirPlatesInTheSmallestWindow)
{
    // The longest message the window shows: a lost result's cause with its whole path, then
    // the advice. The toast and the update banner get text as long, with no space to break at.
    const QString path = "/home/a-rather-long-user-name/.local/share/Vantelo/Library/vantelo_1765890000000_12.wav";
    const QString longest = "Failed to load audio: the result's file " + path
        + " was changed after it was saved (it holds 10:00 of stereo 44100 Hz audio, the result 30:00 of stereo"
          " 48000 Hz audio), and the result is no longer in memory. Generate it again from its seed";
    qw->resize (1100, 700);
    window->set_error_message (longest);
    window->set_toast_message ("Failed to delete preset: " + path + path);
    window->set_toast_type (1);
    window->set_toast_visible (true);
    window->set_update_version ("2.0.0-" + QString (160, 'x'));
    window->set_update_available (true);
    // The toast slides in and the update banner grows to the height its row needs. Measuring
    // before both have arrived would compare the text with plates still in motion.
    EXPECT_TRUE (processEventsUntil ([this] {
        return item ("Toast")->y() == 16
            && item ("UpdateBanner")->height() == item ("UpdateBannerRow")->property ("needed_height").toDouble();
    }));
    settle();

    struct Case
    {
        const char* text;
        QQuickItem* plate;
    };
    // The visible area of the window in scene coordinates. A plate that holds its text but runs
    // off the window still fails.
    const QRectF shown (0, 0, qw->width(), qw->height());
    for (const Case c : { Case { "ErrorBannerText", item ("ErrorBannerCard") },
                          Case { "ToastText", item ("Toast") },
                          Case { "BannerText", item ("UpdateBanner") } })
    {
        SCOPED_TRACE (c.text);
        ASSERT_NE (c.plate, nullptr);
        // The text is searched for inside its own plate, so an item of the same name elsewhere
        // cannot be measured by mistake.
        QQuickItem* text = findItem (c.plate, c.text);
        ASSERT_NE (text, nullptr);
        EXPECT_FALSE (text->property ("truncated").toBool());
        EXPECT_GT (text->property ("lineCount").toInt(), 1);
        const QRectF plate = c.plate->mapRectToScene (QRectF (0, 0, c.plate->width(), c.plate->height()));
        // Uses the size of the laid-out text and not that of the text item, because text can run
        // past its item's box. That overflow is what the check must catch.
        const QRectF lines = text->mapRectToScene (QRectF (0, 0, num (text, "contentWidth"), num (text, "contentHeight")));
        EXPECT_TRUE (plate.contains (lines))
            << "lines " << lines.x() << "," << lines.y() << " " << lines.width() << "x" << lines.height() << " in " << plate.x()
            << "," << plate.y() << " " << plate.width() << "x" << plate.height();
        EXPECT_TRUE (shown.contains (plate));
    }
    // The error banner stays in the left column and pushes what lies below it down.
    const QRectF card = item ("ErrorBannerCard")
                            ->mapRectToScene (QRectF (0, 0, item ("ErrorBannerCard")->width(), item ("ErrorBannerCard")->height()));
    EXPECT_LE (card.right(), inScene (item ("ColumnDivider")).x());
    EXPECT_LE (card.bottom(), inScene (item ("EmptyResults")).y());
    window->set_toast_visible (false);
    window->set_update_available (false);
    window->set_error_message ("");
    settle();
}

TEST_F (Chrome, ModeHostsFadeInAndKeepTheirValuesInTheWindow)
{
    // reveal runs from 0 to 1 as a host fades in. Opacity and position are final only when it has
    // arrived, so tests of resting values wait here first.
    const auto waitReveal = [] (QQuickItem* host) {
        processEventsUntil ([host] { return host->property ("reveal").toDouble() >= 1.0; });
        settle();
    };
    auto* host = item ("DreamscapeHost");
    ASSERT_NE (host, nullptr);
    EXPECT_EQ (item ("CustomHost"), nullptr);
    waitReveal (host);
    EXPECT_EQ (host->opacity(), 1.0);
    EXPECT_EQ (item ("AmbientView")->y(), 0);

    // The page's edits reach the window at once and come back through its binding; the
    // window's values reach a fresh page.
    auto* ambient = item ("AmbientView");
    // The method is found by name at run time and the argument types must match its parameters. If
    // the call did not go through, the window's value would not become 61 and the next check would
    // fail.
    QMetaObject::invokeMethod (ambient, "edit", Q_ARG (QString, "chaos"), Q_ARG (QVariant, 61.0));
    EXPECT_FLOAT_EQ (window->get_chaos(), 61.0f);
    EXPECT_EQ (ambient->property ("chaos").toDouble(), 61.0);
    window->set_selected_mode (1);
    settle();
    EXPECT_FALSE (host->isVisible()); // kept for the way back, hidden
    auto* custom = item ("CustomHost");
    ASSERT_NE (custom, nullptr);
    // The fade must still be running here, so nothing may wait before this line. The page slides
    // up with it: its offset is (1 - reveal) * 8, which is 6 at a reveal of 0.25 and 0 at the end.
    EXPECT_LT (custom->property ("reveal").toDouble(), 1.0);
    auto* pro = item ("ProModeView");
    EXPECT_NEAR (pro->y(), (1 - custom->property ("reveal").toDouble()) * 8, 1e-9);
    // Written while the Dreamscape page is hidden. The page must show 42 and the seed text when it
    // comes back, not the 61 it was left with.
    window->set_chaos (42.0f);
    window->set_seed_text ("123");
    window->set_pro_duration (7.5f);
    waitReveal (custom);
    EXPECT_EQ (pro->property ("pro_duration").toDouble(), 7.5);

    events.clear();
    QMetaObject::invokeMethod (pro, "pro_move_item", Q_ARG (int, 2), Q_ARG (int, 0));
    EXPECT_EQ (events, (Events { "move 2 0" }));

    window->set_selected_mode (0);
    settle();
    EXPECT_EQ (item ("DreamscapeHost"), host);
    EXPECT_TRUE (host->isVisible());
    EXPECT_FALSE (custom->isVisible());
    ambient = item ("AmbientView");
    ASSERT_NE (ambient, nullptr);
    EXPECT_EQ (ambient->property ("chaos").toDouble(), 42.0);
    EXPECT_EQ (ambient->property ("seed_text").toString(), "123");
    // The duration set for the Custom page, 7.5, must not leak into this one, which still has 3.
    EXPECT_EQ (ambient->property ("target_duration").toDouble(), 3.0);
    EXPECT_LT (item ("DreamscapeHost")->property ("reveal").toDouble(), 1.0); // fades in again

    // Mode 2 belongs to neither host, so both are hidden.
    window->set_selected_mode (2);
    settle();
    EXPECT_FALSE (host->isVisible());
    EXPECT_FALSE (custom->isVisible());
    window->set_selected_mode (0);
}

// Each mode tab chooses the mode it names, by a click and by the keys alike, and the
// indicator stands under the tab of the mode the window holds, however it was chosen.
TEST_F (Chrome, ModeTabsChooseTheModeTheyNameByPointerAndKeysAlike)
{
    auto* tabs = item ("ModeTabs");
    auto* indicator = item ("ModeIndicator");
    ASSERT_NE (tabs, nullptr);
    ASSERT_NE (indicator, nullptr);
    // Reads the tab's label from its first direct child that has a text property. An empty string
    // means there was none, and the name check in the loop then fails.
    const auto named = [] (QQuickItem* tab) {
        for (auto* c : tab->childItems())
            if (const QVariant text = c->property ("text"); text.isValid())
                return text.toString();
        return QString();
    };
    const auto stopOf = [] (QQuickItem* tab) -> QQuickItem* {
        for (auto* c : tab->childItems())
            if (c->objectName() == "TabStop")
                return c;
        return nullptr;
    };
    int seen = 0;
    for (auto* tab : tabs->childItems())
    {
        // Children of the tab row without a TabStop are not tabs and are skipped. The count at the
        // end makes sure that two tabs were really tested and the loop did not pass by skipping
        // them.
        QQuickItem* stop = stopOf (tab);
        if (stop == nullptr)
            continue;
        ++seen;
        const QString name = named (tab);
        ASSERT_TRUE (name == "Dreamscape" || name == "Custom") << name.toStdString();
        const int mode = name == "Custom" ? 1 : 0;
        for (const bool byKeys : { false, true })
        {
            // Starts from the other mode, 1 - mode, so that choosing the tab has to change
            // something. Otherwise a dead tab would pass.
            window->set_selected_mode (1 - mode);
            settle();
            if (byKeys)
            {
                stop->forceActiveFocus (Qt::TabFocusReason);
                press (Qt::Key_Space);
                settle();
            }
            else
                click (inScene (tab, { tab->width() / 2, tab->height() / 2 }));
            EXPECT_EQ (window->get_selected_mode(), mode) << name.toStdString() << (byKeys ? " by keys" : " by a click");
            // The indicator may still be moving when the mode has already changed, so its place is
            // awaited to within half a pixel and not read once.
            EXPECT_TRUE (processEventsUntil ([&] { return std::abs (indicator->x() - tab->x()) < 0.5; }))
                << name.toStdString() << (byKeys ? " by keys" : " by a click") << ": the indicator stands at " << indicator->x()
                << ", the tab at " << tab->x();
        }
    }
    EXPECT_EQ (seen, 2);
    window->set_selected_mode (0);
}
