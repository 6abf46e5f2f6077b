// The settings panel in the real window: its geometry over a 1400 x 900 content area (the
// window below its menu bar), what each section shows for the window's properties, which
// clicks reach which callback (counted through the window's handlers), hover and cursor
// states, closing, and scrolling.

#include "find_item.h"
#include "main_window.h"
#include "scene_waits.h"
#include "support/event_loop_wait.h"
#include "ui_test_app.h"

#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>

using vantelo::ui::MainWindow;

namespace
{
QColor colorOf (QQuickItem* item, const char* property = "color")
{
    return item->property (property).value<QColor>();
}

class SettingsPanelScene : public ::testing::Test
{
protected:
    void SetUp() override
    {
        uiTestApp();
        window = MainWindow::create();
        ASSERT_NE (window->window(), nullptr);
        resizeContent (1400, 900);
        window->show();
        window->set_splash_visible (false);
        open();
    }
    void TearDown() override
    {
        mouse (QEvent::MouseMove, QPointF (5, 895), Qt::NoButton);
        window.reset();
    }

    /** Posted calls delivered and every layout solved, within a bound. */

    void open()
    {
        window->set_show_settings (true);
        processEventsUntil (
            [this] { return item ("SettingsPanel") && item ("SettingsPanel")->property ("reveal").toDouble() == 1.0; });
        ASSERT_NE (item ("SettingsPanel"), nullptr);
    }

    QQuickItem* item (const char* name) { return findItem (window->window()->contentItem(), name); }
    QQuickItem* inside (QQuickItem* parent, const char* name) { return parent ? findItem (parent, name) : nullptr; }

    QRectF sceneRect (QQuickItem* i) { return QRectF (i->mapToScene (QPointF (0, 0)), QSizeF (i->width(), i->height())); }
    /** The panel lives in the content area below the menu bar: its geometry is measured there. */
    QRectF contentRect (QQuickItem* i)
    {
        return QRectF (i->mapToItem (item ("AppShell"), QPointF (0, 0)), QSizeF (i->width(), i->height()));
    }
    void resizeContent (int width, int height) { window->window()->resize (width, height + int (item ("AppShell")->y())); }
    QPointF centre (QQuickItem* i) { return sceneRect (i).center(); }

    void mouse (QEvent::Type type, QPointF at, Qt::MouseButtons buttons, Qt::MouseButton button = Qt::NoButton)
    {
        QMouseEvent event (type, at, window->window()->mapToGlobal (at), button, buttons, Qt::NoModifier);
        QGuiApplication::sendEvent (window->window(), &event);
        settle();
    }
    void click (QPointF at)
    {
        mouse (QEvent::MouseMove, at, Qt::NoButton);
        mouse (QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        mouse (QEvent::MouseButtonRelease, at, Qt::NoButton, Qt::LeftButton);
    }
    void hover (QPointF at) { mouse (QEvent::MouseMove, at, Qt::NoButton); }
    void wheel (QPointF at, int steps)
    {
        QWheelEvent event (at,
                           window->window()->mapToGlobal (at),
                           QPoint(),
                           QPoint (0, -120 * steps),
                           Qt::NoButton,
                           Qt::NoModifier,
                           Qt::NoScrollPhase,
                           false);
        QGuiApplication::sendEvent (window->window(), &event);
        settle(); // the wheel moves the view at once: no coasting to wait for
    }
    Qt::CursorShape cursor() { return window->window()->cursor().shape(); }
    double scrollY()
    {
        auto* flick = item ("SettingsScroll")->property ("contentItem").value<QQuickItem*>();
        return flick->property ("contentY").toDouble();
    }
    QString textOf (const char* row, const char* part = "SettingsRowValue")
    {
        auto* t = inside (item (row), part);
        return t && t->isVisible() ? t->property ("text").toString() : QString ("<none>");
    }

    std::shared_ptr<MainWindow> window;
};
} // namespace

TEST_F (SettingsPanelScene, CardHeaderAndScrollAreaSitWhereTheyBelong)
{
    EXPECT_EQ (contentRect (item ("SettingsCard")), QRectF (450, 140, 500, 620));
    EXPECT_EQ (contentRect (item ("SettingsCloseButton")), QRectF (450 + 448, 140 + 24, 28, 28));
    EXPECT_EQ (contentRect (item ("SettingsScroll")), QRectF (474, 212, 452, 524));
    EXPECT_EQ (item ("SettingsContent")->width(), 440);

    // Sections and footer 24 apart; DIAGNOSTICS takes a place only in a developer build.
    const auto gapsOf = [this] (std::vector<const char*> names) {
        std::vector<double> gaps;
        for (size_t i = 1; i < names.size(); ++i)
            gaps.push_back (sceneRect (item (names[i])).top() - sceneRect (item (names[i - 1])).bottom());
        return gaps;
    };
    EXPECT_EQ (gapsOf ({ "SettingsAudio", "SettingsAbout", "SettingsStorage", "SettingsFooter" }), std::vector<double> (3, 24.0));
    EXPECT_EQ (item ("SettingsDiagnostics"), nullptr);
    window->set_is_dev_build (true);
    settle();
    ASSERT_NE (item ("SettingsDiagnostics"), nullptr);
    EXPECT_EQ (gapsOf ({ "SettingsStorage", "SettingsDiagnostics", "SettingsFooter" }), std::vector<double> (2, 24.0));
    EXPECT_EQ (contentRect (item ("SettingsDiagnostics")).left(), 474);
    EXPECT_EQ (item ("SettingsDiagnostics")->width(), 440);

    // A content area smaller than the card keeps the card whole and centred.
    resizeContent (1100, 600);
    settle();
    EXPECT_EQ (contentRect (item ("SettingsCard")), QRectF (300, -10, 500, 620));
}

TEST_F (SettingsPanelScene, ExportFormatNamesAndTheBitDepthRow)
{
    struct Case
    {
        const char* key;
        const char* shown;
        bool bitDepth;
    };
    for (const Case c : { Case { "wav", "WAV", true },
                          Case { "flac", "FLAC", false },
                          Case { "ogg", "OGG Vorbis", false },
                          Case { "aiff", "AIFF", true },
                          Case { "", "WAV", false },
                          Case { "WAV", "WAV", false },
                          Case { "mp3", "WAV", false } })
    {
        window->set_export_format (c.key);
        settle();
        EXPECT_EQ (textOf ("ExportFormatRow"), c.shown) << c.key;
        EXPECT_EQ (item ("BitDepthRow")->isVisible(), c.bitDepth) << c.key;
        EXPECT_EQ (inside (item ("SettingsAudio"), "SettingsSectionCard")->height(), c.bitDepth ? 85 : 48) << c.key;
    }
    window->set_export_format ("wav");
    for (const auto& [depth, shown] : std::vector<std::pair<int, const char*>> {
             { 16, "16-bit" }, { 24, "24-bit" }, { 0, "24-bit" }, { 32, "24-bit" }, { -16, "24-bit" } })
    {
        window->set_export_bitdepth (depth);
        settle();
        EXPECT_EQ (textOf ("BitDepthRow"), shown) << depth;
    }
}

TEST_F (SettingsPanelScene, EachActiveRowInvokesItsCallbackOnce)
{
    std::map<std::string, int> calls;
    std::vector<QString> keys;
    window->on_export_format_cycle ([&] { ++calls["format"]; });
    window->on_export_bitdepth_toggle ([&] { ++calls["depth"]; });
    window->on_check_for_updates_clicked ([&] { ++calls["update"]; });
    window->on_clear_library ([&] { ++calls["clear"]; });
    window->on_test_modules ([&] { ++calls["test"]; });
    window->on_open_url ([&] (QString key) { keys.push_back (key); });
    window->set_is_dev_build (true);
    settle();

    // A click at the row's far right (in its padding) counts like one on its label.
    const auto farRight = [this] (const char* name) {
        const QRectF r = sceneRect (item (name));
        return QPointF (r.right() - 1, r.center().y());
    };
    click (farRight ("ExportFormatRow"));
    click (centre (item ("BitDepthRow")));
    click (farRight ("UpdateRow"));
    window->set_checking_for_updates (true);
    settle();
    click (farRight ("UpdateRow")); // ignored while checking
    click (centre (item ("ClearLibraryButton"))); // the library is empty
    window->set_library_count (1);
    window->set_is_generating (true);
    settle();
    // While a run goes the button says why it does nothing.
    auto* clearHint = inside (item ("ClearLibraryButton"), "SettingsButtonHint");
    EXPECT_TRUE (clearHint->isVisible());
    EXPECT_EQ (clearHint->property ("text").toString(), "Wait for the generation to finish");
    click (centre (item ("ClearLibraryButton")));
    window->set_is_generating (false);
    settle();
    EXPECT_FALSE (clearHint->isVisible());
    click (centre (item ("ClearLibraryButton")));
    EXPECT_EQ (calls, (std::map<std::string, int> { { "format", 1 }, { "depth", 1 }, { "update", 1 }, { "clear", 1 } }));

    // The diagnostics and the footer lie below the fold: the wheel brings them up.
    wheel (centre (item ("SettingsScroll")), 6);
    click (centre (item ("TestModulesButton"))); // no input yet
    window->set_has_input_file (true);
    window->set_is_generating (true);
    settle();
    click (centre (item ("TestModulesButton"))); // a generation runs
    window->set_is_generating (false);
    settle();
    click (centre (item ("TestModulesButton")));
    EXPECT_EQ (calls["test"], 1);

    for (const char* key : { "website", "privacy", "terms", "support" })
        click (centre (item (QString ("FooterLink_%1").arg (key).toUtf8().constData())));
    // The gaps between the links and the space beside them belong to no link.
    const QRectF website = sceneRect (item ("FooterLink_website")), privacy = sceneRect (item ("FooterLink_privacy"));
    click (QPointF ((website.right() + privacy.left()) / 2, website.center().y()));
    click (QPointF (website.left() - 10, website.center().y()));
    EXPECT_EQ (keys, (std::vector<QString> { "website", "privacy", "terms", "support" }));
}

TEST_F (SettingsPanelScene, HoverTintsAndCursors)
{
    auto* row = item ("ExportFormatRow");
    auto* rowBackground = inside (row, "SettingsRowBackground");
    hover (centre (row));
    EXPECT_EQ (colorOf (rowBackground), QColor::fromRgbF (0x1A / 255.0, 0x36 / 255.0, 0x40 / 255.0, 0.4));
    EXPECT_EQ (cursor(), Qt::PointingHandCursor);

    // The update row while checking: no tint and the arrow, then both back without a move.
    auto* update = item ("UpdateRow");
    window->set_checking_for_updates (true);
    hover (centre (update));
    EXPECT_EQ (colorOf (inside (update, "SettingsRowBackground")).alpha(), 0);
    EXPECT_EQ (cursor(), Qt::ArrowCursor);
    EXPECT_EQ (textOf ("UpdateRow"), QString ("Checking\u2026"));
    window->set_checking_for_updates (false);
    settle();
    EXPECT_GT (colorOf (inside (update, "SettingsRowBackground")).alpha(), 0);
    EXPECT_EQ (textOf ("UpdateRow"), "<none>") << "Checking… is gone";

    // The clear button: grey and the arrow while the library is empty, red tint when not.
    auto* clear = item ("ClearLibraryButton");
    hover (centre (clear));
    EXPECT_EQ (colorOf (clear).alpha(), 0);
    EXPECT_EQ (cursor(), Qt::ArrowCursor);
    window->set_library_count (3);
    settle();
    EXPECT_EQ (colorOf (clear), QColor::fromRgbF (0xF8 / 255.0, 0x71 / 255.0, 0x71 / 255.0, 0.08));
    EXPECT_EQ (cursor(), Qt::PointingHandCursor);
    EXPECT_EQ (textOf ("LibraryCountRow"), "3 item(s)");

    // The close button darkens under the pointer and more while pressed.
    auto* closeButton = item ("SettingsCloseButton");
    EXPECT_NEAR (colorOf (closeButton).alphaF(), 0.25, 0.003);
    hover (centre (closeButton));
    EXPECT_NEAR (colorOf (closeButton).alphaF(), 0.30, 0.003);
    EXPECT_EQ (cursor(), Qt::PointingHandCursor);
    mouse (QEvent::MouseButtonPress, centre (closeButton), Qt::LeftButton, Qt::LeftButton);
    EXPECT_NEAR (colorOf (closeButton).alphaF(), 0.38, 0.003);
    mouse (QEvent::MouseButtonRelease, centre (closeButton), Qt::NoButton, Qt::LeftButton);
    EXPECT_FALSE (window->get_show_settings());
}

TEST_F (SettingsPanelScene, TheScrimClosesTheCardDoesNot)
{
    const QRectF card = sceneRect (item ("SettingsCard"));
    for (const QPointF inCard : { QPointF (card.left() + 200, card.top() + 40), // the header's empty part
                                  QPointF (card.left() + 200, card.top() + 64), // the gap under it
                                  QPointF (card.left() + 5, card.center().y()) }) // beside the sections
    {
        click (inCard);
        EXPECT_TRUE (window->get_show_settings());
    }
    // Only a left click on the scrim closes; other buttons go no further either.
    const QPointF outside (card.left() - 20, card.top() + 100);
    mouse (QEvent::MouseButtonPress, outside, Qt::RightButton, Qt::RightButton);
    mouse (QEvent::MouseButtonRelease, outside, Qt::NoButton, Qt::RightButton);
    EXPECT_TRUE (window->get_show_settings());
    click (outside);
    EXPECT_FALSE (window->get_show_settings());
}

TEST_F (SettingsPanelScene, TheWheelScrollsADragDoesNotAndReopeningStartsAtTheTop)
{
    // A drag that starts between two sections, where no row takes the press.
    const QPointF at (centre (item ("SettingsScroll")).x(), sceneRect (item ("SettingsAbout")).top() - 12);
    mouse (QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    for (int dy = 10; dy <= 200; dy += 10)
        mouse (QEvent::MouseMove, at - QPointF (0, dy), Qt::LeftButton);
    mouse (QEvent::MouseButtonRelease, at - QPointF (0, 200), Qt::NoButton, Qt::LeftButton);
    processEventsFor (300); // a fixed time on purpose: the view may not coast within it
    EXPECT_EQ (scrollY(), 0);

    wheel (at, 3);
    EXPECT_GT (scrollY(), 0);
    window->set_show_settings (false);
    settle();
    open();
    EXPECT_EQ (scrollY(), 0);
}

TEST_F (SettingsPanelScene, AClickSoonAfterTheWheelReachesTheRowUnderThePointer)
{
    // The user turns the wheel, lets go and clicks the row where it now stands, before the
    // view would have coasted to a stop; every click must reach the row.
    int checks = 0;
    window->on_check_for_updates_clicked ([&] { ++checks; });
    const QPointF at = centre (item ("SettingsScroll"));
    for (int steps : { 1, 2, -2, -1 })
    {
        QWheelEvent event (at,
                           window->window()->mapToGlobal (at),
                           QPoint(),
                           QPoint (0, -120 * steps),
                           Qt::NoButton,
                           Qt::NoModifier,
                           Qt::NoScrollPhase,
                           false);
        QGuiApplication::sendEvent (window->window(), &event);
        // Fixed times on purpose: the view may not move on within them.
        processEventsFor (60);
        const double y = scrollY();
        processEventsFor (60);
        EXPECT_EQ (scrollY(), y) << steps << " steps: the view still moves after the wheel";
        click (centre (item ("UpdateRow")));
    }
    EXPECT_EQ (checks, 4);
}

TEST_F (SettingsPanelScene, FooterTexts)
{
    window->set_app_version ("2.7.13");
    settle();
    EXPECT_EQ (inside (item ("SettingsFooter"), "FooterVersion")->property ("text").toString(), "v2.7.13");
    window->set_app_version ("");
    settle();
    EXPECT_EQ (inside (item ("SettingsFooter"), "FooterVersion")->property ("text").toString(), "v");
    EXPECT_EQ (textOf ("VersionRow"), "");
    EXPECT_EQ (sceneRect (inside (item ("SettingsFooter"), "FooterLogo")).size(), QSizeF (40, 40));
    EXPECT_EQ (centre (inside (item ("SettingsFooter"), "FooterLogo")).x(), 474 + 220);
}

TEST_F (SettingsPanelScene, SelfTestResultRowTellsAFailureApart)
{
    window->set_is_dev_build (true);
    settle();
    auto* card = inside (item ("SettingsDiagnostics"), "SettingsSectionCard");
    ASSERT_NE (card, nullptr);
    // The card is laid out on a later frame: wait for it, within a bound, not a fixed time.
    const auto laidOut = [card] (double height) { processEventsUntil ([card, height] { return card->height() == height; }); };
    laidOut (48);
    EXPECT_EQ (card->height(), 48);
    EXPECT_EQ (textOf ("TestModulesButton", "SettingsButtonHint"), "Load audio first");
    struct Case
    {
        const char* text;
        const char* icon;
        const char* colour;
    };
    for (const Case c : { Case { "Testing...", "check", "#48bb78" },
                          Case { "All 38 modules PASSED", "check", "#48bb78" },
                          Case { "Module test FAILED (code -2)", "close", "#f87171" },
                          Case { "Module test FAILED (2 of 38 modules)", "close", "#f87171" },
                          Case { " ", "check", "#48bb78" } })
    {
        window->set_test_result (c.text);
        settle();
        laidOut (85);
        EXPECT_EQ (card->height(), 85) << c.text;
        EXPECT_EQ (item ("TestResultRow")->height(), 37) << c.text;
        auto* icon = item ("TestResultIcon");
        EXPECT_EQ (icon->property ("name").toString(), c.icon) << c.text;
        EXPECT_EQ (colorOf (icon, "tint").name(), c.colour) << c.text;
        EXPECT_EQ (colorOf (item ("TestResultText")).name(), c.colour) << c.text;
        EXPECT_EQ (item ("TestResultText")->property ("text").toString(), c.text);
    }
    window->set_has_input_file (true);
    settle();
    EXPECT_EQ (textOf ("TestModulesButton", "SettingsButtonHint"), "<none>");
}
