// Runs the Qt Quick tests of tests/ui/qml with the window's QML module and types.
#include "main_window.h"

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN (VanteloPlugin)

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void qmlEngineAvailable (QQmlEngine* engine)
    {
        vantelo::ui::MainWindow::registerQmlTypes();
        vantelo::ui::MainWindow::installIconProvider (*engine);
    }
};

QUICK_TEST_MAIN_WITH_SETUP (vantelo_qml, Setup)

#include "qml_test_main.moc"
