// The views' style colours and the controller's are one table: for every style (and for an
// id that is not one), the card colours StyleGradients paints and the accent the controller
// tints backdrops and results with are the same.

#include "look/theme.h"
#include "main_window.h"
#include "ui_test_app.h"

#include <QColor>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using vantelo::theme::Color;

QColor qcolor (Color c)
{
    return QColor (c.r, c.g, c.b);
}

class StylePaletteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        uiTestApp();
        window = vantelo::ui::MainWindow::create();
        ASSERT_NE (window->window(), nullptr);
        QQmlComponent component (qmlEngine (window->window()->contentItem()));
        component.setData (
            "import QtQuick\nimport Vantelo\nQtObject {\n"
            "  function row(id) { return [StyleGradients.preset_top_raw(id), StyleGradients.preset_bottom_raw(id),\n"
            "                             StyleGradients.waveform_0_raw(id), StyleGradients.waveform_1_raw(id)] }\n"
            "  function count() { return Object.keys(StyleGradients.table).length }\n}",
            QUrl (QStringLiteral ("qrc:/qt/qml/Vantelo/style_probe.qml")));
        probe.reset (component.create());
        ASSERT_NE (probe, nullptr) << component.errorString().toStdString();
    }

    std::vector<QColor> viewRow (const std::string& id)
    {
        QVariant out;
        QMetaObject::invokeMethod (probe.get(), "row", Q_RETURN_ARG (QVariant, out), Q_ARG (QVariant, QString::fromStdString (id)));
        std::vector<QColor> colours;
        for (const QVariant& v : out.toList())
            colours.push_back (v.value<QColor>());
        return colours;
    }

    void TearDown() override
    {
        probe.reset();
        window.reset();
    }

    std::shared_ptr<vantelo::ui::MainWindow> window;
    std::unique_ptr<QObject> probe;
};

TEST_F (StylePaletteTest, ViewsPaintTheControllersStyleColours)
{
    auto ids = vantelo::theme::cardStyleIds();
    ASSERT_EQ (ids.size(), 21u);
    QVariant count;
    QMetaObject::invokeMethod (probe.get(), "count", Q_RETURN_ARG (QVariant, count));
    EXPECT_EQ (count.toInt(), 21);
    // "random" and an unknown id have no card of their own: both show lumineux's.
    std::vector<std::string> all (ids.begin(), ids.end());
    all.insert (all.end(), { "random", "", "no_such_style" });
    for (const auto& id : all)
    {
        const auto c = vantelo::theme::styleCardColors (id);
        const std::vector<QColor> expected { qcolor (c.top), qcolor (c.bottom), qcolor (c.accent), qcolor (c.wave) };
        EXPECT_EQ (viewRow (id), expected) << id;
        // The accent the controller uses is the colour the view gives the style's icon and wave.
        EXPECT_EQ (qcolor (vantelo::theme::styleAccent (id)), viewRow (id)[2]) << id;
    }
    // Recorded values, so a change to the one table shows here as well.
    EXPECT_EQ (viewRow ("chaud")[1], QColor ("#E45C38"));
    EXPECT_EQ (viewRow ("sacred")[3], QColor ("#FDCF00"));
    EXPECT_EQ (vantelo::theme::styleAccent ("random").rgb(), 0x00C7A1u);
    EXPECT_EQ (vantelo::theme::styleColor0 ("no_such_style").rgb(), 0x38B2ACu);
}
} // namespace
