// Starts the window with fixture data and writes PNG files of the window in several
// states, of the shared slider in its states and of every icon, for a reviewer to look at.
// Usage: vantelo_screenshots OUTPUT_DIR [FONTS_DIR]

#include "controller/catalog_controller.h"
#include "core/catalog_rows.h"
#include "icon_provider.h"
#include "main_window.h"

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
    settle();
    shoot (w, "catalog_source_only");

    show ({ item ("paulstretch"), item ("lowpass") }, "");
    // The pointer rests on the second card of the Filter row (eq_parametric).
    QTest::mouseMove (w, QPoint (700, 90 + 101 + 20 + 38 + 122 + 66 + 50));
    settle();
    shoot (w, "catalog_full_hovered");
    QTest::mouseMove (w, QPoint (20, 20));

    show ({ item ("paulstretch") }, "rev");
    settle();
    shoot (w, "catalog_search");
    show ({ item ("paulstretch") }, "zzz");
    settle();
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
        settle();
        shoot (w, names[i]);
        win.set_show_seed_modal (false);
    }
    win.set_seed_modal_error ({});
    win.set_selected_mode (0);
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
    win->show();
    shootCatalogAndSeedDialog (*win);
    win->hide();

    QQmlEngine engine;
    MainWindow::installIconProvider (engine);
    shootSliders (engine);
    drawIconSheet();
    std::printf ("wrote screenshots to %s (%d failures)\n", qPrintable (outDir), failures);
    return failures == 0 ? 0 : 1;
}
