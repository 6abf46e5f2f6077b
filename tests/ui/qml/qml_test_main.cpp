// Runs the Qt Quick tests of tests/ui/qml with the window's QML module and types.
#include "main_window.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN (VanteloPlugin)

namespace
{
template <typename T> T fromVariant (const QVariant& v) { return v.value<T>(); }
template <> QColor fromVariant<QColor> (const QVariant& v)
{
    return v.typeId() == QMetaType::QString ? QColor (v.toString()) : v.value<QColor>();
}
} // namespace

// Test data that views can show without a controller: `Fixtures` in every test's context.
class Fixtures : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    /** Gives the window's catalog rows; each row is an object of field values, the fields it
        leaves out keep their defaults. */
    Q_INVOKABLE void set_catalog_rows (QObject* window, const QVariantList& rows)
    {
        auto* w = qobject_cast<vantelo::ui::MainWindowInterface*> (window);
        if (w == nullptr)
            return;
        if (w->get_module_catalog_rows() == nullptr)
            w->set_module_catalog_rows (std::make_shared<vantelo::ui::RecordModel<vantelo::ui::ModuleCatalogRow>>());
        std::vector<vantelo::ui::ModuleCatalogRow> records;
        for (const auto& v : rows)
        {
            const auto map = v.toMap();
            vantelo::ui::ModuleCatalogRow r;
#define VANTELO_FIELD_FROM_MAP(type, name) \
    if (map.contains (#name))               \
        r.name = fromVariant<type> (map.value (#name));
            VANTELO_MODULE_CATALOG_ROW (VANTELO_FIELD_FROM_MAP)
#undef VANTELO_FIELD_FROM_MAP
            records.push_back (r);
        }
        w->get_module_catalog_rows()->setRows (std::move (records));
    }

    /** From now on notes every call of the callbacks the catalog overlay and the seed dialog
        fire, with what the window holds at that moment. */
    Q_INVOKABLE void record_calls (QObject* window)
    {
        auto* w = qobject_cast<vantelo::ui::MainWindowInterface*> (window);
        if (w == nullptr)
            return;
        w->on_catalog_search_changed ([this, w] {
            noted << QStringLiteral ("search '%1' showing %2").arg (w->get_catalog_search_text()).arg (w->get_showing_catalog() ? "true" : "false");
        });
        w->on_pro_add_module ([this] (const QString& id) { noted << "add " + id; });
        w->on_seed_modal_apply ([this] (const QString& code) { noted << "apply '" + code + "'"; });
    }
    Q_INVOKABLE QStringList calls() const { return noted; }
    Q_INVOKABLE void clear_calls() { noted.clear(); }

private:
    QStringList noted;
};

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void qmlEngineAvailable (QQmlEngine* engine)
    {
        vantelo::ui::MainWindow::registerQmlTypes();
        vantelo::ui::MainWindow::installIconProvider (*engine);
        engine->rootContext()->setContextProperty ("Fixtures", new Fixtures (engine));
    }
};

QUICK_TEST_MAIN_WITH_SETUP (vantelo_qml, Setup)

#include "qml_test_main.moc"
