#include "main_window.h"

#include "icon_provider.h"

#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <mutex>

// Generated with the QML module; calling it also links the module's registration into
// programs that do not import the plugin (the tests).
void qml_register_types_Vantelo();

namespace vantelo::ui
{
namespace
{
// The window whose scene a QML engine shows; engines without a window (tests of single
// components) get fresh defaults of their own.
QHash<QQmlEngine*, MainWindow*>& windowsByEngine()
{
    static QHash<QQmlEngine*, MainWindow*> map;
    return map;
}
} // namespace

MainWindowInterface* MainWindowForeign::create (QQmlEngine* engine, QJSEngine*)
{
    if (auto* w = windowsByEngine().value (engine))
    {
        QQmlEngine::setObjectOwnership (w, QQmlEngine::CppOwnership);
        return w;
    }
    return new MainWindowInterface();
}

Platform* PlatformForeign::create (QQmlEngine* engine, QJSEngine*)
{
    if (auto* w = windowsByEngine().value (engine))
    {
        QQmlEngine::setObjectOwnership (&w->global_platform(), QQmlEngine::CppOwnership);
        return &w->global_platform();
    }
    return new Platform();
}

void MainWindow::registerQmlTypes()
{
    static std::once_flag once;
    std::call_once (once, [] { qml_register_types_Vantelo(); });
}

void MainWindow::installIconProvider (QQmlEngine& e)
{
    e.addImageProvider (QStringLiteral ("vicon"), new IconProvider());
}

MainWindow::MainWindow() = default;

std::shared_ptr<MainWindow> MainWindow::create()
{
    registerQmlTypes();
    // The window's default family: every text that names none of its own is set in Inter.
    QFont font = QGuiApplication::font();
    font.setFamilies ({ QStringLiteral ("Inter") });
    QGuiApplication::setFont (font);
    std::shared_ptr<MainWindow> w (new MainWindow());
    w->engine = std::make_unique<QQmlApplicationEngine>();
    installIconProvider (*w->engine);
    windowsByEngine().insert (w->engine.get(), w.get());
    w->engine->load (QUrl (QStringLiteral ("qrc:/qt/qml/Vantelo/Main.qml")));
    if (auto* qw = w->window())
    {
        // The window icon is the logo, drawn at 256 x 256.
        QImage icon (256, 256, QImage::Format_ARGB32_Premultiplied);
        icon.fill (Qt::transparent);
        QPainter painter (&icon);
        QSvgRenderer (QStringLiteral (":/qt/qml/Vantelo/images/logo.svg")).render (&painter);
        painter.end();
        qw->setIcon (QIcon (QPixmap::fromImage (icon)));
    }
    return w;
}

MainWindow::~MainWindow()
{
    if (engine != nullptr)
    {
        windowsByEngine().remove (engine.get());
        engine.reset();
    }
}

QQuickWindow* MainWindow::window() const
{
    if (engine == nullptr || engine->rootObjects().isEmpty())
        return nullptr;
    return qobject_cast<QQuickWindow*> (engine->rootObjects().constFirst());
}

void MainWindow::show()
{
    if (auto* w = window())
        w->show();
}

void MainWindow::hide()
{
    if (auto* w = window())
        w->hide();
}

void MainWindow::releaseUnusedResources()
{
    if (engine == nullptr)
        return;
    engine->collectGarbage();
    engine->trimComponentCache();
    // The scene graph keeps its pipelines, vertex pools and batches at their largest size
    // until told otherwise; they are made again when views need them.
    if (auto* w = window())
        w->releaseResources();
}

int MainWindow::run()
{
    show();
    const int rc = QGuiApplication::exec();
    hide();
    return rc;
}
} // namespace vantelo::ui
