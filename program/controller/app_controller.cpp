/*
 * Builds the concerns behind one main window, joins them to each other through hooks, and starts
 * and stops them in a fixed order. A hook is a closure over the controller, so a request from one
 * concern reaches another through the member that holds it at that moment. The constructor makes
 * the concerns and then the engine; initialize() loads stored state, connects callbacks, fills the
 * models and starts the timers. Work from other threads comes back through posters tied to
 * aliveToken, which the destructor drops before it joins the workers. The engine is destroyed
 * after those joins.
 */
#include "controller/app_controller.h"
#include "threads/guarded_thread.h"

#include "controller/catalog_controller.h"
#include "controller/chain_editor_controller.h"
#include "controller/dreamscape_controller.h"
#include "controller/generation_controller.h"
#include "controller/input_controller.h"
#include "controller/playback_controller.h"
#include "controller/results_list.h"
#include "controller/seed_controller.h"
#include "controller/settings_controller.h"

#include "desktop/child_process.h"
#include "look/theme.h"
#include "main_window.h"
#include "shown_text.h"
#include "model/data_models.h"
#include "store/app_settings.h"
#include "store/path_utf8.h"
#include "store/region_crop.h"
#include "vantelo_engine.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace vantelo
{
namespace
{
// Depth-first search through the visual children, parents before their children, so the first
// match in that order wins when a name occurs twice.
QQuickItem* findItem (QQuickItem* item, const QString& name)
{
    // One return serves two cases: a null item comes back as null and a match as itself, so
    // callers may pass an unchecked root.
    if (item == nullptr || item->objectName() == name)
        return item;
    for (auto* child : item->childItems())
        if (auto* found = findItem (child, name))
            return found;
    return nullptr;
}
} // namespace

// Each hook names the concern that answers it when it is called, so a concern may be
// given a hook of one made after it.
struct AppController::ConcernHooks
{
    // inputConcern is built from settingsConcern's settings, so it does not exist yet when this
    // hook is handed over. The hook may be called only once construction is over.
    static SettingsController::Hooks settings (AppController& a)
    {
        return { [&a] { return a.inputConcern->isLoadingInput() || a.generationConcern->isGenerating(); } };
    }

    static InputController::Hooks input (AppController& a)
    {
        InputController::Hooks h;
        h.generating = [&a] { return a.generationConcern->isGenerating(); };
        h.refuseWhileSelfTestRuns = [&a] { return a.settingsConcern->refuseWhileSelfTestRuns(); };
        // The member pointer picks the settings field to store into. Exports use the same call
        // with lastExportDir, so the two folders are remembered apart.
        h.rememberInputFolder = [&a] (const std::string& folder) {
            a.settingsConcern->remember (&AppSettings::lastInputDir, folder);
        };
        h.dialogOpen = [&a] { return a.dialogOpen(); };
        // Input errors are shown by generationConcern, as playback's are, so both concerns share
        // one place for error text.
        h.showError = [&a] (const QString& text) { a.generationConcern->showError (text); };
        return h;
    }

    // Playback is told the position concerned when a row is inserted or closed, because it answers
    // by row index itself (playingIndex in the generation hooks).
    static ResultsList::Hooks results (AppController& a)
    {
        ResultsList::Hooks h;
        h.rowInserted = [&a] (int pos) { a.playbackConcern->rowInserted (pos); };
        h.rowClosing = [&a] (int row) { a.playbackConcern->rowClosing (row); };
        h.rowsChanged = [&a] { a.playbackConcern->publishLoadingMark(); };
        return h;
    }

    static GenerationController::RunSources runSources (AppController& a)
    {
        GenerationController::RunSources s;
        // Collects path, duration, peaks, region and loading state in one call, so a run starts
        // from values that belong together.
        s.input = [&a] {
            const auto& in = *a.inputConcern;
            return GenerationController::RunInput {
                in.inputPath(), in.inputDuration(), in.inputPeaks(), in.trimRegion(), in.isLoadingInput()
            };
        };
        // Path, duration and region come from the run's own RunInput and are not asked of
        // inputConcern again, so choosing another file in the meantime does not change these
        // arguments. The caller keeps cancel and failed alive for the whole call, since both are
        // passed by reference.
        s.prepare = [&a] (const GenerationController::RunInput& run, const std::atomic<bool>& cancel, bool& failed) {
            return a.inputConcern->prepareEngineInput (run.path, run.duration, run.region, cancel, failed);
        };
        s.customChain = [&a] { return a.chainEditorConcern->proChain(); };
        return s;
    }

    static GenerationController::Hooks generation (AppController& a)
    {
        GenerationController::Hooks h;
        h.refuseWhileSelfTestRuns = [&a] { return a.settingsConcern->refuseWhileSelfTestRuns(); };
        h.rememberExportFolder = [&a] (const std::string& folder) {
            a.settingsConcern->remember (&AppSettings::lastExportDir, folder);
        };
        h.inputFilesInUse = [&a] { return a.inputConcern->filesInUse(); };
        h.dreamscapeRun = [&a] { return a.dreamscapeConcern->dreamscapeRunArguments(); };
        h.takeReplaySeed = [&a] { return a.seedConcern->takeReplaySeed(); };
        h.setChainCodeSeed = [&a] (uint64_t seed) { a.seedConcern->setChainCodeSeed (seed); };
        h.showDreamscapeSeed = [&a] (const QString& text) { a.dreamscapeConcern->showSeedText (text); };
        h.prepareForGeneration = [&a] { a.playbackConcern->prepareForGeneration(); };
        h.attachNewestOutput = [&a] (const std::string& path) { a.playbackConcern->attachNewestOutput (path); };
        h.lastOutputVolume = [&a] { return a.playbackConcern->lastOutputVolume(); };
        h.releaseDecision = [&a] (const std::string& path, bool saved) { a.playbackConcern->releaseDecision (path, saved); };
        h.playingIndex = [&a] { return a.playbackConcern->playingIndex(); };
        // Playback holds freeEngineOutput as a hook back into generationConcern, so a clear that
        // uses it enters generationConcern again while this call is still running.
        h.clearing = [&a] (bool freeEngineBuffer) { a.playbackConcern->clearing (freeEngineBuffer); };
        h.releaseWindowResources = [&a] { a.window().releaseUnusedResources(); };
        return h;
    }

    static PlaybackController::Hooks playback (AppController& a)
    {
        PlaybackController::Hooks h;
        h.applyMasterVolume = [&a] (float volume) { a.inputConcern->applyMasterVolume (volume); };
        h.freeEngineOutput = [&a] { a.generationConcern->freeEngineOutput(); };
        h.resultFile = [&a] (const std::string& path) { return a.generationConcern->resultFile (path); };
        h.showError = [&a] (const QString& text) { a.generationConcern->showError (text); };
        return h;
    }

    static DreamscapeController::Hooks dreamscape (AppController& a)
    {
        DreamscapeController::Hooks h;
        // The written return type matters: without it the lambda would return a copy of the whole
        // chain instead of a reference to it.
        h.chain = [&a]() -> const std::vector<ChainItem>& { return a.chainEditorConcern->proChain(); };
        // The items are taken by value and moved on, so the caller's vector is not shared with the
        // editor. seedStep passes through by reference and is handed on untouched.
        h.replaceChain = [&a] (std::vector<ChainItem> items, bool undoable, const std::function<void()>& seedStep) {
            a.chainEditorConcern->replaceChain (std::move (items), undoable, seedStep);
        };
        h.setChainHash = [&a] (uint32_t hash) { a.chainEditorConcern->setChainHash (hash); };
        h.showCustomSeed = [&a] (const QString& text) { a.seedConcern->showCustomSeedText (text); };
        h.updateBackdrop = [&a] { a.updateBackdrop(); };
        h.windowDrawnMs = [&a] { return a.windowDrawnMs(); };
        return h;
    }

    static ChainEditorController::Hooks chainEditor (AppController& a)
    {
        ChainEditorController::Hooks h;
        // Closed results sit in the same history as chain edits, so the editor needs both
        // directions: this hook brings a result back and the next one removes it again.
        h.reopenResult = [&a] (const ClosedResultSnapshot& s) { a.resultsConcern->restoreClosedResultSnapshot (s); };
        h.closeResultAgain = [&a] (const ClosedResultSnapshot& s) { a.resultsConcern->redeleteResultSnapshot (s); };
        h.updateCatalog = [&a] { a.catalogConcern->updateModuleCatalog(); };
        h.updateSeed = [&a] { a.seedConcern->updateSeedFromChain(); };
        h.showSeedText = [&a] (const QString& text) { a.seedConcern->showCustomSeedText (text); };
        return h;
    }

    // The catalogue needs nothing but the chain, so it gets a single closure in place of a Hooks
    // struct. The reference return type is needed here too, to avoid a copy at each call.
    static CatalogController::ChainSource catalogChain (AppController& a)
    {
        return [&a]() -> const std::vector<ChainItem>& { return a.chainEditorConcern->proChain(); };
    }

    static SeedController::Hooks seeds (AppController& a)
    {
        SeedController::Hooks h;
        h.chain = [&a]() -> const std::vector<ChainItem>& { return a.chainEditorConcern->proChain(); };
        h.replaceChain = [&a] (std::vector<ChainItem> items, bool undoable, const std::function<void()>& seedStep) {
            a.chainEditorConcern->replaceChain (std::move (items), undoable, seedStep);
        };
        h.chainHash = [&a] { return a.chainEditorConcern->chainHash(); };
        h.setChainHash = [&a] (uint32_t hash) { a.chainEditorConcern->setChainHash (hash); };
        h.generating = [&a] { return a.generationConcern->isGenerating(); };
        h.generate = [&a] { a.generationConcern->onGenerate(); };
        h.generatePro = [&a] { a.generationConcern->onGeneratePro(); };
        h.ambientSeedRandom = [&a] { a.dreamscapeConcern->onAmbientSeedRandom(); };
        h.selectMode = [&a] (Mode mode) { a.dreamscapeConcern->selectMode (mode); };
        h.setCustomMinutes = [&a] (float minutes) { a.dreamscapeConcern->setCustomMinutes (minutes); };
        // A row without data gives nullopt before anything is dereferenced. Texts and record are
        // both looked up by the same row number, so the list must not change between the two
        // reads.
        h.result = [&a] (int row) -> std::optional<SeedController::ReusableResult> {
            const auto data = a.resultsConcern->rowAt (row);
            if (! data)
                return std::nullopt;
            return SeedController::reusableResult (
                data->seed_text.toStdString(), data->style_id.toStdString(), a.resultsConcern->recordAt (row));
        };
        h.restoreRegion = [&a] (const std::string& path, const std::optional<SampleRegion>& region) {
            a.inputConcern->restoreRegionIfApplicable (path, region);
        };
        return h;
    }
};

// Members are initialised in the order the class declares them, whatever order this list has. That
// order must keep windowHandle before sharedState, settingsConcern before inputConcern and
// generationConcern, and resultsConcern before generationConcern and playbackConcern, because each
// later one dereferences the earlier one while it is being made.
AppController::AppController (std::shared_ptr<ui::MainWindow> mainWindow)
    : windowHandle (std::move (mainWindow)),
      backdropWorker ([this] (const QImage& image) { window().set_backdrop_front (image); }),
      sharedState (ui::SharedWindow (*windowHandle)),
      settingsConcern (std::make_unique<SettingsController> (ui::SettingsWindow (*windowHandle), sharedState, toaster(),
                                                             workerPoster(), engineAccess(), ConcernHooks::settings (*this))),
      inputConcern (std::make_unique<InputController> (ui::InputWindow (*windowHandle), sharedState, toaster(), workerPoster(),
                                                       engineAccess(), springMotion(), dialog, settingsConcern->settings(),
                                                       ConcernHooks::input (*this))),
      resultsConcern (std::make_unique<ResultsList> (ui::ResultsWindow (*windowHandle), ConcernHooks::results (*this))),
      generationConcern (std::make_unique<GenerationController> (
          ui::GenerationWindow (*windowHandle), sharedState, toaster(), workerPoster(), engineAccess(), springMotion(), dialog,
          settingsConcern->settings(), outputFolder, *resultsConcern, ConcernHooks::runSources (*this),
          ConcernHooks::generation (*this))),
      playbackConcern (std::make_unique<PlaybackController> (ui::PlaybackWindow (*windowHandle), sharedState, workerPoster(),
                                                             engineAccess(), *resultsConcern, ConcernHooks::playback (*this))),
      dreamscapeConcern (std::make_unique<DreamscapeController> (ui::DreamscapeWindow (*windowHandle), sharedState, toaster(),
                                                                 springMotion(), ConcernHooks::dreamscape (*this))),
      chainEditorConcern (std::make_unique<ChainEditorController> (ui::ChainEditorWindow (*windowHandle), sharedState,
                                                                   ConcernHooks::chainEditor (*this))),
      catalogConcern (std::make_unique<CatalogController> (ui::CatalogWindow (*windowHandle), ConcernHooks::catalogChain (*this))),
      seedConcern (
          std::make_unique<SeedController> (ui::SeedsWindow (*windowHandle), sharedState, toaster(), ConcernHooks::seeds (*this)))
{
    // At 32 ms the springs move about 31 times a second.
    springTimer.setInterval (32);
    QObject::connect (&springTimer, &QTimer::timeout, [this] {
        // step() returns true once every spring has settled. The timer then stops, so an idle
        // window is not woken; startSpringTimer() sets it going again.
        if (springAnimator.step())
        {
            std::fputs ("[Vantelo:Spring] Timer STOP (all animations settled)\n", stderr);
            springTimer.stop();
        }
    });

    // The splash steps and the toast keep their times to the millisecond.
    for (auto* timer : { &splashTextTimer, &splashTaglineTimer, &splashFadeTimer, &splashHideTimer, &splashGlowTimer, &toastTimer })
        timer->setTimerType (Qt::PreciseTimer);
    toastTimer.setSingleShot (true);
    toastTimer.setInterval (4000);
    QObject::connect (&toastTimer, &QTimer::timeout, [this] { window().set_toast_visible (false); });

    // The very last step: everything else exists when the engine does.
    engineHandle = vantelo_engine_create();
}

// The order is the point here: first cut off whatever could still call into this object, then
// cancel and join the workers, and free the engine only when none of them can be using it.
AppController::~AppController()
{
    aliveToken.reset(); // from now on no posted closure runs
    // The reporter set in initialize() captures this, so it has to go before the object does; a
    // worker may still fail during the joins below.
    setThreadFailureReporter ({});
    // A dialog left open goes with the program, its process too; nobody waits for its user.
    endCapturedChildren();
    dialog.finish (std::chrono::milliseconds (500));
    // The drop handlers capture this as well, so they are removed while the concerns they reach
    // still exist.
    teardownNativeFileDrop();
    generationConcern->cancelAndJoinGeneration();
    backdropWorker.stop();
    inputConcern->joinLoader();
    playbackConcern->joinDecoder();
    generationConcern->joinSave();
    generationConcern->joinExports();
    settingsConcern->joinSelfTest();
    settingsConcern->stopUpdateChecks();
    // Comes after joinDecoder(), so no decoder thread is still at work when the player is taken
    // down.
    playbackConcern->teardownBufferPlayer();
    // Every save and export has ended: the journal goes with this controller, and no later
    // save may note its files into it.
    if (stagingJournal != nullptr)
        StagingJournal::install (nullptr);
    if (engineHandle != nullptr)
        vantelo_engine_destroy (engineHandle);
    engineHandle = nullptr;
}

// The budget covers only the file work. Joining the cancelled generation comes before it and is
// not counted.
bool AppController::finishFileWork (std::chrono::milliseconds budget)
{
    // A generation still running has no file yet: it is cancelled, not waited for.
    generationConcern->cancelAndJoinGeneration();
    return generationConcern->finishFileWork (budget);
}

// Milliseconds since the first frame was shown, with two special answers: -1 while a visible
// window has not drawn yet, and the largest qint64 when there is no visible window, so that any
// wait for a minimum time ends at once. A first frame noted 250 ms ago gives 250.
qint64 AppController::windowDrawnMs()
{
    auto* shown = window().window();
    if (shown == nullptr || ! shown->isVisible())
        return std::numeric_limits<qint64>::max(); // no one to wait for
    // The clock is started by a single-shot connection in initialize(), so later frames do not set
    // it back.
    return firstFrameShown.isValid() ? firstFrameShown.elapsed() : -1;
}

// Meant to run once, after construction: a second call would connect the timers again and each
// timeout would then act twice.
void AppController::initialize()
{
    // A worker that fails says so in the window too, not only on the terminal.
    setThreadFailureReporter ([this, poster = workerPoster()] (const std::string& text) {
        // The failure may be reported on the worker's own thread, so the toast is posted instead
        // of shown directly. The text is copied into the closure because the reference ends with
        // this call.
        poster.post ([this, text] { showToast (QString::fromStdString (text), ToastKind::error); });
    });
    // The first frame's time, which the start-up notices wait on (it is swapped on the
    // render thread, and noted here).
    if (auto* shown = window().window())
        QObject::connect (
            shown,
            &QQuickWindow::frameSwapped,
            &toastTimer,
            [this] { firstFrameShown.start(); },
            Qt::ConnectionType (Qt::QueuedConnection | Qt::SingleShotConnection));
    // Clean-ups of what earlier runs left.
    outputFolder.cleanUpAtStartup (stderr);
    // Without a directory no journal is made and stagingJournal stays null, which is why the
    // destructor tests it before uninstalling.
    if (const auto dir = outputFolder.directory(); ! dir.empty())
    {
        // What a killed instance's saves and exports left beside their destinations.
        stagingJournal = std::make_unique<StagingJournal> (pathToUtf8 (utf8ToPath (dir) / "staging"));
        // Runs before the journal is installed, so no save of this run can have noted a file that
        // this clean-up would then take for an abandoned one.
        stagingJournal->removeAbandoned (stderr);
        StagingJournal::install (stagingJournal.get());
    }
    inputConcern->cleanupStaleCrops();
    // The results model, the saved presets and the settings.
    resultsConcern->initModel();
    // What could not be read is told in the window once the splash has gone, the settings'
    // notice first, then the results' folder's: a user learns before generating that the
    // results will not outlive the program.
    QStringList startNotices { settingsConcern->loadSettings() };
    if (const auto why = outputFolder.unusableReason(); ! why.empty())
        startNotices.push_back ("Couldn't use a folder for the results: " + QString::fromStdString (why)
                                + " — results are kept in memory until saved elsewhere.");
    dreamscapeConcern->loadSavedPresets (startNotices);
    // Every callback but the menu's.
    connectCoreCallbacks();
    // Closed results share the one undo history with the chain edits.
    resultsConcern->setHistory (chainEditorConcern.get());
    inputConcern->connect();
    generationConcern->connect();
    // The history was set above, so a result closed through these callbacks already has an undo
    // history to go into.
    resultsConcern->connect();
    playbackConcern->connect();
    dreamscapeConcern->connect();
    chainEditorConcern->connect();
    catalogConcern->connect();
    seedConcern->connect();
    settingsConcern->connect();
    // The pages' models.
    dreamscapeConcern->populateStyles();
    dreamscapeConcern->populatePresets();
    catalogConcern->updateModuleCatalog();
    dreamscapeConcern->populateCustomPresets();
    dreamscapeConcern->populateChainPreview();
    // The default is chosen only after the styles and presets have been filled in.
    dreamscapeConcern->selectDefaultDreamscapePreset();
    chainEditorConcern->commitProState();
    // The palette and the motion setting.
    window().invoke_force_dark_palette();
    // getenv gives null when the variable is unset, and that null is passed on as it is.
    window().global_platform().set_reduce_motion (
        ui::Platform::reduceMotionFromEnvironment (std::getenv ("VANTELO_REDUCE_MOTION")));
    // The first backdrop, drawn here so that the first frame shows it.
    showFirstBackdrop();
    // The version the window shows, the empty library and the input card's placeholder bars.
    settingsConcern->initVersionInfo();
    window().set_library_count (0);
    inputConcern->initSkeletonBars();
    // The idle float toggle and the splash.
    emptyFloatTimer.setInterval (3000);
    // Each timeout flips the phase, so a full there-and-back cycle takes 6 s.
    QObject::connect (
        &emptyFloatTimer, &QTimer::timeout, [this] { window().set_empty_float_phase (! window().get_empty_float_phase()); });
    emptyFloatTimer.start();
    startSplashAnimation();
    // The automatic update check.
    settingsConcern->startUpdateCheck();
    // Native drop handlers and menu handlers once the loop runs. The window's own drop
    // area brings dropped files here; a platform whose native hook delivers drops reaches
    // the same two entry points.
    nativeDropTimer.setSingleShot (true);
    QObject::connect (&nativeDropTimer, &QTimer::timeout, [this] {
        setupNativeFileDrop (
            nullptr,
            [poster = workerPoster(), this] (const std::string& file) {
                // The path is copied into the posted closure, and the poster drops the closure
                // once aliveToken is gone, so a late drop cannot reach a destroyed controller.
                poster.post ([this, file] { inputConcern->onFileDropped (file); });
            },
            [poster = workerPoster(), this] (bool hovering) {
                poster.post ([this, hovering] { inputConcern->onFileDragHover (hovering); });
            });
    });
    // Timers fire only from the event loop, so 200 ms is the least delay; a slow start just makes
    // it longer.
    nativeDropTimer.start (200);
    menuTimer.setSingleShot (true);
    QObject::connect (&menuTimer, &QTimer::timeout, [this] { connectMenuCallbacks(); });
    menuTimer.start (200);
}

void AppController::connectCoreCallbacks()
{
    backdropResizeTimer.setSingleShot (true);
    backdropResizeTimer.setInterval (150);
    QObject::connect (&backdropResizeTimer, &QTimer::timeout, [this] { updateBackdrop(); });
    // Each change restarts the 150 ms countdown, so dragging the window edge redraws the backdrop
    // once, after it comes to rest. Changes at 0, 100 and 200 ms lead to one update at about 350
    // ms.
    window().on_backdrop_size_changed ([this] { backdropResizeTimer.start(); });
}

// Covers the file dialog and five flags of the window. A new modal has to be added here, or menu
// actions would go on working behind it.
bool AppController::dialogOpen()
{
    auto& w = window();
    // A file dialog runs off the UI thread so the window keeps painting, but it is as
    // modal as the window's own dialogs: what it answers must not land on something changed
    // behind it.
    return dialog.isOpen() || w.get_show_save_preset_modal() || w.get_show_delete_confirm() || w.get_show_seed_modal()
        || w.get_show_settings() || w.get_showing_catalog();
}

void AppController::connectMenuCallbacks()
{
    auto& w = window();
    // An open dialog owns the menu too: nothing changes behind it.
    const auto unlessDialog = [this] (auto action) {
        // The test runs when the menu item is used, not when it is connected. The open argument
        // list lets one wrapper serve actions without arguments and on_menu_mode, which passes a
        // tab.
        return [this, action] (auto... args) {
            if (! dialogOpen())
                action (args...);
        };
    };
    w.on_menu_open_file (unlessDialog ([this] { inputConcern->onOpenFile(); }));
    w.on_menu_generate (unlessDialog ([this] {
        // Custom mode runs the user's own chain, which has a separate entry point from the other
        // modes.
        if (sharedState.mode() == Mode::custom)
            generationConcern->onGeneratePro();
        else
            generationConcern->onGenerate();
    }));
    w.on_menu_generate_variant (unlessDialog ([this] { seedConcern->onGenerateVariant(); }));
    w.on_menu_export (unlessDialog ([this] { generationConcern->onMenuExport(); }));
    w.on_menu_undo (unlessDialog ([this] { chainEditorConcern->performUndo(); }));
    w.on_menu_redo (unlessDialog ([this] { chainEditorConcern->performRedo(); }));
    w.on_menu_mode (unlessDialog ([this] (int tab) { dreamscapeConcern->selectMode (SharedState::modeOfTab (tab)); }));
    w.on_menu_settings (unlessDialog ([this] { window().set_show_settings (true); }));
    w.on_menu_about (unlessDialog ([this] { window().set_show_settings (true); }));
}

// All steps count from this call and do not follow one another: text at 300 ms, tagline at 600,
// fade from 2000, hidden at 3100, which leaves 1100 ms for the fade. The glow flips at 1200 ms and
// is stopped at 2000, before a second flip at 2400.
void AppController::startSplashAnimation()
{
    auto& w = window();
    w.set_splash_logo_opacity (1.0f);
    w.set_splash_logo_size (80.0f);
    splashGlowTimer.setInterval (1200);
    QObject::connect (
        &splashGlowTimer, &QTimer::timeout, [this] { window().set_splash_glow_high (! window().get_splash_glow_high()); });
    splashGlowTimer.start();
    const auto once = [] (QTimer& timer, int ms, auto step) {
        timer.setSingleShot (true);
        QObject::connect (&timer, &QTimer::timeout, step);
        timer.start (ms);
    };
    once (splashTextTimer, 300, [this] { window().set_splash_text_opacity (1.0f); });
    once (splashTaglineTimer, 600, [this] { window().set_splash_tagline_opacity (1.0f); });
    once (splashFadeTimer, 2000, [this] {
        window().set_splash_fade_opacity (0.0f);
        splashGlowTimer.stop();
    });
    once (splashHideTimer, 3100, [this] { window().set_splash_visible (false); });
}

AppSettings& AppController::settings()
{
    return settingsConcern->settings();
}

// The closure holds a plain this and touches the window directly, so other threads must go through
// a poster instead of calling it.
ShowToast AppController::toaster()
{
    return [this] (const QString& text, ToastKind kind) { showToast (text, kind); };
}

// The constructor calls this for the concerns before vantelo_engine_create() has run, so a concern
// must not use the engine while it is being constructed.
EngineAccess AppController::engineAccess()
{
    return EngineAccess (engineHandle, engineUseMutex);
}

// The start function goes along with the animator because the timer stops itself when all is
// settled: whoever sets a spring moving has to wake it.
SpringMotion AppController::springMotion()
{
    return SpringMotion { springAnimator, [this] { startSpringTimer(); } };
}

// The poster gets only a weak reference, so it cannot keep the token alive; the reset in the
// destructor is enough to disarm every poster handed out.
WorkerPoster AppController::workerPoster() const
{
    return WorkerPoster (std::weak_ptr<const void> (aliveToken));
}

void AppController::startSpringTimer()
{
    // Starting a running timer would begin its interval anew, so calls less than 32 ms apart could
    // hold the next step off for as long as they kept coming.
    if (springTimer.isActive())
        return;
    std::fputs ("[Vantelo:Spring] Timer START\n", stderr);
    springTimer.start();
}

void AppController::showToast (const QString& text, ToastKind kind)
{
    auto& w = window();
    w.set_toast_message (ui::shownMessage (text)); // its quoted names as isolated units
    w.set_toast_type (int (kind));
    // Made visible only after text and type are set, so the toast does not appear with the
    // previous message.
    w.set_toast_visible (true);
    // A new toast restarts the 4 s: one shown 3 s after another stays until 7 s after the first,
    // with no early hide left over.
    toastTimer.start();
}

BackdropParams AppController::currentBackdropParams()
{
    BackdropParams params;
    if (auto* qw = window().window())
    {
        params.scale = static_cast<float> (qw->devicePixelRatio());
        // The backdrop covers the shell below the menu bar, in device pixels.
        auto* shell = findItem (qw->contentItem(), QStringLiteral ("AppShell"));
        // The item's size is in logical units and is multiplied by the pixel ratio below: 1200 by
        // 800 at a ratio of 1.5 gives 1800 by 1200. A missing shell gives an invalid size of -1,
        // which the clamp turns into 0 before the cast to unsigned.
        const QSizeF size = shell != nullptr ? shell->size() : QSizeF();
        params.width = static_cast<uint32_t> (std::max (0.0, std::round (size.width() * params.scale)));
        params.height = static_cast<uint32_t> (std::max (0.0, std::round (size.height() * params.scale)));
    }
    // Zero means no shell or one not laid out yet. Width and height fall back separately, so a
    // picture always has an area.
    if (params.width == 0)
        params.width = 1400;
    if (params.height == 0)
        params.height = 900;
    const auto& styles = Models::allStyles();
    const int index = dreamscapeConcern->selectedStyleIndex();
    // The sign is tested before the cast, since a negative index would become a huge size_t. With
    // no valid style, or one with an empty id, the colours keep their defaults.
    if (index >= 0 && static_cast<size_t> (index) < styles.size() && ! styles[static_cast<size_t> (index)].id.empty())
    {
        const auto& id = styles[static_cast<size_t> (index)].id;
        params.color0 = theme::styleColor0 (id).rgb();
        params.color1 = theme::styleColor1 (id).rgb();
    }
    return params;
}

void AppController::showFirstBackdrop()
{
    // The start-up picture uses the default colours and never goes through the worker.
    lastBackdropParams = currentBackdropParams();
    // The defaults are also stored as the last parameters, so the next updateBackdrop() sees a
    // selected style's different colours as a change and requests them.
    lastBackdropParams.color0 = BackdropParams().color0;
    lastBackdropParams.color1 = BackdropParams().color1;
    window().set_backdrop_front (BackdropWorker::renderImage (lastBackdropParams));
}

void AppController::updateBackdrop()
{
    const auto params = currentBackdropParams();
    // Compared with the last parameters requested, not the last picture shown, so repeated calls
    // while the worker is drawing do not ask for the same image again.
    if (params == lastBackdropParams)
        return;
    lastBackdropParams = params;
    // The finished image comes back to the callback given to backdropWorker in the constructor,
    // which sets it as the front picture.
    backdropWorker.request (params, workerPoster());
}

// Can be empty, the case in which initialize() makes no journal, so test it before building a path
// from it.
std::string AppController::outputDirectory()
{
    return outputFolder.directory();
}

std::string AppController::tempOutputPath()
{
    return outputFolder.tempOutputPath();
}

std::optional<OutputFolder::Refusal> AppController::outputFolderSaveRefusal (uint64_t resultBytes) const
{
    return outputFolder.saveRefusal (resultBytes);
}

std::string AppController::previewCacheDirectory() const
{
    return outputFolder.previewCacheDirectory();
}
} // namespace vantelo
