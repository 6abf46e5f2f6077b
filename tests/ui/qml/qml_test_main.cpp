// Runs the Qt Quick tests of tests/ui/qml with the window's QML module and types, and gives
// them `Fixture`: list models filled from plain rows, and a recorder of the window's
// callbacks (each test's engine has a window interface of its own). A warning of a test's
// QML engine (a binding that throws or assigns the wrong type) fails the running test and
// the program.
#include "main_window.h"
#include "record_model.h"
#include "support/event_loop_wait.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>
#include <QTest>

#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN (VanteloPlugin)

namespace
{
using namespace vantelo::ui;

template <typename T>
T fromVariant (const QVariant& v)
{
    return v.value<T>();
}
template <>
[[maybe_unused]] float fromVariant<float> (const QVariant& v)
{
    return float (v.toDouble());
}
template <>
QColor fromVariant<QColor> (const QVariant& v)
{
    return v.typeId() == QMetaType::QString ? QColor (v.toString()) : v.value<QColor>();
}
template <>
[[maybe_unused]] PeakList fromVariant<PeakList> (const QVariant&)
{
    return {};
}

#define FIXTURE_ASSIGN(type, name)                                                                                               \
    if (m.contains (#name))                                                                                                      \
        r.name = fromVariant<type> (m.value (#name));

template <typename Record>
std::vector<Record> rowsOf (const QVariantList& rows, void (*fill) (Record&, const QVariantMap&))
{
    std::vector<Record> out;
    for (const auto& v : rows)
    {
        Record r;
        fill (r, v.toMap());
        out.push_back (r);
    }
    return out;
}
void fillStyle (StyleData& r, const QVariantMap& m)
{
    VANTELO_STYLE_DATA (FIXTURE_ASSIGN)
}
void fillPreset (PresetData& r, const QVariantMap& m)
{
    VANTELO_PRESET_DATA (FIXTURE_ASSIGN)
}
void fillCustom (CustomPresetData& r, const QVariantMap& m)
{
    VANTELO_CUSTOM_PRESET_DATA (FIXTURE_ASSIGN)
}
void fillPill (ChainPreviewItemData& r, const QVariantMap& m)
{
    VANTELO_CHAIN_PREVIEW_ITEM_DATA (FIXTURE_ASSIGN)
}
} // namespace

class Fixture : public QObject
{
    Q_OBJECT
public:
    /** A model of `type` ("StyleData", "PresetData", "CustomPresetData",
        "ChainPreviewItemData") holding the rows; it lives as long as the test program. */
    Q_INVOKABLE QObject* model (const QString& type, const QVariantList& rows)
    {
        QObject* made = nullptr;
        if (type == "StyleData")
            made = keep (rowsOf<StyleData> (rows, fillStyle));
        else if (type == "PresetData")
            made = keep (rowsOf<PresetData> (rows, fillPreset));
        else if (type == "CustomPresetData")
            made = keep (rowsOf<CustomPresetData> (rows, fillCustom));
        else if (type == "ChainPreviewItemData")
            made = keep (rowsOf<ChainPreviewItemData> (rows, fillPill));
        return made;
    }
    /** Replaces the rows of a model made by `model`, row by row. */
    Q_INVOKABLE void setRows (QObject* target, const QVariantList& rows)
    {
        if (auto* m = dynamic_cast<RecordModel<StyleData>*> (target))
            m->setRows (rowsOf<StyleData> (rows, fillStyle));
        else if (auto* p = dynamic_cast<RecordModel<PresetData>*> (target))
            p->setRows (rowsOf<PresetData> (rows, fillPreset));
        else if (auto* c = dynamic_cast<RecordModel<CustomPresetData>*> (target))
            c->setRows (rowsOf<CustomPresetData> (rows, fillCustom));
        else if (auto* q = dynamic_cast<RecordModel<ChainPreviewItemData>*> (target))
            q->setRows (rowsOf<ChainPreviewItemData> (rows, fillPill));
    }
    /** Fills one list property of the window ("save_modal_chain" and the Dreamscape lists). */
    Q_INVOKABLE void setWindowRows (QObject* window, const QString& property, const QVariantList& rows)
    {
        auto* w = qobject_cast<MainWindowInterface*> (window);
        if (w == nullptr)
            return;
        if (property == "styles")
            w->set_styles (make (rowsOf<StyleData> (rows, fillStyle)));
        else if (property == "presets")
            w->set_presets (make (rowsOf<PresetData> (rows, fillPreset)));
        else if (property == "custom_presets")
            w->set_custom_presets (make (rowsOf<CustomPresetData> (rows, fillCustom)));
        else if (property == "preview_chain")
            w->set_preview_chain (make (rowsOf<ChainPreviewItemData> (rows, fillPill)));
        else if (property == "save_modal_chain")
            w->set_save_modal_chain (make (rowsOf<ChainPreviewItemData> (rows, fillPill)));
    }

    /** Records every call of the window callbacks the Dreamscape page and the dialogs fire,
        as "name" or "name(arg, …)", in order. */
    Q_INVOKABLE void record (QObject* window)
    {
        auto* w = qobject_cast<MainWindowInterface*> (window);
        if (w == nullptr)
            return;
        const auto plain = [this] (const char* name) { return [this, name] { log << QString::fromUtf8 (name); }; };
        const auto indexed = [this] (const char* name) {
            return [this, name] (int i) { log << QStringLiteral ("%1(%2)").arg (QString::fromUtf8 (name)).arg (i); };
        };
        w->on_cancel_clicked (plain ("cancel_clicked"));
        w->on_generate_clicked (plain ("generate_clicked"));
        w->on_open_file_clicked (plain ("open_file_clicked"));
        w->on_clear_chain_preset (plain ("clear_chain_preset"));
        w->on_open_chain_seed_in_custom (plain ("open_chain_seed_in_custom"));
        w->on_ambient_slider_changed (plain ("ambient_slider_changed"));
        w->on_ambient_param_changed (plain ("ambient_param_changed"));
        w->on_open_save_preset_modal (plain ("open_save_preset_modal"));
        w->on_confirm_delete_custom_preset (plain ("confirm_delete_custom_preset"));
        w->on_style_selected (indexed ("style_selected"));
        w->on_preset_selected (indexed ("preset_selected"));
        w->on_custom_preset_selected (indexed ("custom_preset_selected"));
        w->on_request_delete_custom_preset (indexed ("request_delete_custom_preset"));
        w->on_delete_custom_preset (indexed ("delete_custom_preset"));
        w->on_save_custom_preset ([this] (const QString& name, const QString& icon, const QString& description) {
            log << QStringLiteral ("save_custom_preset(%1|%2|%3)").arg (name, icon, description);
        });
    }
    Q_INVOKABLE QStringList calls() const { return log; }
    Q_INVOKABLE void clear() { log.clear(); }
    /** Runs the loop until the posted calls are delivered and the layouts solved (delegates
        made, items placed), within a bound; false when the bound passed first. */
    Q_INVOKABLE bool settle() { return settleLayouts(); }

private:
    template <typename Record>
    std::shared_ptr<RecordModel<Record>> make (std::vector<Record> rows)
    {
        auto m = std::make_shared<RecordModel<Record>>();
        m->setRows (std::move (rows));
        return m;
    }
    template <typename Record>
    QObject* keep (std::vector<Record> rows)
    {
        auto m = make (std::move (rows));
        keepCppOwned (m.get());
        kept.push_back (m);
        return m.get();
    }
    std::vector<std::shared_ptr<QObject>> kept;
    QStringList log;
};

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
#define VANTELO_FIELD_FROM_MAP(type, name)                                                                                       \
    if (map.contains (#name))                                                                                                    \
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
            noted << QStringLiteral ("search '%1' showing %2")
                         .arg (w->get_catalog_search_text())
                         .arg (w->get_showing_catalog() ? "true" : "false");
        });
        w->on_pro_add_module ([this] (const QString& id) { noted << "add " + id; });
        w->on_seed_modal_apply ([this] (const QString& code) { noted << "apply '" + code + "'"; });
    }
    Q_INVOKABLE QStringList calls() const
    {
        return noted;
    }
    Q_INVOKABLE void clear_calls()
    {
        noted.clear();
    }

private:
    QStringList noted;
};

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
        w.on_toast_dismissed ([this] { add ("toast_dismissed"); });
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
public:
    int qmlWarnings() const { return warnings; }

public slots:
    void qmlEngineAvailable (QQmlEngine* engine)
    {
        // The engine prints its warnings as well; the test log's own handler would only
        // count them as messages.
        connect (engine, &QQmlEngine::warnings, this, [this] (const QList<QQmlError>& errors) {
            for (const auto& e : errors)
            {
                ++warnings;
                QTest::qFail (qPrintable ("QML warning: " + e.toString()), __FILE__, __LINE__);
            }
        });
        vantelo::ui::MainWindow::registerQmlTypes();
        vantelo::ui::MainWindow::installIconProvider (*engine);
        engine->rootContext()->setContextProperty (QStringLiteral ("Fixture"), &fixture);
        engine->rootContext()->setContextProperty ("Fixtures", new Fixtures (engine));
        auto* recorder = new CallbackRecorder (engine);
        const int windowType = qmlTypeId ("Vantelo", 1, 0, "MainWindow");
        if (auto* w = engine->singletonInstance<vantelo::ui::MainWindowInterface*> (windowType))
            recorder->install (*w);
        engine->rootContext()->setContextProperty ("Recorder", recorder);
    }

private:
    Fixture fixture;
    int warnings = 0;
};

int main (int argc, char** argv)
{
    QTEST_SET_MAIN_SOURCE_PATH
    Setup setup;
    const int failed = quick_test_main_with_setup (argc, argv, "vantelo_qml", QUICK_TEST_SOURCE_DIR, &setup);
    // A warning outside any test function (while a file loads) is counted here too.
    return failed != 0 ? failed : (setup.qmlWarnings() > 0 ? 1 : 0);
}

#include "qml_test_main.moc"
