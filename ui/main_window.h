#pragma once
// The window: its interface of properties and callbacks (generated from
// main_window_interface.txt), its `Platform` global, and the Qt Quick scene that shows it.
// Views are QML files that bind to the singleton `MainWindow` and to nothing else.

#include "main_window_interface.h"
#include "platform.h"

#include <QtQml/qqml.h>

#include <memory>

class QJSEngine;
class QQmlApplicationEngine;
class QQmlEngine;
class QQuickWindow;

namespace vantelo::ui
{
class MainWindow : public MainWindowInterface
{
    Q_OBJECT
public:
    /** Builds the window: globals, every property at its default, the scene with its
        bindings, trackers and timer. Needs a QGuiApplication. The window is not shown. */
    static std::shared_ptr<MainWindow> create();
    ~MainWindow() override;

    Platform& global_platform() { return platform; }
    /** The Qt window behind the scene; null if the scene failed to load. */
    QQuickWindow* window() const;
    void show();
    void hide();
    /** Gives back what views that are gone left behind: collected script objects, unused
        component data and the scene graph's cached graphics resources. For after a large
        part of the window has been taken down (the results list cleared). */
    void releaseUnusedResources();
    /** Shows the window, runs the event loop until the last window closes, hides it. */
    int run();

    /** Makes the QML module's types known to programs that do not import its plugin (the
        tests); `installIconProvider` gives an engine the window's icons. */
    static void registerQmlTypes();
    static void installIconProvider (QQmlEngine& engine);

private:
    MainWindow();
    Platform platform;
    std::unique_ptr<QQmlApplicationEngine> engine;
};

// The two singletons that belong to a window, declared here so that the QML tools see their
// properties: each engine that shows a window's scene gets that window's interface and
// platform; engines without a window (tests of single components) get fresh defaults.
struct MainWindowForeign
{
    Q_GADGET
    QML_FOREIGN (vantelo::ui::MainWindowInterface)
    QML_NAMED_ELEMENT (MainWindow)
    QML_SINGLETON
public:
    static MainWindowInterface* create (QQmlEngine* engine, QJSEngine*);
};

struct PlatformForeign
{
    Q_GADGET
    QML_FOREIGN (vantelo::ui::Platform)
    QML_NAMED_ELEMENT (Platform)
    QML_SINGLETON
public:
    static Platform* create (QQmlEngine* engine, QJSEngine*);
};
} // namespace vantelo::ui
