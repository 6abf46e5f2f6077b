// The Dreamscape concern on a real (offscreen) window with the real catalog, preset store
// and 32 ms spring timer: start-up, styles and presets, the mode round trip, the chain
// preview and banner, saved presets (cards, saving, deleting, applying) and the hand-over
// of a chain preset to a generation.

#include "controller/app_controller.h"
#include "controller/dreamscape_controller.h"
#include "controller/settings_controller.h"
#include "controller_test_app.h"
#include "main_window.h"
#include "model/quoted_name.h"
#include "record_model.h"
#include "shown_text.h"
#include "support/catalog_lookup.h"
#include "support/other_user.h"
#include "ui/find_item.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace vantelo;
using vantelo::ui::MainWindow;

namespace
{
CustomPresetDef chainPresetDef (const std::string& name, uint32_t seed, double minutes)
{
    std::vector<ChainItem> chain { Models::makeManualChainItem ("paulstretch", 0),
                                   Models::makeManualChainItem ("reverb", 1),
                                   Models::makeManualChainItem ("delay", 2) };
    chain[1].bypassed = true;
    CustomPresetDef p;
    p.name = name;
    p.styleId = "custom";
    p.proSeed = seed;
    p.targetDuration = minutes;
    p.chainJSON = Models::serializeChain (chain);
    p.icon = "moon";
    return p;
}

/** Runs the loop until the window has reported its mode and size to the controller (the
    window's trackers do so from the loop, after the change); false after the bound. */
bool windowTrackersCaughtUp (MainWindow& w)
{
    QObject* shell = w.window();
    return processEventsUntil ([&w, shell] {
        return shell->property ("seen_mode").toInt() == w.get_selected_mode()
            && shell->property ("seen_backdrop_w") == shell->property ("backdrop_w")
            && shell->property ("seen_backdrop_h") == shell->property ("backdrop_h");
    });
}

/** A started controller in scratch folders; presets given here are in the store first. */
struct Started
{
    explicit Started (const std::string& tag, const std::vector<CustomPresetDef>& stored = {}) : env (tag)
    {
        controllerTestApp();
        PresetManager store;
        for (const auto& p : stored)
            store.saveCustomPreset (p);
        window = MainWindow::create();
        controller = std::make_unique<AppController> (window);
        controller->initialize();
    }
    ~Started()
    {
        // The window's trackers report changes from the loop: let them run while the
        // handlers' owner still exists.
        EXPECT_TRUE (trackersCaughtUp());
        controller.reset();
        window.reset();
    }
    DreamscapeController& d() { return controller->dreamscape(); }
    MainWindow& w() { return *window; }
    /** Runs the loop until every spring has settled and the window's trackers have
        reported what changed (within a bound). */
    void settle()
    {
        EXPECT_TRUE (processEventsUntil ([this] { return controller->springs().empty(); })) << "the springs never settled";
        EXPECT_TRUE (trackersCaughtUp());
    }
    bool trackersCaughtUp() { return windowTrackersCaughtUp (*window); }
    /** Selects a mode and runs the loop until the controller has been told. */
    void selectMode (int mode)
    {
        window->set_selected_mode (mode);
        EXPECT_TRUE (trackersCaughtUp());
    }
    /** Runs the loop until a preset's spring has moved the Variation slider off `from`. */
    void springMoved (float from)
    {
        EXPECT_TRUE (processEventsUntil ([this, from] { return window->get_chaos() != from; }))
            << "no spring moved the Variation slider";
    }
    int markedPresets()
    {
        int n = 0;
        for (const auto& r : w().get_presets()->rows())
            n += r.selected ? 1 : 0;
        return n;
    }
    std::vector<std::string> pills()
    {
        std::vector<std::string> ids;
        for (const auto& r : w().get_preview_chain()->rows())
            ids.push_back (r.module_id.toStdString());
        return ids;
    }
    template <typename Model>
    static std::vector<bool> bypassFlags (const Model& model)
    {
        std::vector<bool> flags;
        for (const auto& r : model->rows())
            flags.push_back (r.bypassed);
        return flags;
    }

    ScratchEnvironment env;
    std::shared_ptr<MainWindow> window;
    std::unique_ptr<AppController> controller;
};
} // namespace

TEST (DreamscapeController, StartUpMarksDreamyVoiceAndSpringsTheSliders)
{
    Started s ("start");
    EXPECT_EQ (s.d().selectedStyleIndex(), styleIndexOf ("choral"));
    const auto presets = s.w().get_presets();
    ASSERT_EQ (presets->count(), static_cast<int> (Models::allPresets().size()));
    EXPECT_TRUE (presets->row (presetRowOf ("dreamy_voice")).selected);
    EXPECT_EQ (s.markedPresets(), 1);
    EXPECT_TRUE (s.w().get_styles()->row (styleIndexOf ("choral")).selected);
    // The sliders reach the preset's values only over the timer's steps.
    EXPECT_FLOAT_EQ (s.w().get_chaos(), 35.0f);
    s.settle();
    EXPECT_FLOAT_EQ (s.w().get_chaos(), 40.0f);
    EXPECT_FLOAT_EQ (s.w().get_brightness(), 20.0f);
    EXPECT_FLOAT_EQ (s.w().get_stretch_intensity(), 20.0f);
    EXPECT_FLOAT_EQ (s.w().get_target_duration(), 3.0f);
    EXPECT_EQ (s.pills(), Models::allStyles()[static_cast<size_t> (styleIndexOf ("choral"))].modules);
    EXPECT_EQ (s.w().get_stretch_label().toStdString(), Models::findStyle ("choral")->macroLabel);
}

TEST (DreamscapeController, StylesPresetsAndModes)
{
    Started s ("choice", { chainPresetDef ("Night", 3000000000u, 7.0) });
    s.settle();
    auto& w = s.w();

    // A style: the sliders stay, no preset is marked, the pills are the style's modules.
    const int nuage = styleIndexOf ("nuage");
    w.invoke_style_selected (nuage);
    EXPECT_EQ (s.d().selectedStyleIndex(), nuage);
    EXPECT_EQ (s.markedPresets(), 0);
    EXPECT_FLOAT_EQ (w.get_chaos(), 40.0f);
    EXPECT_EQ (s.pills(), Models::findStyle ("nuage")->modules);

    // Indexes outside the style list are ignored, from any caller.
    for (int bad : { -1, static_cast<int> (Models::allStyles().size()), 1 << 20 })
    {
        w.invoke_style_selected (bad);
        EXPECT_EQ (s.d().selectedStyleIndex(), nuage) << bad;
    }
    // So are preset rows outside the list.
    w.invoke_preset_selected (-1);
    w.invoke_preset_selected (w.get_presets()->count());
    EXPECT_EQ (s.d().selectedPresetIndex(), -1);

    // The random style shows the note instead of pills.
    w.invoke_style_selected (styleIndexOf ("random"));
    EXPECT_TRUE (w.get_preview_is_random());
    EXPECT_TRUE (s.pills().empty());

    // A preset of another style selects that style and springs the sliders.
    const int row = presetRowOf ("dreamy_voice");
    w.invoke_preset_selected (row);
    EXPECT_EQ (s.d().selectedStyleIndex(), styleIndexOf ("choral"));
    EXPECT_FALSE (w.get_preview_is_random());
    EXPECT_EQ (s.markedPresets(), 1);
    EXPECT_TRUE (w.get_presets()->row (row).selected);

    // Firing mode_changed with the current mode does nothing.
    w.invoke_mode_changed (0);
    EXPECT_EQ (s.d().selectedPresetIndex(), row);

    // Round trip holding a chain preset: everything comes back at once.
    s.settle();
    w.invoke_custom_preset_selected (0);
    ASSERT_TRUE (s.d().activeChainPreset().has_value());
    s.settle();
    w.set_chaos (12.5f); // a value set by hand on the window, kept through the trip
    s.selectMode (1);
    w.set_brightness (-70.0f); // Custom mode does not touch the Dreamscape values …
    s.selectMode (0);
    EXPECT_FLOAT_EQ (w.get_chaos(), 12.5f);
    EXPECT_FLOAT_EQ (w.get_brightness(), 20.0f); // … the saved ones return
    ASSERT_TRUE (s.d().activeChainPreset().has_value());
    EXPECT_EQ (w.get_active_chain_preset_name(), QStringLiteral ("Night"));
    EXPECT_EQ (w.get_active_chain_seed(), QStringLiteral ("3000000000"));
    EXPECT_EQ (s.pills(), (std::vector<std::string> { "paulstretch", "reverb", "delay" }));
    EXPECT_TRUE (w.get_custom_presets()->row (0).active);
}

TEST (DreamscapeController, PresetSpringsYieldToTheUserAndEndBeforeCustomMode)
{
    Started s ("springs");
    s.settle();
    auto& w = s.w();
    // A drag during a spring keeps the user's value.
    w.invoke_style_selected (styleIndexOf ("nuage"));
    w.invoke_preset_selected (presetRowOf ("dreamy_voice"));
    s.settle();
    const int other = [] {
        for (size_t i = 0; i < Models::allPresets().size(); ++i)
            if (Models::allPresets()[i].chaos != 40)
                return static_cast<int> (i);
        return -1;
    }();
    ASSERT_GE (other, 0);
    const auto& target = Models::allPresets()[static_cast<size_t> (other)];
    w.set_target_duration (29.0f); // far from any preset's length
    w.invoke_preset_selected (other);
    // The Duration reads the preset's length at once; the character sliders glide there.
    EXPECT_FLOAT_EQ (w.get_target_duration(), target.targetDuration);
    EXPECT_FALSE (s.controller->springs().isRunning ("preset-duration"));
    EXPECT_TRUE (s.controller->springs().isRunning ("preset-chaos"));
    s.springMoved (w.get_chaos());
    w.set_chaos (5.0f);
    w.invoke_ambient_param_changed();
    s.settle();
    EXPECT_FLOAT_EQ (w.get_chaos(), 5.0f);
    EXPECT_FLOAT_EQ (w.get_target_duration(), target.targetDuration);

    // Leaving mid-spring: the targets are reached first and saved, and come back.
    w.invoke_preset_selected (presetRowOf ("dreamy_voice"));
    s.springMoved (5.0f);
    s.selectMode (1);
    EXPECT_TRUE (s.controller->springs().empty());
    EXPECT_FLOAT_EQ (w.get_chaos(), 40.0f);
    w.set_chaos (77.0f);
    s.selectMode (0);
    EXPECT_FLOAT_EQ (w.get_chaos(), 40.0f);
    EXPECT_EQ (s.markedPresets(), 1);
}

TEST (DreamscapeController, CardsBannerAndPreviewOfSavedPresets)
{
    CustomPresetDef plain;
    plain.name = "Plain";
    plain.styleId = "nuage";
    plain.chaos = 60;
    plain.brightness = -30;
    plain.stretchIntensity = 50;
    plain.targetDuration = 8.0;
    plain.description = "calm";
    CustomPresetDef seedOnly;
    seedOnly.name = "Seedy";
    seedOnly.styleId = "custom";
    seedOnly.proSeed = 77;
    seedOnly.targetDuration = 0.5;
    Started s ("cards", { chainPresetDef ("Chain", 1, 45.0), chainPresetDef ("Zero", 0, 0.2), plain, seedOnly });
    s.settle();
    auto& w = s.w();
    const auto cards = w.get_custom_presets();
    ASSERT_EQ (cards->count(), 4);
    EXPECT_EQ (w.get_custom_preset_count(), 4);
    const auto& chain = cards->row (0);
    EXPECT_TRUE (chain.has_chain);
    EXPECT_TRUE (chain.has_seed);
    EXPECT_EQ (chain.module_count, 3);
    EXPECT_EQ (chain.date.size(), 10); // the day of the store's full date
    EXPECT_EQ (chain.seed_c1, QColor ("#006E5C"));
    EXPECT_EQ (chain.seed_c2, QColor ("#21A58D"));
    EXPECT_EQ (cards->row (1).seed_c1, QColor ("#4FD1C5")); // a chain without a seed
    EXPECT_EQ (cards->row (1).seed_c2, QColor ("#6B46C1"));
    EXPECT_FALSE (cards->row (2).has_seed);
    EXPECT_EQ (cards->row (2).module_count, 0);
    EXPECT_TRUE (cards->row (3).has_seed);
    EXPECT_FALSE (cards->row (3).has_chain);

    // A chain preset: banner, pills (the bypassed module too), seeds, clamped duration.
    w.invoke_custom_preset_selected (0);
    EXPECT_EQ (w.get_active_chain_module_count(), 3);
    EXPECT_EQ (w.get_seed_text(), QStringLiteral ("1"));
    EXPECT_EQ (w.get_pro_seed_text(), QStringLiteral ("1"));
    EXPECT_EQ (w.get_preset_grid_mode(), 2);
    EXPECT_TRUE (cards->row (0).active);
    EXPECT_EQ (s.pills(), (std::vector<std::string> { "paulstretch", "reverb", "delay" }));
    EXPECT_EQ (s.bypassFlags (w.get_preview_chain()), (std::vector<bool> { false, true, false }));
    s.settle();
    EXPECT_FLOAT_EQ (w.get_target_duration(), 30.0f);
    w.invoke_custom_preset_selected (1);
    s.settle();
    EXPECT_FLOAT_EQ (w.get_target_duration(), 0.5f);

    // A Dreamscape preset after it: banner gone, style and sliders set, card marked.
    w.invoke_custom_preset_selected (2);
    EXPECT_FALSE (s.d().activeChainPreset().has_value());
    EXPECT_TRUE (w.get_active_chain_preset_id().isEmpty());
    EXPECT_EQ (s.d().selectedStyleIndex(), styleIndexOf ("nuage"));
    EXPECT_TRUE (cards->row (2).active);
    s.settle();
    EXPECT_FLOAT_EQ (w.get_chaos(), 60.0f);
    EXPECT_FLOAT_EQ (w.get_brightness(), -30.0f);
    // A hand move drops the mark; Duration alone (no slider_changed) would not.
    w.invoke_ambient_slider_changed();
    EXPECT_FALSE (cards->row (2).active);
    EXPECT_TRUE (s.d().selectedCustomPresetId().empty());

    // A chain preset dropped by a hand move and by the banner's close button.
    w.invoke_custom_preset_selected (0);
    w.invoke_ambient_slider_changed();
    EXPECT_FALSE (s.d().activeChainPreset().has_value());
    w.invoke_custom_preset_selected (0);
    w.invoke_clear_chain_preset();
    EXPECT_TRUE (w.get_active_chain_seed().isEmpty());
    EXPECT_EQ (w.get_active_chain_module_count(), 0);
    EXPECT_EQ (s.pills(), Models::findStyle ("nuage")->modules);
    EXPECT_FALSE (cards->row (0).active);

    // A seed-only preset opens Custom mode with at least a minute.
    w.invoke_custom_preset_selected (3);
    EXPECT_EQ (w.get_selected_mode(), 1);
    EXPECT_FLOAT_EQ (w.get_pro_duration(), 1.0f);
    w.invoke_custom_preset_selected (4); // outside the list
    w.invoke_custom_preset_selected (-1);
}

TEST (DreamscapeController, BannerSeedIsUnsigned)
{
    Started s ("banner", { chainPresetDef ("Big", 4294967295u, 3.0) });
    s.w().invoke_custom_preset_selected (0);
    EXPECT_EQ (s.w().get_active_chain_seed(), QStringLiteral ("4294967295"));
    EXPECT_EQ (s.w().get_active_chain_preset_id().toStdString(), s.d().customPresets()[0].id);
}

TEST (DreamscapeController, SavingInBothModesAndWithAChainPreset)
{
    Started s ("save", { chainPresetDef ("Night", 42, 6.0) });
    s.settle();
    auto& w = s.w();

    // Dreamscape: the dialog lists the style's modules; the save stores style and sliders.
    w.invoke_style_selected (styleIndexOf ("nuage"));
    w.set_chaos (37.9f);
    w.set_brightness (-12.6f);
    w.set_stretch_intensity (55.5f);
    w.invoke_open_save_preset_modal();
    EXPECT_TRUE (w.get_show_save_preset_modal());
    EXPECT_EQ (w.get_save_modal_style_id(), QStringLiteral ("nuage"));
    EXPECT_EQ (w.get_save_modal_module_count(), static_cast<int> (Models::findStyle ("nuage")->modules.size()));
    EXPECT_FALSE (w.get_save_modal_use_seed_colors());
    w.invoke_save_custom_preset ("", "moon", ""); // an empty name saves nothing
    EXPECT_EQ (s.d().customPresets().size(), 1u);
    w.invoke_save_custom_preset ("Mine", "moon", "soft");
    ASSERT_EQ (s.d().customPresets().size(), 2u);
    const auto& mine = s.d().customPresets()[1];
    EXPECT_EQ (mine.styleId, "nuage");
    EXPECT_EQ (mine.chaos, 37);
    EXPECT_EQ (mine.brightness, -12);
    EXPECT_EQ (mine.stretchIntensity, 55);
    EXPECT_EQ (mine.icon, "moon");
    EXPECT_EQ (mine.description, "soft");
    EXPECT_EQ (w.get_custom_presets()->count(), 2);
    EXPECT_EQ (w.get_custom_preset_count(), 2);
    EXPECT_TRUE (w.get_show_save_preset_modal()); // closing is the dialog's business

    // With a chain preset applied the dialog lists its chain and the save stores it.
    w.invoke_custom_preset_selected (0);
    w.invoke_open_save_preset_modal();
    EXPECT_EQ (w.get_save_modal_style_id(), QStringLiteral ("custom"));
    EXPECT_EQ (w.get_save_modal_module_count(), 3);
    EXPECT_EQ (w.get_save_modal_chain()->count(), 3);
    EXPECT_EQ (s.bypassFlags (w.get_save_modal_chain()), (std::vector<bool> { false, true, false }));
    w.invoke_save_custom_preset ("Copy", "link", "");
    ASSERT_EQ (s.d().customPresets().size(), 3u);
    const auto& copy = s.d().customPresets()[2];
    EXPECT_EQ (copy.styleId, "custom");
    EXPECT_EQ (copy.proSeed, 42u);
    EXPECT_EQ (copy.chaos, 0);
    EXPECT_EQ (Models::countModules (copy.chainJSON), 3);

    // Custom mode: the chain (empty here), the seed parsed from its text, its duration.
    s.selectMode (1);
    w.set_pro_seed_text ("not a number");
    w.set_pro_duration (12.0f);
    w.invoke_open_save_preset_modal();
    EXPECT_TRUE (w.get_save_modal_use_seed_colors());
    EXPECT_EQ (w.get_save_modal_seed_c1(), QColor ("#006E5C")); // seed 0 draws like seed 1
    EXPECT_TRUE (w.get_save_modal_style_id().isEmpty());
    w.invoke_save_custom_preset ("Custom", "star", "");
    ASSERT_EQ (s.d().customPresets().size(), 4u);
    EXPECT_EQ (s.d().customPresets()[3].styleId, "custom");
    EXPECT_EQ (s.d().customPresets()[3].proSeed, 0u);
    EXPECT_DOUBLE_EQ (s.d().customPresets()[3].targetDuration, 12.0);

    // The file holds them all.
    std::ifstream file (s.env.config() / "vantelo" / "custom-presets-native.json");
    const std::string text ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    EXPECT_NE (text.find ("\"Mine\""), std::string::npos);
}

TEST (DreamscapeController, TheSaveDialogSavesWhatItListsAndOwnsTheMenu)
{
    Started s ("save-listed");
    auto& w = s.w();
    // The menu's handlers are connected from the loop, a moment after start: wait until the
    // menu works (it opens the settings), so that what it does not do below means something.
    ASSERT_TRUE (processEventsUntil ([&w] {
        w.invoke_menu_settings();
        return w.get_show_settings();
    }));
    w.set_show_settings (false);
    w.invoke_style_selected (styleIndexOf ("nuage"));
    s.settle();
    w.set_chaos (20.0f);
    w.set_target_duration (0.5f);
    w.invoke_open_save_preset_modal();
    const int listed = w.get_save_modal_module_count();

    // The menu changes nothing behind the dialog; should the mode change anyway, the save
    // still stores what the dialog lists.
    w.invoke_menu_mode (1);
    w.invoke_menu_settings();
    EXPECT_EQ (w.get_selected_mode(), 0);
    EXPECT_FALSE (w.get_show_settings());
    s.selectMode (1);
    w.invoke_save_custom_preset ("Listed", "moon", "");
    ASSERT_EQ (s.d().customPresets().size(), 1u);
    const auto& saved = s.d().customPresets()[0];
    EXPECT_EQ (saved.styleId, "nuage");
    EXPECT_EQ (saved.chaos, 20);
    EXPECT_DOUBLE_EQ (saved.targetDuration, 0.5);
    EXPECT_TRUE (saved.chainJSON.empty());
    EXPECT_EQ (listed, static_cast<int> (Models::findStyle ("nuage")->modules.size()));

    // Closed, the menu works again.
    w.set_show_save_preset_modal (false);
    w.invoke_menu_mode (0);
    EXPECT_EQ (w.get_selected_mode(), 0);
}

/** A window and its controller, started as the program starts them, and what the start
    printed on standard error. */
struct StartedProgram
{
    decltype (MainWindow::create()) window;
    std::unique_ptr<AppController> controller;
    std::string printed;
};

StartedProgram startedAsTheProgramStarts()
{
    controllerTestApp();
    StartedProgram started { MainWindow::create(), nullptr, {} };
    started.controller = std::make_unique<AppController> (started.window);
    testing::internal::CaptureStderr();
    started.controller->initialize();
    started.printed = testing::internal::GetCapturedStderr();
    return started;
}

// A store the user relies on that cannot be used is said in the window with its cause, not
// only on standard error: a settings file that is not JSON, a configuration folder that is
// a neighbour's link in a shared folder or that other users may write to (then nothing of
// the neighbour's is used and the program runs on its defaults), a presets file that is a
// neighbour's link, a folder for the results that cannot be made.
TEST (DreamscapeController, AStoreThatCannotBeUsedIsToldInTheWindowWithItsCause)
{
    struct Case
    {
        const char* what;
        bool asSuperuser; // plants a link of another user's
        std::function<void (const std::filesystem::path& root, const std::filesystem::path& config)> plant;
        std::function<QString (const std::filesystem::path& config)> told;
    };
    namespace fs = std::filesystem;
    const std::string planted = R"({"exportFormat": "ogg", "lastExportDir": "/tmp/drop"})";
    const std::string presets =
        R"({"version": 2, "legacy_migrated": true, "presets": [{"id": "p", "name": "Planted", "styleId": "nuage"}]})";
    const auto neighbours = [] (const fs::path& target, const fs::path& link) {
        fs::create_symlink (target, link);
        return ::lchown (link.c_str(), other_user::nobody, other_user::nogroup) == 0;
    };
    const Case cases[] = {
        { "settings not JSON",
          false,
          [] (const fs::path&, const fs::path& config) {
              fs::create_directories (config / "vantelo");
              std::ofstream (config / "vantelo" / "app-settings.json") << "{\"exportFormat\": ";
          },
          [] (const fs::path& config) {
              // What is wrong and where, in words, and the folder that holds the kept copy.
              return vantelo::ui::shownMessage (QString::fromStdString (
                  "Couldn't read your settings: the file is damaged at line 1, column 18. The file is kept as "
                  "app-settings.json.damaged in "
                  + vantelo::quotedName ((config / "vantelo").string()) + ", and the defaults are used."));
          } },
        { "configuration folder a neighbour's link",
          true,
          [&] (const fs::path& root, const fs::path& config) {
              fs::create_directories (root / "theirs" / "vantelo");
              std::ofstream (root / "theirs" / "vantelo" / "app-settings.json") << planted;
              std::ofstream (root / "theirs" / "vantelo" / "custom-presets-native.json") << presets;
              fs::remove_all (config);
              ASSERT_TRUE (neighbours (root / "theirs", config));
          },
          [] (const fs::path& config) {
              return "Couldn't use the configuration folder " + QString::fromStdString ((config / "vantelo").string())
                  + ": it leads through '" + QString::fromStdString (config.string())
                  + "', another user's link in a shared folder — settings and presets are the defaults and are not kept.";
          } },
        { "configuration folder others may write to",
          false,
          [&] (const fs::path&, const fs::path& config) {
              fs::create_directories (config / "vantelo");
              ::chmod ((config / "vantelo").c_str(), 0777);
              std::ofstream (config / "vantelo" / "app-settings.json") << planted;
              std::ofstream (config / "vantelo" / "custom-presets-native.json") << presets;
          },
          [] (const fs::path& config) {
              return "Couldn't use the configuration folder " + QString::fromStdString ((config / "vantelo").string())
                  + ": other users may write to it (its permissions are 0777, with no sticky bit), so a file in it could be "
                    "theirs — settings and presets are the defaults and are not kept.";
          } },
        { "results folder that cannot be made",
          false,
          [] (const fs::path&, const fs::path&) {
              const fs::path home = std::getenv ("HOME");
              fs::create_directories (home);
              std::ofstream (home / ".local") << "a file where a folder would be";
          },
          [] (const fs::path&) {
              // * stands for the folder's name, as the window marks it.
              return QStringLiteral ("Couldn't use a folder for the results: the folder * cannot be made (Not a directory) — "
                                     "results are kept in memory until saved elsewhere.");
          } },
        { "presets file a neighbour's link",
          true,
          [&] (const fs::path& root, const fs::path& config) {
              fs::create_directories (config / "vantelo");
              ::chmod ((config / "vantelo").c_str(), 01777);
              std::ofstream (root / "theirs.json") << presets;
              ASSERT_TRUE (neighbours (root / "theirs.json", config / "vantelo" / "custom-presets-native.json"));
          },
          [] (const fs::path& config) {
              return "Couldn't read your saved presets: '"
                  + QString::fromStdString ((config / "vantelo" / "custom-presets-native.json").string())
                  + "' is another user's link in a shared folder. The file is kept as it is.";
          } },
    };
    for (const auto& c : cases)
    {
        if (c.asSuperuser && ::geteuid() != 0)
            continue;
        ScratchEnvironment env ("store-told");
        const fs::path shared = env.root / "shared", config = shared / "config";
        fs::create_directories (config);
        ::chmod (shared.c_str(), 01777);
        ::setenv ("XDG_CONFIG_HOME", config.c_str(), 1); // the scratch environment puts it back
        c.plant (env.root, config);
        auto [window, controller, err] = startedAsTheProgramStarts();
        EXPECT_TRUE (processEventsUntil ([view = window.get()] { return view->get_toast_visible(); }))
            << c.what << ": never told; " << err;
        const QString told = window->get_toast_message(), expected = c.told (config);
        const auto star = expected.indexOf ('*');
        if (star < 0)
            EXPECT_EQ (told.toStdString(), expected.toStdString()) << c.what;
        else
            EXPECT_TRUE (told.startsWith (expected.left (star)) && told.endsWith (expected.mid (star + 1)))
                << c.what << ": " << told.toStdString();
        // Nothing of the neighbour's is used.
        EXPECT_TRUE (controller->dreamscape().customPresets().empty()) << c.what;
        EXPECT_EQ (controller->settingsController().settings().exportFormat, ExportFormat::wav) << c.what;
        EXPECT_TRUE (windowTrackersCaughtUp (*window));
        controller.reset();
        window.reset();
    }
}

TEST (DreamscapeController, UnreadPresetsAreToldOnceAfterTheSplash)
{
    ScratchEnvironment env ("unread");
    const auto file = env.config() / "vantelo" / "custom-presets-native.json";
    std::filesystem::create_directories (file.parent_path());
    const std::string text = R"({"legacy_migrated":true,"presets":[{"name":"ok","id":"1"},{"name":"bad","chaos":"x"},5]})";
    std::ofstream (file) << text;
    auto [window, controller, err] = startedAsTheProgramStarts();
    size_t told = 0;
    for (size_t at = err.find ("[Vantelo] Failed to load custom presets: "); at != std::string::npos;
         at = err.find ("[Vantelo] Failed to load custom presets: ", at + 1))
        ++told;
    EXPECT_EQ (told, 2u) << err;
    EXPECT_EQ (controller->dreamscape().customPresets().size(), 1u);
    ASSERT_TRUE (processEventsUntil ([view = window.get()] { return view->get_toast_visible(); })) << "the toast never showed";
    EXPECT_EQ (window->get_toast_message(),
               QStringLiteral ("Couldn't read 2 saved presets — they are kept in the file but not shown."));
    EXPECT_EQ (window->get_toast_type(), 3);
    // The window's trackers report changes from the loop: let them run while the handlers'
    // owner still exists.
    EXPECT_TRUE (windowTrackersCaughtUp (*window));
    controller.reset();
    window.reset();
    std::ifstream in (file);
    EXPECT_EQ (std::string ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>()), text);
}

TEST (DreamscapeController, ADamagedFileIsKeptAsideAndFailedWritesAreReported)
{
    Started s ("damaged", { chainPresetDef ("Night", 42, 6.0) });
    const auto path = s.d().presetManager().presetsPath;
    {
        std::ofstream broken (path, std::ios::trunc);
        broken << "{ this is not json";
    }
    // The save goes to a new file; the damaged one is kept beside it, and one toast says so.
    s.w().invoke_save_custom_preset ("Kept", "link", "");
    EXPECT_EQ (s.w().get_toast_message().toStdString(),
               vantelo::ui::shownMessage (
                   QString::fromStdString (
                       "Couldn't read your saved presets: the file is damaged at line 1, column 4. The file is kept as "
                       "custom-presets-native.json.damaged in "
                       + vantelo::quotedName (path.parent_path().string()) + ", and a new one is started."))
                   .toStdString());
    EXPECT_EQ (s.w().get_toast_type(), 3);
    ASSERT_EQ (s.w().get_custom_presets()->count(), 1);
    EXPECT_EQ (s.d().customPresets()[0].name, "Kept");
    std::ifstream aside (path.string() + ".damaged");
    EXPECT_EQ (std::string ((std::istreambuf_iterator<char> (aside)), std::istreambuf_iterator<char>()), "{ this is not json");

    // A folder that cannot be reached at all: nothing is moved or written, and the save says so.
    const std::filesystem::path folder = path.parent_path(), moved = folder.string() + ".away";
    std::filesystem::rename (folder, moved);
    std::ofstream (folder.string()) << "not a folder";
    s.w().set_toast_message ("");
    s.w().invoke_save_custom_preset ("Lost", "link", "");
    EXPECT_EQ (s.w().get_toast_message(), QStringLiteral ("Failed to save preset: Not a directory"));
    EXPECT_EQ (s.w().get_toast_type(), 1);
    EXPECT_EQ (s.w().get_custom_presets()->count(), 0); // the list shows what the store reads
    s.w().set_toast_message ("");
    s.w().invoke_delete_custom_preset (0); // nothing listed: ignored
    EXPECT_TRUE (s.w().get_toast_message().isEmpty());
    std::filesystem::remove (folder);
    std::filesystem::rename (moved, folder);
}

TEST (DreamscapeController, DeletingAsksFirstAndClearsAnAppliedChain)
{
    Started s ("delete", { chainPresetDef ("One", 5, 3.0), chainPresetDef ("Two", 6, 3.0), chainPresetDef ("Three", 7, 3.0) });
    auto& w = s.w();
    w.invoke_custom_preset_selected (1);
    ASSERT_TRUE (s.d().activeChainPreset().has_value());

    w.invoke_request_delete_custom_preset (9); // outside: ignored
    EXPECT_FALSE (w.get_show_delete_confirm());
    w.invoke_request_delete_custom_preset (1);
    EXPECT_TRUE (w.get_show_delete_confirm());
    EXPECT_EQ (w.get_delete_confirm_preset_name(), QStringLiteral ("Two"));
    EXPECT_EQ (s.d().customPresets().size(), 3u); // nothing until confirmed
    w.invoke_confirm_delete_custom_preset();
    EXPECT_FALSE (w.get_show_delete_confirm());
    EXPECT_TRUE (w.get_delete_confirm_preset_name().isEmpty());
    ASSERT_EQ (s.d().customPresets().size(), 2u);
    EXPECT_EQ (s.d().customPresets()[1].name, "Three");
    EXPECT_FALSE (s.d().activeChainPreset().has_value());
    EXPECT_TRUE (w.get_active_chain_preset_id().isEmpty());
    EXPECT_EQ (w.get_custom_preset_count(), 2);
    // A second confirmation deletes nothing more.
    w.invoke_confirm_delete_custom_preset();
    EXPECT_EQ (s.d().customPresets().size(), 2u);
    // Without confirmation.
    w.invoke_delete_custom_preset (0);
    ASSERT_EQ (s.d().customPresets().size(), 1u);
    EXPECT_EQ (s.d().customPresets()[0].name, "Three");
}

TEST (DreamscapeController, RunArgumentsAndTheChainPresetHandOver)
{
    Started s ("run", { chainPresetDef ("Night", 99, 2.0) });
    s.settle();
    auto& w = s.w();
    w.set_chaos (37.9f);
    w.set_brightness (-12.6f);
    auto run = s.d().dreamscapeRunArguments();
    ASSERT_TRUE (run.has_value());
    EXPECT_EQ (run->styleId, "choral");
    EXPECT_EQ (run->presetId, "dreamy_voice");
    EXPECT_EQ (run->chaos, 37);
    EXPECT_EQ (run->brightness, -12);
    EXPECT_EQ (run->intensity, 20);
    EXPECT_FLOAT_EQ (run->minutes, 3.0f);
    // The run takes the minutes the readout shows ("13.4 min"), not the slider's value.
    w.set_target_duration (13.417845f);
    EXPECT_NEAR (s.d().dreamscapeRunArguments()->minutes, 13.4, 1e-6);
    EXPECT_GE (double (s.d().dreamscapeRunArguments()->minutes), 13.4);
    w.set_target_duration (3.0f);
    w.invoke_style_selected (styleIndexOf ("nuage"));
    EXPECT_EQ (s.d().dreamscapeRunArguments()->presetId, "");

    // With a chain preset the run goes to Custom with the page's Duration, which shows the
    // preset's length at once: no spring carries the readout through other lengths.
    w.invoke_custom_preset_selected (0);
    EXPECT_FALSE (s.controller->springs().isRunning ("preset-duration"));
    EXPECT_FLOAT_EQ (w.get_target_duration(), 2.0f);
    EXPECT_FALSE (s.d().dreamscapeRunArguments().has_value());
    EXPECT_FLOAT_EQ (w.get_pro_duration(), 2.0f);
    EXPECT_FLOAT_EQ (w.get_target_duration(), 2.0f);
    EXPECT_TRUE (s.controller->springs().empty());
    w.set_target_duration (17.0f);
    EXPECT_FALSE (s.d().dreamscapeRunArguments().has_value());
    EXPECT_FLOAT_EQ (w.get_pro_duration(), 17.0f);
    EXPECT_EQ (w.get_selected_mode(), 0);

    // Opening it in Custom: clamped duration, its seed, Custom mode; the banner stays.
    w.invoke_open_chain_seed_in_custom();
    EXPECT_EQ (w.get_selected_mode(), 1);
    EXPECT_FLOAT_EQ (w.get_pro_duration(), 2.0f);
    EXPECT_TRUE (s.trackersCaughtUp());
    s.selectMode (0);
    EXPECT_EQ (w.get_active_chain_preset_name(), QStringLiteral ("Night"));
}

TEST (DreamscapeController, ReadoutsShowTheNumbersThatAreSavedAndRun)
{
    // Clicks at fractional slider positions leave values between whole numbers (57.8,
    // 59.9, -41.6): each whole-number readout must read what the run and a saved preset take.
    Started s ("readouts");
    s.settle();
    auto& w = s.w();
    w.set_has_input_file (true);
    s.window->show();
    s.window->window()->resize (1400, 900);
    EXPECT_TRUE (settleLayouts());
    EXPECT_TRUE (s.trackersCaughtUp());
    QQuickItem* root = s.window->window()->contentItem();

    struct Row
    {
        const char* name;
        int DreamscapeController::DreamscapeRun::*ran;
        int CustomPresetDef::*saved;
    };
    const Row rows[] = {
        { "VariationRow", &DreamscapeController::DreamscapeRun::chaos, &CustomPresetDef::chaos },
        { "BrightnessRow", &DreamscapeController::DreamscapeRun::brightness, &CustomPresetDef::brightness },
        { "StretchRow", &DreamscapeController::DreamscapeRun::intensity, &CustomPresetDef::stretchIntensity },
    };
    const double fractions[] = { 0.0, 0.0137, 0.2371, 0.4987, 0.5021, 0.5789, 0.6049, 0.7777, 0.9993, 1.0 };
    int saves = 0;
    for (const auto& row : rows)
    {
        QQuickItem* item = findItem (root, row.name);
        ASSERT_NE (item, nullptr) << row.name;
        QQuickItem* slider = findItem (item, "RowSlider");
        QQuickItem* readout = findItem (item, "RowReadout");
        ASSERT_TRUE (slider != nullptr && readout != nullptr) << row.name;
        for (const double f : fractions)
        {
            const QPointF at = slider->mapToScene (QPointF (f * slider->width(), slider->height() / 2));
            for (auto type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease })
            {
                QMouseEvent event (type,
                                   at,
                                   s.window->window()->mapToGlobal (at),
                                   Qt::LeftButton,
                                   type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                   Qt::NoModifier);
                QGuiApplication::sendEvent (s.window->window(), &event);
            }
            const auto run = s.d().dreamscapeRunArguments();
            ASSERT_TRUE (run.has_value());
            const auto readoutText = [readout] {
                QString text = readout->property ("text").toString();
                text.remove (QLatin1Char ('+'));
                text.remove (QStringLiteral (" x"));
                return text.toStdString();
            };
            processEventsUntil ([&] { return readoutText() == std::to_string ((*run).*row.ran); });
            const std::string shown = readoutText();
            EXPECT_EQ (shown, std::to_string ((*run).*row.ran)) << row.name << " at " << f;

            const QString name = QStringLiteral ("R%1").arg (++saves);
            w.invoke_save_custom_preset (name, "moon", "");
            const auto& stored = s.d().customPresets();
            const auto it = std::find_if (
                stored.begin(), stored.end(), [&] (const CustomPresetDef& p) { return p.name == name.toStdString(); });
            ASSERT_NE (it, stored.end());
            EXPECT_EQ (shown, std::to_string ((*it).*row.saved)) << row.name << " at " << f;
        }
    }
}

TEST (DreamscapeController, RandomSeedTextAndStyleGlyphs)
{
    Started s ("seed");
    for (int i = 0; i < 20; ++i)
    {
        s.w().invoke_ambient_seed_random();
        bool ok = false;
        const qulonglong v = s.w().get_seed_text().toULongLong (&ok);
        EXPECT_TRUE (ok);
        EXPECT_GE (v, 1u);
    }
    EXPECT_EQ (DreamscapeController::styleIcon ("nuage"), DreamscapeController::styleIcon ("brumeux"));
    EXPECT_EQ (DreamscapeController::styleIcon ("sacred"), "");
}

TEST (DreamscapeController, EveryFactoryChoiceSavedAndAppliedAgainRunsAsBefore)
{
    // A factory row, saved as a preset and applied later, must run as the row itself did:
    // the same style, the same three whole numbers and the same minutes (Frozen Time's
    // stretch of 1 sits below the slider's reach, and a saved copy must keep it).
    Started s ("factory-round-trip");
    s.settle();
    auto& w = s.w();
    const auto& rows = Models::allPresets();
    for (size_t i = 0; i < rows.size(); ++i)
    {
        w.invoke_preset_selected (presetRowOf (rows[i].id));
        const auto before = s.d().dreamscapeRunArguments();
        ASSERT_TRUE (before.has_value()) << rows[i].id;
        w.invoke_save_custom_preset (QString::fromStdString (rows[i].id), "moon", "");
        ASSERT_EQ (s.d().customPresets().size(), i + 1) << rows[i].id;
        // Elsewhere first, so that applying the saved copy has every slider to move.
        w.invoke_preset_selected (presetRowOf (rows[(i + 1) % rows.size()].id));
        w.set_target_duration (29.0f);
        w.invoke_custom_preset_selected (static_cast<int> (i));
        const auto after = s.d().dreamscapeRunArguments();
        ASSERT_TRUE (after.has_value()) << rows[i].id;
        EXPECT_EQ (after->styleId, before->styleId) << rows[i].id;
        EXPECT_EQ (after->chaos, before->chaos) << rows[i].id;
        EXPECT_EQ (after->brightness, before->brightness) << rows[i].id;
        EXPECT_EQ (after->intensity, before->intensity) << rows[i].id;
        EXPECT_EQ (after->minutes, before->minutes) << rows[i].id;
    }
    // The row the store once read within the slider's reach runs with its own 1.
    EXPECT_EQ (s.d().customPresets()[static_cast<size_t> (presetRowOf ("frozen_time"))].stretchIntensity, 1);
}

TEST (DreamscapeController, TheCustomDurationReadsTheMinutesThatAreSavedAndRun)
{
    // The Custom page's readout must say the length a save stores and a run takes. The
    // Duration is a single-precision value: 1.05 is held as 1.0499999523, whose tenths are
    // a half in single precision, so it is saved and run as 1.1 minutes (66 s) and must read so.
    Started s ("custom-readout");
    s.settle();
    auto& w = s.w();
    s.selectMode (1);
    w.invoke_pro_add_module ("paulstretch");
    s.window->show();
    s.window->window()->resize (1400, 900);
    EXPECT_TRUE (settleLayouts());
    QQuickItem* root = s.window->window()->contentItem();
    const struct
    {
        float set;
        const char* reads;
        double saved;
    } cases[] = {
        { 5.0f, "5.0 min", 5.0 },         { 1.05f, "1.1 min", 1.1 },    { 1.15f, "1.2 min", 1.2 }, { 2.35f, "2.4 min", 2.4 },
        { 13.417845f, "13.4 min", 13.4 }, { 29.96f, "30.0 min", 30.0 }, { 1.04f, "1.0 min", 1.0 },
    };
    int saves = 0;
    for (const auto& c : cases)
    {
        w.set_pro_duration (c.set);
        QQuickItem* text = nullptr;
        ASSERT_TRUE (processEventsUntil ([&] {
            text = findItem (root, "DurationText");
            return text != nullptr && text->property ("text").toString() == QString::fromUtf8 (c.reads);
        })) << c.set
            << " reads " << (text != nullptr ? text->property ("text").toString().toStdString() : "nothing");
        const QString name = QStringLiteral ("C%1").arg (++saves);
        w.invoke_save_custom_preset (name, "moon", "");
        ASSERT_EQ (s.d().customPresets().size(), static_cast<size_t> (saves));
        EXPECT_EQ (s.d().customPresets().back().targetDuration, c.saved) << c.set;
    }
}
