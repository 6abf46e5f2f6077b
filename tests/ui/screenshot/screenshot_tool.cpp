// Starts the window with fixture data and writes PNG files of the window in several
// states, of the shared slider in its states and of every icon, for a reviewer to look at.
// Usage: vantelo_screenshots OUTPUT_DIR [FONTS_DIR]

#include "icon_provider.h"
#include "main_window.h"
#include "model/data_models.h"
#include "record_model.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTest>

#include <cstdio>

using vantelo::ui::MainWindow;

namespace
{
QString outDir;
int failures = 0;

void settle (int ms = 700)
{
    QTest::qWait (ms);
}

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
    settle (1200);
    shoot (w, "window_splash");

    win.set_splash_logo_opacity (1.0f);
    win.set_splash_logo_size (80.0f);
    win.set_splash_text_opacity (1.0f);
    win.set_splash_tagline_opacity (1.0f);
    settle (1800);
    shoot (w, "window_splash_full");
    checkSplashGlow (win);

    win.set_splash_fade_opacity (0.0f);
    win.set_splash_visible (false);
    settle (1200);
    shoot (w, "window_shell");

    win.set_update_version ("1.15.0");
    win.set_update_available (true);
    win.set_delete_undo_visible (true);
    win.set_toast_message ("Exported \"<b>dreamy</b>.wav\"");
    win.set_toast_type (0);
    win.set_toast_visible (true);
    win.set_master_volume (0.2f);
    settle (900);
    shoot (w, "window_banners_toast_success");

    const char* kinds[] = { "success", "error", "neutral", "warning", "other" };
    const int types[] = { 0, 1, 2, 3, 7 };
    for (int i = 1; i < 5; ++i)
    {
        win.set_toast_type (types[i]);
        win.set_toast_message (QString ("A %1 toast").arg (kinds[i]));
        settle (300);
        shoot (w, QString ("toast_%1").arg (kinds[i]));
    }
    win.set_toast_visible (false);
    win.set_update_available (false);
    win.set_delete_undo_visible (false);
    win.set_selected_mode (1);
    win.set_master_volume (0.0f);
    settle (900);
    shoot (w, "window_custom_mode");

    // The settings button's tooltip, after the pointer has rested on it.
    QTest::mouseMove (w, QPoint (1400 - 56 + 18, 10 + 18));
    settle (1200);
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

void shootSliders (QQmlEngine& engine)
{
    QQmlComponent component (&engine);
    component.setData (R"(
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
        })",
                       QUrl ("qrc:/screenshot/Sliders.qml"));
    QQuickView view (&engine, nullptr);
    std::unique_ptr<QObject> root (component.create());
    if (root == nullptr)
    {
        std::fprintf (stderr, "%s\n", qPrintable (component.errorString()));
        ++failures;
        return;
    }
    view.setContent (QUrl(), &component, root.release());
    view.show();
    settle (500);
    shoot (&view, "bare_slider_states");
    // The first slider's track spans rows 28 to 33; its inner shade darkens the top row.
    expectDarker (view.grabWindow(), QPoint (200, 28), QPoint (200, 31), 6, "slider track shade");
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
    settle (900);
    shoot (w, "dreamscape_import_prompt");

    auto styles = std::make_shared<RecordModel<StyleData>>();
    auto presets = std::make_shared<RecordModel<PresetData>>();
    std::vector<StyleData> styleRows;
    for (const auto& st : vantelo::Models::allStyles())
        styleRows.push_back ({ QString::fromStdString (st.id), QString::fromStdString (st.name), QString::fromStdString (st.description), st.id == "choral" });
    styles->setRows (styleRows);
    std::vector<PresetData> presetRows;
    for (const auto& p : vantelo::Models::allPresets())
        presetRows.push_back ({ QString::fromStdString (p.id), QString::fromStdString (p.name), QString::fromStdString (p.description),
                                QString::fromStdString (p.styleId), p.id == "dreamy_voice" });
    presets->setRows (presetRows);
    auto saved = std::make_shared<RecordModel<CustomPresetData>>();
    saved->setRows ({
        { "a", "Night Drive", "custom", "2026-12-14", true, "moon", "Slow chain for late hours", true, 4, true, QColor ("#3B4FA0"), QColor ("#6F86E0") },
        { "b", "Old Seed", "nuage", "2025-03-01", true, "", "", false, 0, false, QColor ("#4FD1C5"), QColor ("#6B46C1") },
        { "c", "Soft Clouds", "nuage", "2026-01-02", false, "", "", false, 0, false, QColor ("#4FD1C5"), QColor ("#6B46C1") },
        { "d", "A rather long saved preset name that will not fit", "custom", "2026-02-02", true, "flame", "A long description that wraps over more than one line and ends in an ellipsis where it runs out of room", true, 12, false, QColor ("#A04F3B"), QColor ("#E0966F") },
    });
    auto pills = std::make_shared<RecordModel<ChainPreviewItemData>>();
    std::vector<ChainPreviewItemData> pillRows;
    for (const auto& m : vantelo::Models::findStyle ("choral")->modules)
        pillRows.push_back ({ QString::fromStdString (m), QString::fromStdString (m), QColor ("#48BB78") });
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
    settle (900);
    shoot (w, "dreamscape_presets");
    win.set_preset_grid_mode (1);
    settle (600);
    shoot (w, "dreamscape_styles");
    win.set_preset_grid_mode (2);
    win.set_active_chain_preset_id ("a");
    win.set_active_chain_preset_name ("Night Drive");
    win.set_active_chain_seed ("4294967295");
    settle (900);
    shoot (w, "dreamscape_saved_banner");
    win.set_active_chain_preset_name ("A chain preset whose name is much too long for the banner of the parameters card, so it elides");
    settle (300);
    shoot (w, "dreamscape_banner_elided");
    win.set_active_chain_preset_id ("");
    win.set_active_chain_seed ("");
    win.set_preview_is_random (true);
    win.set_is_generating (true);
    win.set_progress (0.37f);
    win.set_progress_stage ("Spectral Freeze");
    settle (900);
    shoot (w, "dreamscape_generating");
    win.global_platform().set_reduce_motion (true);
    settle (300);
    shoot (w, "dreamscape_generating_reduced_motion");
    win.global_platform().set_reduce_motion (false);
    win.set_is_generating (false);
    win.set_preview_is_random (false);

    win.set_save_modal_module_count (0);
    win.set_show_save_preset_modal (true);
    settle (500);
    shoot (w, "dialog_save_preset");
    win.set_show_save_preset_modal (false);
    win.set_save_modal_chain (pills);
    win.set_save_modal_module_count (int (pillRows.size()));
    win.set_save_modal_duration (12.25f);
    win.set_show_save_preset_modal (true);
    settle (500);
    if (auto* picker = w->findChild<QQuickItem*> ("IconPicker"))
        picker->setProperty ("contentX", 298);
    settle (300);
    shoot (w, "dialog_save_preset_chain_scrolled");
    win.set_show_save_preset_modal (false);
    win.set_delete_confirm_preset_name ("Night Drive");
    win.set_show_delete_confirm (true);
    settle (500);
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
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s OUTPUT_DIR [FONTS_DIR]\n", argv[0]);
        return 2;
    }
    QGuiApplication app (argc, argv);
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
    shootDreamscape (*win);

    QQmlEngine engine;
    MainWindow::installIconProvider (engine);
    shootSliders (engine);
    drawIconSheet();
    std::printf ("wrote screenshots to %s (%d failures)\n", qPrintable (outDir), failures);
    return failures == 0 ? 0 : 1;
}
