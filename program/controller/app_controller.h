#pragma once
// The one object that connects the window to the engine, the catalog and the services.
// It owns every long-lived part of the running program: the window handle, the alive
// token that guards posts from workers, the engine-use lock, the shared helpers (springs,
// splash, backdrop, output folder, toast), one object per concern of the program, and last
// the engine. Everything here runs on the UI thread unless a function says otherwise.
//
// The concerns never see this object: each is handed, when it is made, the pieces it uses
// (its view of the window, the shared state, toasts, a poster, the engine, ...) and what it
// asks of the others (the results list itself, or hooks); only this object knows which
// concern answers, and only this object holds the whole window and builds the views.
// The accessors below are for start-up, shut-down, main.cpp and the tests.

#include "controller/backdrop_worker.h"
#include "controller/concern_services.h"
#include "controller/shared_state.h"
#include "look/backdrop_render.h"
#include "threads/dialog_worker.h"
#include "generation/output_folder.h"
#include "look/spring_animator.h"
#include "threads/worker_poster.h"
#include "store/staging_journal.h"

#include <QString>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

class AppSettings;
typedef struct VanteloEngine VanteloEngine;

namespace vantelo
{
namespace ui
{
class MainWindow;
}

class InputController;
class ResultsList;
class GenerationController;
class PlaybackController;
class DreamscapeController;
class ChainEditorController;
class CatalogController;
class SeedController;
class SettingsController;

class AppController
{
public:
    /** Builds every member; the engine last. engine() is null when it could not be made. */
    explicit AppController (std::shared_ptr<ui::MainWindow> window);
    /** Shuts down: drops the alive token, stops and joins every worker, then the engine. */
    ~AppController();
    AppController (const AppController&) = delete;
    AppController& operator= (const AppController&) = delete;

    /** The start-up sequence; once, before the event loop runs. */
    void initialize();
    /** Once the event loop has ended: cancels a running generation and lets the saves and
        exports under way finish, abandoning (and removing the temporary files of) what has
        not finished within budget. False when a write would not even stop then; the
        program must end without joining it. */
    bool finishFileWork (std::chrono::milliseconds budget);

    // --- shared helpers -------------------------------------------------------------
    ui::MainWindow& window() { return *windowHandle; }
    VanteloEngine* engine() const { return engineHandle; }
    /** The engine is not thread-safe: every worker holds this lock for each call into it.
        The UI thread never waits on it (at most a try_lock). */
    std::mutex& engineLock() { return engineUseMutex; }
    /** The persisted preferences (owned by the settings concern). */
    AppSettings& settings();
    /** For a worker about to start: call on the UI thread, hand the value to the worker. */
    WorkerPoster workerPoster() const;
    /** The one file dialog that may be open, run off the UI thread. */
    DialogWorker& fileDialog() { return dialog; }

    SpringAnimator& springs() { return springAnimator; }
    /** Starts the shared spring timer unless it runs; call right after every animate. */
    void startSpringTimer();

    /** True while a dialog (a file dialog included), the settings panel or the module catalog is open. */
    bool dialogOpen();
    /** Shows the toast (message, kind, visible) and hides it again after 4 s. */
    void showToast (const QString& text, ToastKind kind);
    /** Milliseconds since the window's first frame; -1 while it is shown but not yet drawn;
        the largest value when it is not shown (no one waits on it). */
    qint64 windowDrawnMs();
    /** Requests a new window backdrop when its size or style colours changed. */
    void updateBackdrop();

    /** The output folder for results as UTF-8, or empty when there is no usable one. */
    std::string outputDirectory();
    /** A fresh result file path (named even without a usable output folder). Any thread. */
    std::string tempOutputPath();
    /** Why a result of this many bytes cannot be saved in the output folder; none when it
        can. May wait for the folder's lock: a worker's call. */
    std::optional<OutputFolder::Refusal> outputFolderSaveRefusal (uint64_t resultBytes) const;
    /** The folder whose WAV files are emptied at start-up (not created). */
    std::string previewCacheDirectory() const;

    /** The backdrop that fits the window and the selected style now. */
    BackdropParams currentBackdropParams();
    /** The last backdrop asked for (rendered at start-up or queued since). */
    const BackdropParams& lastBackdrop() const { return lastBackdropParams; }
    /** Counts backdrop requests (and the shutdown); a result of an older count is dropped. */
    uint64_t backdropSerial() const { return backdropWorker.serial(); }

    // --- the concerns (never for another concern) ------------------------------------
    InputController& input() { return *inputConcern; }
    ResultsList& results() { return *resultsConcern; }
    GenerationController& generation() { return *generationConcern; }
    PlaybackController& playback() { return *playbackConcern; }
    DreamscapeController& dreamscape() { return *dreamscapeConcern; }
    ChainEditorController& chainEditor() { return *chainEditorConcern; }
    CatalogController& catalog() { return *catalogConcern; }
    SeedController& seeds() { return *seedConcern; }
    SettingsController& settingsController() { return *settingsConcern; }

private:
    // What each concern asks of the others, pointed at the concern that answers.
    struct ConcernHooks;
    // The pieces of this object lent to the concerns that use them.
    ShowToast toaster();
    EngineAccess engineAccess();
    SpringMotion springMotion();
    void connectCoreCallbacks();
    void connectMenuCallbacks();
    void startSplashAnimation();
    void showFirstBackdrop();

    std::shared_ptr<ui::MainWindow> windowHandle;
    std::shared_ptr<int> aliveToken = std::make_shared<int> (1);
    std::mutex engineUseMutex;

    // Shared helpers.
    SpringAnimator springAnimator;
    QTimer springTimer;
    QTimer splashTextTimer, splashTaglineTimer, splashFadeTimer, splashHideTimer, splashGlowTimer;
    QTimer emptyFloatTimer;
    QTimer toastTimer;
    QElapsedTimer firstFrameShown; // since the window's first frame, once drawn
    QTimer backdropResizeTimer;
    QTimer nativeDropTimer;
    QTimer menuTimer;
    OutputFolder outputFolder;
    // Notes of the temporary files saves and exports write; outlives the concerns' writes.
    std::unique_ptr<StagingJournal> stagingJournal;
    BackdropParams lastBackdropParams;
    BackdropWorker backdropWorker;
    DialogWorker dialog;

    // What several concerns read: each is handed this, never another concern; each value
    // is written by the view of the one concern that owns it.
    const SharedState sharedState;
    // Made last (in the constructor's body), but the concerns hold a reference to it.
    VanteloEngine* engineHandle = nullptr;

    // The concerns. Settings come first: the others borrow its preferences.
    std::unique_ptr<SettingsController> settingsConcern;
    std::unique_ptr<InputController> inputConcern;
    std::unique_ptr<ResultsList> resultsConcern;
    std::unique_ptr<GenerationController> generationConcern;
    std::unique_ptr<PlaybackController> playbackConcern;
    std::unique_ptr<DreamscapeController> dreamscapeConcern;
    std::unique_ptr<ChainEditorController> chainEditorConcern;
    std::unique_ptr<CatalogController> catalogConcern;
    std::unique_ptr<SeedController> seedConcern;
};
} // namespace vantelo
