// Starts the window with fixture data and writes PNG files of the window in several
// states, of the shared slider in its states and of every icon: what the window looks like,
// to compare by eye with what it looked like before a change.
// Usage: vantelo_screenshots OUTPUT_DIR [FONTS_DIR]

#include "../find_item.h"
#include "animation_clock.h"
#include "support/event_loop_wait.h"
#include "look/backdrop_render.h"
#include "look/theme.h"
#include "controller/catalog_controller.h"
#include "pages/catalog_rows.h"
#include "icon_provider.h"
#include "main_window.h"
#include "model/data_models.h"
#include "record_model.h"

#include <QAnimationDriver>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTest>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

using vantelo::ui::MainWindow;

namespace
{
QString outDir;
int failures = 0;

// The window's animations run on a clock this tool moves, one frame's time a step, so a
// picture shows the state an animation ends in however slow the machine is (and the same
// picture on every run).
class SteppedAnimations : public QAnimationDriver
{
public:
    void step()
    {
        now += 16;
        advance();
    }
    qint64 elapsed() const override { return now; }

private:
    qint64 now = 0;
};
SteppedAnimations* animations = nullptr;

/** True while an item of the scene still loads its picture or lays out its path off the
    UI thread. */
bool stillLoading (QQuickWindow* w)
{
    for (const QQuickItem* item : w->contentItem()->findChildren<QQuickItem*>())
        if ((item->inherits ("QQuickImageBase") || item->inherits ("QQuickShape")) && item->property ("status").toInt() == 2)
            return true;
    return false;
}

/** Waits until the window is shown (a hidden one is drawn only for its picture, and laid
    out then), its posted calls are delivered, its layouts solved and its pictures and shapes
    loaded. */
void prepare (QQuickWindow* w)
{
    const char* missed = nullptr;
    if (w->isVisible() && ! QTest::qWaitForWindowExposed (w))
        missed = "was not shown";
    else if (! settleLayouts())
        missed = "kept laying out";
    else if (! processEventsUntil ([w] { return ! stillLoading (w); }))
        missed = "kept loading";
    if (missed != nullptr)
    {
        std::fprintf (stderr, "the window %s\n", missed);
        ++failures;
    }
}

/** One frame's step of every running animation, and what it changed laid out. */
void stepFrame()
{
    animations->step();
    settleLayouts();
}

/** Brings the window's scene to rest before a picture: prepared, then every running
    animation stepped to its end. Some never end (the clock of the splash glow, the orbs and
    the generating glow, the busy waves while a run goes on): after two seconds of steps, more
    than the longest of the others takes, the picture shows them where the steps left them. */
void settle (QQuickWindow* w)
{
    prepare (w);
    for (int frame = 0; animations->isRunning() && frame < 125; ++frame)
        stepFrame();
}

/** A moment part way through the animations that start now: `ms` of steps. */
void settlePartWay (QQuickWindow* w, int ms)
{
    prepare (w);
    for (int t = 0; t < ms; t += 16)
        stepFrame();
}

// The moment the animation clock of the window's decorations is held at, unless a picture
// asks for another.
constexpr double restingClock = 0.0;

void shoot (QQuickWindow* w, const QString& name)
{
    const QImage image = w->grabWindow();
    const QString path = outDir + "/" + name + ".png";
    if (image.isNull() || ! image.save (path))
    {
        std::fprintf (stderr, "could not write %s\n", qPrintable (path));
        ++failures;
    }
}

// Shadows drawn by effects fail silently (a faint source casts a faint shadow), so the
// pictures are also checked where a shadow must show.
void expectDarker (const QImage& image, QPoint shaded, QPoint plain, int by, const char* what)
{
    const int a = qGray (image.pixel (shaded)), b = qGray (image.pixel (plain));
    if (a + by > b)
    {
        std::fprintf (stderr, "%s: expected grey %d to be at least %d below %d\n", what, a, by, b);
        ++failures;
    }
}

void checkSplashGlow (MainWindow& win)
{
    auto* glow = win.window()->findChild<QQuickItem*> ("SplashGlow");
    if (glow == nullptr)
    {
        std::fprintf (stderr, "no splash glow\n");
        ++failures;
        return;
    }
    // Just outside the 80 px disc, which the 80 px logo covers, the teal glow must show.
    const QPointF centre = glow->mapToScene (QPointF (glow->width() / 2, glow->height() / 2));
    const QImage image = win.window()->grabWindow();
    const QRgb near = image.pixel (QPoint (int (centre.x()), int (centre.y()) - 42));
    const QRgb far = image.pixel (QPoint (int (centre.x()), int (centre.y()) - 80));
    if (qGreen (near) < qGreen (far) + 8)
    {
        std::fprintf (stderr, "splash glow not visible: green %d beside the disc, %d away from it\n", qGreen (near), qGreen (far));
        ++failures;
    }
}

void shootWindow (MainWindow& win)
{
    auto* w = win.window();
    w->resize (1400, 900);
    win.show();
    settle (w);
    shoot (w, "window_splash");

    win.set_splash_logo_opacity (1.0f);
    win.set_splash_logo_size (80.0f);
    win.set_splash_text_opacity (1.0f);
    win.set_splash_tagline_opacity (1.0f);
    settle (w);
    shoot (w, "window_splash_full");
    checkSplashGlow (win);

    win.set_splash_fade_opacity (0.0f);
    win.set_splash_visible (false);
    settle (w);
    shoot (w, "window_shell");

    win.set_update_version ("1.15.0");
    win.set_update_available (true);
    win.set_delete_undo_visible (true);
    win.set_toast_message ("Exported \"<b>dreamy</b>.wav\"");
    win.set_toast_type (0);
    win.set_toast_visible (true);
    win.set_master_volume (0.2f);
    settle (w);
    shoot (w, "window_banners_toast_success");

    const char* kinds[] = { "success", "error", "neutral", "warning", "other" };
    const int types[] = { 0, 1, 2, 3, 7 };
    for (int i = 1; i < 5; ++i)
    {
        win.set_toast_type (types[i]);
        win.set_toast_message (QString ("A %1 toast").arg (kinds[i]));
        settle (w);
        shoot (w, QString ("toast_%1").arg (kinds[i]));
    }
    win.set_toast_visible (false);
    win.set_update_available (false);
    win.set_delete_undo_visible (false);
    win.set_selected_mode (1);
    win.set_master_volume (0.0f);
    settle (w);
    shoot (w, "window_custom_mode");

    // The settings button's tooltip, after the pointer has moved onto it and rested there.
    if (const auto* button = findItem (w->contentItem(), "SettingsButton"))
    {
        const QPoint centre = button->mapToScene (QPointF (button->width() / 2, button->height() / 2)).toPoint();
        QTest::mouseMove (w, centre);
        QTest::mouseMove (w, centre + QPoint (2, 2));
    }
    // The tooltip shows after the pointer has rested for a while (a timer of its own).
    const bool tipShown = processEventsUntil ([w] {
        for (const auto* tip : w->findChildren<QObject*> ("HeaderButtonToolTip"))
            if (tip->property ("visible").toBool())
                return true;
        return false;
    });
    if (! tipShown)
    {
        std::fprintf (stderr, "no tooltip on the settings button\n");
        ++failures;
    }
    settle (w);
    shoot (w, "window_tooltip");
    for (auto* tip : w->findChildren<QObject*> ("HeaderButtonToolTip"))
    {
        // The tooltips follow the window's (dark) palette.
        const auto* palette = tip->property ("palette").value<QObject*>();
        const QColor base = palette ? palette->property ("toolTipBase").value<QColor>() : QColor();
        if (base != QColor ("#232025"))
        {
            std::fprintf (stderr, "tooltip background %s is not the window's\n", qPrintable (base.name()));
            ++failures;
        }
    }
    QTest::mouseMove (w, QPoint (700, 600));
    win.hide();
}

/** A pixel's colour is within tolerance of the expected one. */
void expectColour (const QImage& image, QPoint at, QColor expected, int tolerance, const char* what)
{
    const QColor c = image.pixelColor (at);
    if (std::abs (c.red() - expected.red()) > tolerance || std::abs (c.green() - expected.green()) > tolerance
        || std::abs (c.blue() - expected.blue()) > tolerance)
    {
        std::fprintf (stderr, "%s: %s is not near %s\n", what, qPrintable (c.name()), qPrintable (expected.name()));
        ++failures;
    }
}

void shootSettings (MainWindow& win)
{
    auto* w = win.window();
    // The panel centres its card on the content area below the menu bar: that area is 1400 x 900.
    auto* shell = findItem (w->contentItem(), "AppShell");
    const int menu = shell != nullptr ? int (shell->y()) : 0;
    w->resize (1400, 900 + menu);
    win.set_splash_visible (false);
    win.set_toast_visible (false);
    win.set_update_available (false);
    win.set_delete_undo_visible (false);
    win.set_selected_mode (0);
    win.set_app_version ("1.14.0");
    win.show();
    settle (w);
    const QImage closed = w->grabWindow();
    win.set_show_settings (true);
    settle (w);
    shoot (w, "settings_default");
    const QImage open = w->grabWindow();
    // The scrim darkens the window to 40 %; the card face runs from #232025 down to #171418.
    const QPoint outside (200, 450);
    const int before = qGray (closed.pixel (outside)), after = qGray (open.pixel (outside));
    if (std::abs (after - before * 4 / 10) > 3)
    {
        std::fprintf (stderr, "scrim: grey %d over %d is not 40 %%\n", after, before);
        ++failures;
    }
    expectColour (open, QPoint (700, menu + 148), QColor ("#232025"), 3, "card face top");
    expectColour (open, QPoint (700, menu + 752), QColor ("#171418"), 3, "card face bottom");

    win.set_export_format ("flac");
    settle (w);
    shoot (w, "settings_flac");
    win.set_export_format ("wav");
    win.set_checking_for_updates (true);
    settle (w);
    shoot (w, "settings_checking");
    win.set_checking_for_updates (false);

    win.set_library_count (12);
    settle (w);
    if (auto* clear = findItem (w->contentItem(), "ClearLibraryButton"))
    {
        const QPointF at = clear->mapToScene (QPointF (clear->width() / 2, clear->height() / 2));
        QTest::mouseMove (w, at.toPoint());
    }
    settle (w);
    shoot (w, "settings_library_clear_hovered");
    QTest::mouseMove (w, QPoint (100, 850));
    win.set_library_count (0);

    // The developer build's diagnostics lie below the fold: scroll to the end.
    win.set_is_dev_build (true);
    settle (w);
    auto scrollToEnd = [&] {
        if (auto* scroll = findItem (w->contentItem(), "SettingsScroll"))
            if (auto* flick = scroll->property ("contentItem").value<QQuickItem*>())
                flick->setProperty ("contentY", std::max (0.0, flick->property ("contentHeight").toDouble() - flick->height()));
        settle (w);
    };
    scrollToEnd();
    shoot (w, "settings_dev_no_input");
    win.set_has_input_file (true);
    settle (w);
    shoot (w, "settings_dev_active");
    const char* results[][2] = { { "Testing...", "settings_dev_testing" },
                                 { "All 38 modules PASSED", "settings_dev_pass" },
                                 { "Module test FAILED (code -2)", "settings_dev_fail" } };
    for (const auto& r : results)
    {
        win.set_test_result (r[0]);
        settle (w);
        scrollToEnd();
        shoot (w, r[1]);
    }
    win.set_is_dev_build (false);
    settle (w);
    scrollToEnd();
    shoot (w, "settings_footer");

    win.set_show_settings (false);
    w->resize (1100, 700);
    settle (w);
    win.set_show_settings (true);
    settle (w);
    shoot (w, "settings_small_window");
    win.set_show_settings (false);
    win.hide();
}

QImage backdropImage (const vantelo::BackdropParams& params)
{
    const auto picture = vantelo::renderDreamBackdrop (params);
    return QImage (picture.rgba.data(), int (picture.width), int (picture.height), int (picture.width) * 4, QImage::Format_RGBA8888)
        .copy();
}

// The chrome: two backdrop styles, the splash orbs, the open File menu, the volume popup
// at three levels, the error banner, the generating glow and the two mode hosts.
void shootChrome (MainWindow& win)
{
    auto* w = win.window();
    auto& clock = vantelo::ui::AnimationClock::instance();
    w->resize (1400, 900);
    win.show();
    win.set_selected_mode (0);
    win.set_splash_visible (false);
    const vantelo::BackdropParams plain { 1400, 860, 1.0f };
    win.set_backdrop_front (backdropImage (plain));
    settle (w);
    shoot (w, "backdrop_default");
    vantelo::BackdropParams choral = plain;
    choral.color0 = vantelo::theme::styleColor0 ("choral").rgb();
    choral.color1 = vantelo::theme::styleColor1 ("choral").rgb();
    win.set_backdrop_front (backdropImage (choral));
    settle (w);
    shoot (w, "backdrop_choral");
    win.set_backdrop_front (backdropImage (plain));

    clock.hold (12000);
    win.set_splash_fade_opacity (1.0f);
    win.set_splash_logo_opacity (1.0f);
    win.set_splash_text_opacity (1.0f);
    win.set_splash_tagline_opacity (1.0f);
    win.set_splash_visible (true);
    settle (w);
    shoot (w, "window_splash_orbs");
    win.set_splash_visible (false);
    clock.hold (restingClock);

    QTest::mouseClick (w, Qt::LeftButton, Qt::NoModifier, QPoint (16, 20));
    settle (w);
    shoot (w, "menu_file");
    QTest::keyClick (w, Qt::Key_Escape);
    settle (w);

    w->setProperty ("show_master_volume", true);
    for (float v : { 0.0f, 0.5f, 1.0f })
    {
        win.set_master_volume (v);
        settle (w);
        shoot (w, QString ("volume_popup_%1").arg (int (v * 100)));
    }
    w->setProperty ("show_master_volume", false);

    win.set_error_message ("Could not read \"song.mp3\"");
    settle (w);
    shoot (w, "error_banner");
    // The longest messages, wrapped inside their plates, at every window size.
    const QString path = "/home/a-rather-long-user-name/.local/share/Vantelo/Library/vantelo_1765890000000_12.wav";
    win.set_error_message ("Failed to load audio: the result's file " + path
                           + " was changed after it was saved (it holds 10:00 of stereo 44100 Hz audio, the result 30:00 "
                             "of stereo 48000 Hz audio), and the result is no longer in memory. Generate it again from its seed");
    win.set_toast_message ("Failed to delete preset: " + path + ": Permission denied");
    win.set_toast_type (1);
    win.set_toast_visible (true);
    win.set_update_version ("2.0.0-" + QString (90, 'x'));
    win.set_update_available (true);
    for (const auto& [width, height] : { std::pair { 1100, 700 }, { 1280, 800 }, { 1400, 900 }, { 1920, 1080 } })
    {
        w->resize (width, height);
        // The window system answers a resize later: the scene is laid out at the new size once it has.
        processEventsUntil ([w, width = width] { return w->contentItem()->width() == width; });
        settle (w);
        shoot (w, QString ("long_messages_%1x%2").arg (width).arg (height));
    }
    w->resize (1400, 900);
    win.set_update_available (false);
    win.set_toast_visible (false);
    win.set_error_message ("");

    win.set_is_generating (true);
    clock.hold (450); // the glow at its brightest
    settle (w);
    shoot (w, "generating_glow");
    win.set_is_generating (false);
    clock.hold (restingClock);

    win.set_selected_mode (0);
    settlePartWay (w, 150);
    shoot (w, "host_dreamscape_fading_in");
    win.set_selected_mode (1);
    settle (w);
    shoot (w, "host_custom");
    win.set_selected_mode (0);
    if (findItem (w->contentItem(), "AppMenuBar") == nullptr)
    {
        std::fprintf (stderr, "no menu bar\n");
        ++failures;
    }
    win.hide();
}

// The "Add Module" overlay on the catalog's own rows, and the chain-seed dialog.
void shootCatalogAndSeedDialog (MainWindow& win)
{
    auto* w = win.window();
    auto rows = std::make_shared<vantelo::ui::RecordModel<vantelo::ui::ModuleCatalogRow>>();
    win.set_module_catalog_rows (rows);
    auto show = [&] (std::vector<vantelo::ChainItem> chain, const QString& search) {
        const auto view = vantelo::buildCatalogView (chain, search.toStdString());
        std::vector<vantelo::ui::ModuleCatalogRow> records;
        for (const auto& row : view.rows)
            records.push_back (vantelo::catalogRowRecord (row));
        win.set_catalog_search_text (search);
        rows->setRows (std::move (records));
        win.set_catalog_source_only (view.sourceOnly);
    };
    auto item = [] (const char* module) { return vantelo::ChainItem { 0, module, {}, false, false, 0.0f }; };

    win.set_selected_mode (1);
    show ({}, "");
    win.set_showing_catalog (true);
    settle (w);
    shoot (w, "catalog_source_only");

    show ({ item ("paulstretch"), item ("lowpass") }, "");
    // The pointer rests on the second card of the Filter row (eq_parametric).
    QTest::mouseMove (w, QPoint (700, 90 + 101 + 20 + 38 + 122 + 66 + 50));
    settle (w);
    shoot (w, "catalog_full_hovered");
    QTest::mouseMove (w, QPoint (20, 20));

    show ({ item ("paulstretch") }, "rev");
    settle (w);
    shoot (w, "catalog_search");
    show ({ item ("paulstretch") }, "zzz");
    settle (w);
    shoot (w, "catalog_no_match");
    win.set_showing_catalog (false);
    win.set_catalog_search_text ({});

    const QString texts[] = { "", "K6cPiED08Zr3sdyq4uOFhyl", "not a code" };
    const QString errors[] = { "", "", "Invalid chain code" };
    const char* names[] = { "seed_dialog_empty", "seed_dialog_code", "seed_dialog_error" };
    for (int i = 0; i < 3; ++i)
    {
        win.set_seed_modal_text (texts[i]);
        win.set_seed_modal_error (errors[i]);
        win.set_show_seed_modal (true);
        settle (w);
        shoot (w, names[i]);
        win.set_show_seed_modal (false);
    }
    win.set_seed_modal_error ({});
    win.set_selected_mode (0);
}

/** Shows a scene made from QML text in a view of its own and writes its picture under
    `name`; returns the picture (null when the scene did not load). */
QImage shootScene (QQmlEngine& engine, const QString& name, const char* qml)
{
    QQmlComponent component (&engine);
    component.setData (qml, QUrl ("qrc:/screenshot/" + name + ".qml"));
    QQuickView view (&engine, nullptr);
    std::unique_ptr<QObject> root (component.create());
    if (root == nullptr)
    {
        std::fprintf (stderr, "%s\n", qPrintable (component.errorString()));
        ++failures;
        return {};
    }
    view.setContent (QUrl(), &component, root.release());
    view.show();
    settle (&view);
    shoot (&view, name);
    return view.grabWindow();
}

// The input column in each of its states: drop zone, loading card, loaded-input card.
void shootInputPanel (MainWindow& win)
{
    auto* w = win.window();
    win.set_selected_mode (0);
    win.set_splash_visible (false);
    win.show();
    const auto column = [&] (const QString& name) {
        settle (w);
        const QImage image = w->grabWindow().copy (0, 56, 700, 330);
        if (! image.save (outDir + "/" + name + ".png"))
            ++failures;
    };
    // Earlier scenes leave an input loaded; the drop zone shows only without one.
    win.set_has_input_file (false);
    win.set_is_loading_input (false);
    const auto expectHeadline = [&] (const char* text) {
        const auto* headline = findItem (w->contentItem(), "DropZoneHeadline");
        if (! headline || ! headline->isVisible() || headline->property ("text").toString() != text)
        {
            std::fprintf (stderr, "the drop zone does not read \"%s\"\n", text);
            ++failures;
        }
    };
    column ("input_drop_zone");
    expectHeadline ("Drop an audio file here");
    win.set_is_drag_hovering (true);
    column ("input_drop_zone_drag_hover");
    expectHeadline ("Release to import");
    win.set_is_drag_hovering (false);

    QList<float> bars;
    for (int i = 0; i < 60; ++i)
    {
        const float x = float (i) * 3.14159265f / 60.0f;
        bars.append (std::fabs (
            (0.3f * std::sin (3 * x + 0.5f) + 0.15f + 0.15f * std::sin (7 * x + 1.2f) + 0.08f * std::sin (13 * x + 2.8f))
            * std::sin (x)));
    }
    win.set_skeleton_bars (bars);
    win.set_input_file_name ("field recording, harbour at dawn.wav");
    win.set_is_loading_input (true);
    win.set_skeleton_phase (0.0f);
    column ("input_loading_phase_0");
    win.set_skeleton_phase (1.05f);
    column ("input_loading_phase_1");

    QList<float> peaks;
    for (int i = 0; i < 80; ++i)
        peaks.append (0.15f + 0.8f * std::fabs (std::sin (float (i) * 0.21f) * std::cos (float (i) * 0.05f)));
    win.set_input_peaks (peaks);
    win.set_input_duration_text ("0:20");
    win.set_input_elapsed_text ("0:00");
    win.set_is_loading_input (false);
    win.set_has_input_file (true);
    column ("input_card_idle");
    win.set_is_playing_input (true);
    win.set_input_playback_progress (0.42f);
    win.set_input_elapsed_text ("0:08");
    column ("input_card_playing");
    win.set_trim_range_text ("0:00 – 0:20");
    win.set_trim_length_text ("(0:20)");
    win.set_trim_is_full (true);
    win.set_is_trim_editing (true);
    column ("input_card_trim_full");
    win.set_trim_sel_start (0.25f);
    win.set_trim_sel_end (0.75f);
    win.set_trim_range_text ("0:05 – 0:15");
    win.set_trim_length_text ("(0:10)");
    win.set_trim_is_full (false);
    win.set_input_duration_text ("0:10");
    column ("input_card_trim_region");
    if (auto* button = w->findChild<QQuickItem*> ("InputVolumeButton"))
    {
        const QPointF centre = button->mapToScene (QPointF (12, 12));
        QTest::mouseClick (w, Qt::LeftButton, {}, centre.toPoint());
    }
    win.set_input_volume (0.3f);
    column ("input_card_trim_and_volume");
    win.set_is_trim_editing (false);
    column ("input_card_volume");
    win.set_is_generating (true);
    column ("input_card_generating");
    win.set_is_generating (false);
    win.set_is_playing_input (false);
    win.set_input_playback_progress (-1.0f);
    win.hide();
}

// The waveform as the result cards show it: gradient bars and a brightened playhead.
void shootGradientWaveform (QQmlEngine& engine)
{
    shootScene (engine, "waveform_gradient", R"(
        import QtQuick
        import Vantelo
        Rectangle {
            width: 440; height: 120; color: "#171418"
            WaveformView {
                x: 20; y: 20; width: 400; height: 80
                peaks: { const a = []; for (let i = 0; i < 60; ++i) a.push(0.2 + 0.7 * Math.abs(Math.sin(i * 0.3))); return a }
                use_gradient: true
                gradient_start: "#8B5CF6"
                gradient_end: "#4FD1C5"
                play_progress: 0.6
            }
        })");
}

void shootSliders (QQmlEngine& engine)
{
    const QImage image = shootScene (engine, "bare_slider_states", R"(
        import QtQuick
        import QtQuick.Layouts
        import Vantelo
        Rectangle {
            width: 360; height: 260; color: "#171418"
            ColumnLayout {
                x: 30; y: 20; width: 300; spacing: 20
                BareSlider { value: 0 }
                BareSlider { value: 35 }
                BareSlider { value: 100 }
                BareSlider { minimum: 1; maximum: 30; value: 15.5 }
                BareSlider { minimum: 10; maximum: 10; value: 10 }
                BareSlider { value: 60; disabled: true; fill_brush: Recipes.generate_fill(false) }
            }
        })");
    // The first slider's track spans rows 28 to 33; its inner shade darkens the top row.
    if (! image.isNull())
        expectDarker (image, QPoint (200, 28), QPoint (200, 31), 6, "slider track shade");
}

// The Dreamscape page and its dialogs, filled from the real catalog and a few saved presets.
void shootDreamscape (MainWindow& win)
{
    using namespace vantelo::ui;
    auto* w = win.window();
    w->resize (1400, 900);
    win.set_splash_visible (false);
    win.set_selected_mode (0);
    win.set_has_input_file (false);
    win.show();
    settle (w);
    shoot (w, "dreamscape_import_prompt");

    auto styles = std::make_shared<RecordModel<StyleData>>();
    auto presets = std::make_shared<RecordModel<PresetData>>();
    std::vector<StyleData> styleRows;
    for (const auto& st : vantelo::Models::allStyles())
        styleRows.push_back ({ QString::fromStdString (st.id),
                               QString::fromStdString (st.name),
                               QString::fromStdString (st.description),
                               st.id == "choral" });
    styles->setRows (styleRows);
    std::vector<PresetData> presetRows;
    for (const auto& p : vantelo::Models::allPresets())
        presetRows.push_back ({ QString::fromStdString (p.id),
                                QString::fromStdString (p.name),
                                QString::fromStdString (p.description),
                                QString::fromStdString (p.styleId),
                                p.id == "dreamy_voice" });
    presets->setRows (presetRows);
    auto saved = std::make_shared<RecordModel<CustomPresetData>>();
    saved->setRows ({
        { "a",
          "Night Drive",
          "custom",
          "2026-12-14",
          true,
          "moon",
          "Slow chain for late hours",
          true,
          4,
          true,
          QColor ("#3B4FA0"),
          QColor ("#6F86E0") },
        { "b", "Old Seed", "nuage", "2025-03-01", true, "", "", false, 0, false, QColor ("#4FD1C5"), QColor ("#6B46C1") },
        { "c", "Soft Clouds", "nuage", "2026-01-02", false, "", "", false, 0, false, QColor ("#4FD1C5"), QColor ("#6B46C1") },
        { "d",
          "A rather long saved preset name that will not fit",
          "custom",
          "2026-02-02",
          true,
          "flame",
          "A long description that wraps over more than one line and ends in an ellipsis where it runs out of room",
          true,
          12,
          false,
          QColor ("#A04F3B"),
          QColor ("#E0966F") },
    });
    auto pills = std::make_shared<RecordModel<ChainPreviewItemData>>();
    std::vector<ChainPreviewItemData> pillRows;
    for (const auto& m : vantelo::Models::findStyle ("choral")->modules)
        pillRows.push_back ({ QString::fromStdString (m), QString::fromStdString (m), QColor ("#48BB78"), false });
    pillRows[1].bypassed = true; // a bypassed module keeps its pill
    pills->setRows (pillRows);
    win.set_styles (styles);
    win.set_presets (presets);
    win.set_custom_presets (saved);
    win.set_custom_preset_count (4);
    win.set_preview_chain (pills);
    win.set_chaos (40.0f);
    win.set_brightness (20.0f);
    win.set_stretch_intensity (20.0f);
    win.set_target_duration (3.0f);
    win.set_has_input_file (true);
    settle (w);
    shoot (w, "dreamscape_presets");
    win.set_preset_grid_mode (1);
    settle (w);
    shoot (w, "dreamscape_styles");
    win.set_preset_grid_mode (2);
    win.set_active_chain_preset_id ("a");
    win.set_active_chain_preset_name ("Night Drive");
    win.set_active_chain_seed ("4294967295");
    settle (w);
    shoot (w, "dreamscape_saved_banner");
    win.set_active_chain_preset_name (
        "A chain preset whose name is much too long for the banner of the parameters card, so it elides");
    settle (w);
    shoot (w, "dreamscape_banner_elided");
    win.set_active_chain_preset_id ("");
    win.set_active_chain_seed ("");
    win.set_preview_is_random (true);
    win.set_is_generating (true);
    win.set_progress (0.37f);
    win.set_progress_stage ("Spectral Freeze");
    settle (w);
    shoot (w, "dreamscape_generating");
    win.global_platform().set_reduce_motion (true);
    settle (w);
    shoot (w, "dreamscape_generating_reduced_motion");
    win.global_platform().set_reduce_motion (false);
    win.set_is_generating (false);
    win.set_preview_is_random (false);

    win.set_save_modal_module_count (0);
    win.set_show_save_preset_modal (true);
    settle (w);
    shoot (w, "dialog_save_preset");
    win.set_show_save_preset_modal (false);
    win.set_save_modal_chain (pills);
    win.set_save_modal_module_count (int (pillRows.size()));
    win.set_save_modal_duration (12.25f);
    win.set_show_save_preset_modal (true);
    settle (w);
    if (auto* picker = w->findChild<QQuickItem*> ("IconPicker"))
        picker->setProperty ("contentX", 298);
    settle (w);
    shoot (w, "dialog_save_preset_chain_scrolled");
    win.set_show_save_preset_modal (false);
    win.set_delete_confirm_preset_name ("Night Drive");
    win.set_show_delete_confirm (true);
    settle (w);
    shoot (w, "dialog_confirm_delete");
    win.set_show_delete_confirm (false);
    win.hide();
}

void drawIconSheet()
{
    const QStringList names = QDir (":/qt/qml/Vantelo/icons").entryList ({ "*.svg" }, QDir::Files, QDir::Name);
    const int cell = 96, cols = 8;
    QImage sheet (cols * cell, ((int (names.size()) + cols - 1) / cols) * cell, QImage::Format_ARGB32);
    sheet.fill (QColor ("#171418"));
    QPainter p (&sheet);
    p.setPen (QColor ("#AEC3BE"));
    QFont f = p.font();
    f.setPixelSize (9);
    p.setFont (f);
    for (int i = 0; i < names.size(); ++i)
    {
        const QString name = names[i].chopped (4);
        const int x = (i % cols) * cell, y = (i / cols) * cell;
        p.drawImage (x + 24, y + 12, vantelo::ui::IconProvider::render (name, QColor ("#F0F0F2"), QSize (48, 48)));
        p.drawText (QRect (x, y + 66, cell, 20), Qt::AlignCenter, name);
    }
    p.end();
    if (! sheet.save (outDir + "/icons.png"))
        ++failures;
}

// The results column: the empty state, then a Dreamscape and a Custom card in the states a
// user sees (playing, paused, loading, saving, saved, volume row open, a long title, fading in).
void shootResults (MainWindow& win)
{
    using vantelo::ui::ResultData;
    auto* w = win.window();
    win.set_splash_visible (false);
    win.set_selected_mode (0);
    settle (w);
    shoot (win.window(), "results_empty");

    auto model = std::make_shared<vantelo::ui::RecordModel<ResultData>>();
    win.set_results (model);
    auto peaks = [] (int seed) {
        QList<float> p;
        for (int i = 0; i < 80; ++i)
            p.append (0.15f + 0.8f * float (std::abs (std::sin (i * 0.23 + seed) * std::cos (i * 0.07 * seed))));
        return std::make_shared<const QList<float>> (p);
    };
    ResultData dream;
    dream.title = "voice_nuage_123456789_5bcd15";
    dream.duration_text = "3:00";
    dream.style_id = "nuage";
    dream.style_name = "Nuage";
    dream.peaks = peaks (1);
    dream.volume = 1.0f;
    dream.loop_enabled = true;
    ResultData custom = dream;
    custom.title = "voice_custom_2868221301_f4a8f5_with_a_title_far_too_long_for_the_card";
    custom.style_id = "custom";
    custom.style_name = "Custom";
    custom.peaks = peaks (2);
    custom.wave_c1 = QColor ("#1FC88C");
    custom.wave_c2 = QColor ("#02F3EA");
    custom.fill_c1 = QColor ("#006E5C");
    custom.fill_c2 = QColor ("#21A58D");
    custom.accent = QColor ("#21A58D");
    custom.volume = 0.3f;
    custom.loop_enabled = false;
    model->insertRow (0, dream);
    model->insertRow (0, custom);
    win.set_result_count (2);
    win.set_playing_index (0);
    win.set_output_elapsed_text ("1:07");
    win.set_output_playback_progress (0.37f);
    settle (w);
    shoot (win.window(), "results_playing");

    win.set_is_paused (true);
    win.set_exporting_result_index (1);
    settle (w);
    shoot (win.window(), "results_paused_saving");

    win.set_is_paused (false);
    win.set_playing_index (-1);
    win.set_output_playback_progress (-1.0f);
    win.set_exporting_result_index (-1);
    win.set_loading_result_index (1);
    dream.saved = true;
    model->setRow (1, dream);
    custom.saved = true;
    model->setRow (0, custom);
    settle (w);
    shoot (win.window(), "results_loading_saved");

    win.set_loading_result_index (-1);
    if (auto* card = win.window()->contentItem()->findChild<QQuickItem*> ("ResultRow"))
        if (! card->childItems().isEmpty())
            card->childItems().first()->setProperty ("show_volume", true);
    win.set_newest_appear_progress (0.5f);
    settle (w);
    shoot (win.window(), "results_volume_appear");
    win.set_newest_appear_progress (1.0f);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s OUTPUT_DIR [FONTS_DIR]\n", argv[0]);
        return 2;
    }
    QGuiApplication app (argc, argv);
    // Installed before the first window, whose own driver then stays idle.
    SteppedAnimations stepped;
    stepped.install();
    animations = &stepped;
    vantelo::ui::AnimationClock::instance().hold (restingClock);
    outDir = QString::fromLocal8Bit (argv[1]);
    QDir().mkpath (outDir);
    if (argc > 2)
        for (const auto& file : QDir (QString::fromLocal8Bit (argv[2])).entryInfoList ({ "*.ttf" }))
            QFontDatabase::addApplicationFont (file.absoluteFilePath());

    auto win = MainWindow::create();
    if (win->window() == nullptr)
    {
        std::fprintf (stderr, "the window did not load\n");
        return 1;
    }
    win->invoke_force_dark_palette();
    shootWindow (*win);
    shootResults (*win);
    shootSettings (*win);
    shootInputPanel (*win);
    shootDreamscape (*win);
    shootChrome (*win);
    win->show();
    shootCatalogAndSeedDialog (*win);
    win->hide();

    QQmlEngine engine;
    MainWindow::installIconProvider (engine);
    shootSliders (engine);
    shootGradientWaveform (engine);
    drawIconSheet();
    std::printf ("wrote screenshots to %s (%d failures)\n", qPrintable (outDir), failures);
    return failures == 0 ? 0 : 1;
}
