// The window's interface as the controller sees it: every property with its type and
// default, setters that stay silent on equal values, callbacks with one replaceable handler.

#include "main_window_interface.h"
#include "main_window_views.h"

#include <QMetaProperty>
#include "signal_counter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

using vantelo::ui::MainWindowInterface;

namespace
{
// One line of the interface table split into its first three words. A line with fewer words leaves
// the remaining fields empty, and words after the third are dropped.
struct TableEntry
{
    std::string kind, name, type;
};

// Opens the table anew on every call. If the file can't be opened, the first getline fails and the
// result is empty, so count() returns 0 for every kind.
std::vector<TableEntry> readTable()
{
    std::ifstream in (VANTELO_TEST_DIR "/../ui/main_window_interface.txt");
    std::vector<TableEntry> entries;
    std::string line;
    while (std::getline (in, line))
    {
        // Only a '#' in the very first column marks a comment. A line that starts with a space and
        // then '#' would be read as an entry of kind "#".
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words (line);
        TableEntry e;
        words >> e.kind >> e.name >> e.type;
        entries.push_back (e);
    }
    return entries;
}

int count (const std::string& kind)
{
    int n = 0;
    for (const auto& e : readTable())
        n += e.kind == kind;
    return n;
}
} // namespace

TEST (MainWindowInterface, HasEveryPropertyWithItsQtType)
{
    MainWindowInterface w;
    const auto* meta = w.metaObject();
    // Type words with a plain Qt counterpart. A type not listed here goes on to the branches
    // below: "[float]", then a leading "[[", then any other type as a record model.
    const std::map<std::string, QMetaType::Type> scalar {
        { "string", QMetaType::QString }, { "bool", QMetaType::Bool },    { "int", QMetaType::Int },
        { "float", QMetaType::Float },    { "color", QMetaType::QColor }, { "image", QMetaType::QImage },
    };
    // The exact totals also guard the loop below: with an unreadable table it would run over
    // nothing and pass. Adding or removing a table line of these kinds means changing the number
    // here.
    EXPECT_EQ (count ("prop"), 103);
    EXPECT_EQ (count ("cb") + count ("fn"), 77); // 75 callbacks, focus and clear_focus
    for (const auto& e : readTable())
    {
        if (e.kind != "prop")
            continue;
        const int index = meta->indexOfProperty (e.name.c_str());
        // Fatal, because indexOfProperty returns -1 for an unknown name and there would be no
        // valid property to examine.
        ASSERT_GE (index, 0) << e.name;
        const auto prop = meta->property (index);
        EXPECT_TRUE (prop.hasNotifySignal()) << e.name;
        // Only the scalar branch requires the property to be writable; for lists and models just
        // the type and the notify signal are checked.
        if (auto it = scalar.find (e.type); it != scalar.end())
        {
            EXPECT_EQ (prop.metaType().id(), int (it->second)) << e.name;
            EXPECT_TRUE (prop.isWritable()) << e.name;
        }
        else if (e.type == "[float]")
            EXPECT_EQ (prop.metaType(), QMetaType::fromType<QList<float>>()) << e.name;
        else if (e.type.rfind ("[[", 0) == 0)
            EXPECT_EQ (prop.metaType(), QMetaType::fromType<vantelo::ui::ChainParamsModel*>()) << e.name;
        else
            EXPECT_EQ (prop.metaType(), QMetaType::fromType<vantelo::ui::RecordModelBase*>()) << e.name;
    }
}

TEST (MainWindowInterface, StartsWithTheDefaults)
{
    MainWindowInterface w;
    EXPECT_EQ (w.get_app_version(), "1.1.0");
    EXPECT_TRUE (w.get_splash_visible());
    // Exact comparison is fine for the float defaults in this test: they are all whole numbers,
    // which a float holds without rounding.
    EXPECT_EQ (w.get_splash_fade_opacity(), 1.0f);
    EXPECT_EQ (w.get_splash_logo_size(), 64.0f);
    EXPECT_EQ (w.get_selected_mode(), 0);
    EXPECT_EQ (w.get_master_volume(), 1.0f);
    EXPECT_EQ (w.get_input_volume(), 1.0f);
    EXPECT_EQ (w.get_input_elapsed_text(), "0:00");
    EXPECT_EQ (w.get_output_elapsed_text(), "0:00");
    EXPECT_EQ (w.get_input_playback_progress(), -1.0f);
    EXPECT_EQ (w.get_output_playback_progress(), -1.0f);
    EXPECT_EQ (w.get_input_wave_progress(), 1.0f);
    EXPECT_EQ (w.get_newest_appear_progress(), 1.0f);
    EXPECT_EQ (w.get_result_wave_progress(), 1.0f);
    EXPECT_TRUE (w.get_trim_is_full());
    EXPECT_EQ (w.get_trim_sel_start(), 0.0f);
    EXPECT_EQ (w.get_trim_sel_end(), 1.0f);
    EXPECT_EQ (w.get_chaos(), 35.0f);
    EXPECT_EQ (w.get_brightness(), 0.0f);
    EXPECT_EQ (w.get_stretch_intensity(), 20.0f);
    EXPECT_EQ (w.get_target_duration(), 3.0f);
    EXPECT_EQ (w.get_pro_duration(), 5.0f);
    EXPECT_EQ (w.get_stretch_label(), "Stretch");
    EXPECT_EQ (w.get_stretch_unit(), "x");
    EXPECT_EQ (w.get_export_format(), "wav");
    EXPECT_EQ (w.get_export_bitdepth(), 24);
    EXPECT_EQ (w.get_playing_index(), -1);
    EXPECT_EQ (w.get_loading_result_index(), -1);
    EXPECT_EQ (w.get_exporting_result_index(), -1);
    // A valid colour with zero alpha. It differs from a default-constructed QColor, which is
    // invalid, so a setter given this value must find it equal to the default.
    EXPECT_EQ (w.get_save_modal_seed_c1(), QColor (0, 0, 0, 0));
    EXPECT_TRUE (w.get_backdrop_front().isNull());
    // Model properties start out null, whereas the list of peaks below exists from the start and
    // is empty.
    EXPECT_EQ (w.get_results(), nullptr);
    EXPECT_EQ (w.get_chain_params(), nullptr);
    EXPECT_TRUE (w.get_input_peaks().isEmpty());
    EXPECT_FALSE (w.get_toast_visible());
    EXPECT_TRUE (w.get_error_message().isEmpty());
}

TEST (MainWindowInterface, SettersNotifyOnlyOnChange)
{
    MainWindowInterface w;
    SignalCounter chaos (&w, &MainWindowInterface::chaosChanged);
    // Equal to the starting value that the defaults test pins, so no signal may come. If that
    // default changes, this line has to change with it.
    w.set_chaos (35.0f);
    EXPECT_EQ (chaos.count(), 0);
    w.set_chaos (36.0f);
    w.set_chaos (36.0f);
    EXPECT_EQ (chaos.count(), 1);
    // NaN is unequal to itself, so it notifies every time.
    w.set_chaos (std::nanf (""));
    w.set_chaos (std::nanf (""));
    // One signal from the step to 36 and one from each NaN: 1 + 2 = 3.
    EXPECT_EQ (chaos.count(), 3);

    SignalCounter text (&w, &MainWindowInterface::error_messageChanged);
    w.set_error_message ("");
    w.set_error_message (" ");
    w.set_error_message (QString (" "));
    // Of the three calls only the second changes anything: the first matches the empty default,
    // and the third holds the same text in a separately built string.
    EXPECT_EQ (text.count(), 1);

    SignalCounter colour (&w, &MainWindowInterface::save_modal_seed_c1Changed);
    w.set_save_modal_seed_c1 (QColor (0, 0, 0, 0));
    // Differs from the default by a single step of alpha, so the comparison has to include the
    // alpha channel.
    w.set_save_modal_seed_c1 (QColor (0, 0, 0, 1));
    EXPECT_EQ (colour.count(), 1);

    SignalCounter peaks (&w, &MainWindowInterface::input_peaksChanged);
    w.set_input_peaks ({ 0.5f, 1.0f });
    // A new list with the same elements, so equality must be judged by content.
    w.set_input_peaks ({ 0.5f, 1.0f });
    EXPECT_EQ (peaks.count(), 1);

    SignalCounter image (&w, &MainWindowInterface::backdrop_frontChanged);
    QImage a (4, 4, QImage::Format_RGB32);
    // The constructor leaves the pixels uninitialised; filling them gives the later comparison
    // defined contents.
    a.fill (Qt::red);
    // copy() makes a separate buffer, so the two images can only be found equal by comparing their
    // pixels.
    QImage b = a.copy();
    w.set_backdrop_front (a);
    w.set_backdrop_front (b); // same pixels
    EXPECT_EQ (image.count(), 1);
}

TEST (MainWindowInterface, ListPropertiesCompareByIdentity)
{
    MainWindowInterface w;
    SignalCounter spy (&w, &MainWindowInterface::stylesChanged);
    auto model = std::make_shared<vantelo::ui::RecordModel<vantelo::ui::StyleData>>();
    w.set_styles (model);
    w.set_styles (model);
    EXPECT_EQ (spy.count(), 1);
    // Another empty model of the same type: its contents match, yet the pointer differs, and that
    // alone must notify.
    w.set_styles (std::make_shared<vantelo::ui::RecordModel<vantelo::ui::StyleData>>());
    EXPECT_EQ (spy.count(), 2);
    w.set_styles (nullptr);
    EXPECT_EQ (spy.count(), 3);
    EXPECT_EQ (w.styles_model(), nullptr);
}

TEST (MainWindowInterface, CallbacksRunTheLastInstalledHandler)
{
    MainWindowInterface w;
    w.invoke_toast_dismissed(); // no handler: nothing happens
    w.invoke_pro_param_changed (1, 2, 0.5f);

    std::vector<std::string> calls;
    // This handler is replaced before anything is invoked, so no entry beginning with "first" may
    // appear.
    w.on_pro_param_changed ([&] (int item, int param, float v) {
        calls.push_back ("first " + std::to_string (item) + " " + std::to_string (param) + " " + std::to_string (v));
    });
    w.on_pro_param_changed ([&] (int item, int param, float v) {
        calls.push_back ("second " + std::to_string (item) + " " + std::to_string (param) + " " + std::to_string (v));
    });
    w.invoke_pro_param_changed (3, 4, 0.25f);
    w.on_save_custom_preset ([&] (QString name, QString icon, QString description) {
        calls.push_back ((name + "|" + icon + "|" + description).toStdString());
    });
    // Called by name through the meta-object, so the method must be registered there with these
    // argument types. The object lives in the calling thread, so the call runs directly and its
    // entry is present on return.
    QMetaObject::invokeMethod (&w, "invoke_save_custom_preset", Q_ARG (QString, "A"), Q_ARG (QString, "moon"), Q_ARG (QString, "d"));
    // Stops before the indexing below if an entry is missing. Exactly two also shows that the
    // replaced handler did not run beside its successor.
    ASSERT_EQ (calls.size(), 2u);
    EXPECT_EQ (calls[0], "second 3 4 0.250000");
    EXPECT_EQ (calls[1], "A|moon|d");

    // No handler is installed for this request; it is observed as a signal.
    SignalCounter dark (&w, &MainWindowInterface::force_dark_palette_requested);
    w.invoke_force_dark_palette();
    EXPECT_EQ (dark.count(), 1);
}

// A concern's view forwards to the one window: what it writes is what the markup reads, and
// what the markup fires reaches the handler installed through it.
TEST (MainWindowViews, ForwardToTheWholeWindow)
{
    MainWindowInterface w;
    // A const view can still write because its setters are const members and the value ends up in
    // the window, not in the view.
    const vantelo::ui::PlaybackWindow playback (w);
    playback.set_playing_index (2);
    EXPECT_EQ (w.get_playing_index(), 2);
    // Now the other direction: written on the window, read through the view.
    w.set_is_paused (true);
    EXPECT_TRUE (playback.get_is_paused());
    int played = -1;
    playback.on_play_clicked ([&] (int row) { played = row; });
    w.invoke_play_clicked (3);
    EXPECT_EQ (played, 3);

    const vantelo::ui::ResultsWindow results (w);
    auto rows = std::make_shared<vantelo::ui::RecordModel<vantelo::ui::ResultData>>();
    results.set_results (rows);
    // Compares pointers, so the window must hold the very model given to the view and not a copy.
    EXPECT_EQ (w.get_results(), rows);
}

namespace
{
// One probe per member: a view that lacks it makes the probe false instead of failing to build.
template <typename View>
concept ReachesPlayingIndex = requires (View& v)
{
    // The expression is only checked for whether it compiles; it is never run. The same holds for
    // the other probes.
    v.get_playing_index();
};
template <typename View>
concept ReadsSelectedMode = requires (View& v)
{
    v.get_selected_mode();
};
// Kept apart from the reading probe because a view may offer the getter without the setter, as
// SharedWindow does.
template <typename View>
concept WritesSelectedMode = requires (View& v)
{
    v.set_selected_mode (0);
};
template <typename View>
concept ReachesResults = requires (View& v)
{
    v.get_results();
};
template <typename View>
concept HandlesGenerate = requires (View& v)
{
    // Empty braces can initialise the handler parameter, so the probe need not spell out its type.
    v.on_generate_clicked ({});
};
template <typename View>
concept ReachesBackdrop = requires (View& v)
{
    v.set_backdrop_front (QImage());
};

/** The probed members a view reaches, in the probes' order. */
template <typename View>
std::string reach()
{
    // Every name brings its own leading space, so the parts join without separators. A view that
    // can read and write the mode gives " selected_mode selected_mode=", and one that matches no
    // probe gives "".
    std::string r;
    r += ReachesPlayingIndex<View> ? " playing_index" : "";
    r += ReadsSelectedMode<View> ? " selected_mode" : "";
    r += WritesSelectedMode<View> ? " selected_mode=" : "";
    r += ReachesResults<View> ? " results" : "";
    r += HandlesGenerate<View> ? " generate_clicked" : "";
    r += ReachesBackdrop<View> ? " backdrop_front" : "";
    return r;
}
} // namespace

// Each view reaches its own concern's members and none of another's, so a concern that
// touches what it does not own is refused by the compiler; the splash's backdrop is in no view.
// A shared value is written through its owner's view alone: the shared view only reads it.
TEST (MainWindowViews, EachReachesOnlyItsConcernsMembers)
{
    using namespace vantelo::ui;
    const std::pair<std::string, std::string> cases[] = {
        { reach<PlaybackWindow>(), " playing_index" },
        { reach<SharedWindow>(), " selected_mode" },
        { reach<DreamscapeWindow>(), " selected_mode selected_mode=" },
        { reach<ResultsWindow>(), " results" },
        { reach<GenerationWindow>(), " generate_clicked" },
        { reach<SeedsWindow>(), "" },
        { reach<InputWindow>(), "" },
        { reach<ChainEditorWindow>(), "" },
        { reach<CatalogWindow>(), "" },
        { reach<SettingsWindow>(), "" },
    };
    for (const auto& [reached, expected] : cases)
        EXPECT_EQ (reached, expected);
    // The whole window must satisfy every probe. Without this, a probe with a misspelt member
    // would be false everywhere and the empty expectations above would still hold.
    EXPECT_EQ (reach<MainWindowInterface>(), " playing_index selected_mode selected_mode= results generate_clicked backdrop_front");
}
