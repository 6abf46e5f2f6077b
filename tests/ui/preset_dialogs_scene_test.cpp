// The save-preset dialog inside the real window: what the user typed lives in the window
// root, so it outlives the dialog until Save or Cancel clears it, and Save reaches the
// window's callback with the three fields in order.

#include "find_item.h"
#include "main_window.h"
#include "scene_waits.h"
#include "support/event_loop_wait.h"
#include "ui_test_app.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

using vantelo::ui::MainWindow;

namespace
{
void clickCentre (QQuickWindow* w, QQuickItem* item)
{
    const QPoint p = item->mapToScene (QPointF (item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseClick (w, Qt::LeftButton, Qt::NoModifier, p);
}
} // namespace

TEST (PresetDialogsScene, TypedFieldsOutliveTheDialogUntilItCloses)
{
    uiTestApp();
    auto window = MainWindow::create();
    QQuickWindow* w = window->window();
    ASSERT_NE (w, nullptr);
    window->show();
    window->set_splash_visible (false);
    QStringList saved;
    window->on_save_custom_preset ([&] (const QString& n, const QString& i, const QString& d) { saved << n << i << d; });

    window->set_show_save_preset_modal (true);
    settle();
    QQuickItem* name = findItem (w->contentItem(), "NameInput");
    ASSERT_NE (name, nullptr);
    clickCentre (w, name);
    for (const char c : std::string ("Night"))
        QTest::keyClick (w, c);
    clickCentre (w, findItem (w->contentItem(), "IconCell_moon"));
    settle();
    // The dialog goes (as it would for a moment) and comes back with the typing kept.
    window->set_show_save_preset_modal (false);
    settle();
    EXPECT_EQ (findItem (w->contentItem(), "SavePresetModal"), nullptr);
    window->set_show_save_preset_modal (true);
    settle();
    QQuickItem* dialog = findItem (w->contentItem(), "SavePresetModal");
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->property ("preset_name").toString(), QStringLiteral ("Night"));
    EXPECT_EQ (dialog->property ("selected_icon").toString(), QStringLiteral ("moon"));

    clickCentre (w, findItem (w->contentItem(), "SaveButton"));
    settle();
    EXPECT_EQ (saved, (QStringList { "Night", "moon", "" }));
    EXPECT_FALSE (window->get_show_save_preset_modal());

    // Reopened after a save: empty fields and the link icon.
    window->set_show_save_preset_modal (true);
    settle();
    dialog = findItem (w->contentItem(), "SavePresetModal");
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (dialog->property ("preset_name").toString().isEmpty());
    EXPECT_EQ (dialog->property ("selected_icon").toString(), QStringLiteral ("link"));
    clickCentre (w, findItem (w->contentItem(), "CancelButton"));
    settle();
    EXPECT_FALSE (window->get_show_save_preset_modal());
    window->hide();
}
