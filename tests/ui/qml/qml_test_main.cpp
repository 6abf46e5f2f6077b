// Runs the Qt Quick tests of tests/ui/qml with the window's QML module and types.
#include "main_window.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN (VanteloPlugin)

/** Handlers on the input panel's window callbacks that log each call, so that a test can
    see what a view fired (and what the window held at that moment). */
class CallbackRecorder : public QObject
{
    Q_OBJECT
    Q_PROPERTY (QStringList calls READ calls NOTIFY callsChanged)
public:
    using QObject::QObject;
    QStringList calls() const { return log; }
    Q_INVOKABLE void clear()
    {
        log.clear();
        emit callsChanged();
    }
    void add (const QString& call)
    {
        log.append (call);
        emit callsChanged();
    }

    void install (vantelo::ui::MainWindowInterface& w)
    {
        w.on_open_file_clicked ([this] { add ("open_file_clicked"); });
        w.on_clear_input_clicked ([this] { add ("clear_input_clicked"); });
        w.on_input_play_clicked ([this] { add ("input_play_clicked"); });
        w.on_input_seek ([this] (float f) { add (QStringLiteral ("input_seek %1").arg (f)); });
        w.on_input_volume_changed ([this] (float v) { add (QStringLiteral ("input_volume_changed %1").arg (v)); });
        w.on_trim_toggle_clicked ([this] { add ("trim_toggle_clicked"); });
        w.on_trim_reset_clicked ([this] { add ("trim_reset_clicked"); });
        w.on_trim_selection_changed ([this, &w] {
            add (QStringLiteral ("trim_selection_changed %1 %2").arg (w.get_trim_sel_start()).arg (w.get_trim_sel_end()));
        });
    }

signals:
    void callsChanged();

private:
    QStringList log;
};

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void qmlEngineAvailable (QQmlEngine* engine)
    {
        vantelo::ui::MainWindow::registerQmlTypes();
        vantelo::ui::MainWindow::installIconProvider (*engine);
        auto* recorder = new CallbackRecorder (engine);
        const int windowType = qmlTypeId ("Vantelo", 1, 0, "MainWindow");
        if (auto* w = engine->singletonInstance<vantelo::ui::MainWindowInterface*> (windowType))
            recorder->install (*w);
        engine->rootContext()->setContextProperty ("Recorder", recorder);
    }
};

QUICK_TEST_MAIN_WITH_SETUP (vantelo_qml, Setup)

#include "qml_test_main.moc"
