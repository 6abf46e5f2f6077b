#pragma once
// The generation concern: Dreamscape and Custom runs with progress and cancel, listing
// and saving each new result, export, and clearing the library with its files. The list
// itself is the results list's. Everything here runs on the UI thread unless a comment
// names a worker.

#include "controller/concern_services.h"
#include "controller/shared_state.h"
#include "controller/dreamscape_controller.h"
#include "controller/generation_result.h"
#include "generation/generation_plan.h"
#include "generation/output_folder.h"
#include "generation/result_files.h"
#include "threads/pending_saves.h"
#include "threads/worker_threads.h"
#include "model/export_formats.h"
#include "main_window_views.h"

#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class AppSettings;

namespace vantelo
{
class DialogWorker;
class ResultsList;

class GenerationController
{
public:
    /** The input a run starts from, as the input concern holds it. */
    struct RunInput
    {
        std::string path;
        float duration = 0.0f;
        std::vector<float> peaks;
        std::optional<SampleRegion> region;
        bool loading = false;
    };
    /** Where runs come from: the loaded input, (on the generation thread) how the engine
        is made to hold it, returning the region it holds (none for the whole file), and
        the Custom chain. In the program the input and chain-editor concerns; tests give
        their own file and chain. */
    struct RunSources
    {
        std::function<RunInput()> input;
        std::function<std::optional<SampleRegion> (const RunInput& input, const std::atomic<bool>& cancel, bool& failed)> prepare;
        std::function<std::vector<ChainItem>()> customChain;
    };
    /** What else this concern asks of the others, given when it is made. */
    struct Hooks
    {
        // Settings: no run while the module self-test has the engine; the export's folder
        // is kept for the next save dialog.
        std::function<bool()> refuseWhileSelfTestRuns;
        std::function<void (const std::string& folder)> rememberExportFolder;
        /** The files the input concern reads (the crop among them): no export writes over them. */
        std::function<std::vector<std::string>()> inputFilesInUse;
        /** The Dreamscape page's run; none when a chain preset made it a Custom run. */
        std::function<std::optional<DreamscapeController::DreamscapeRun>()> dreamscapeRun;
        // Seeds: the replay seed a Custom run spends, and the seed its result carries.
        std::function<uint64_t()> takeReplaySeed;
        std::function<void (uint64_t seed)> setChainCodeSeed;
        /** The Dreamscape seed shown (the Dreamscape concern's to write): cleared as a run
            starts, the drawn one once it completes. */
        std::function<void (const QString&)> showDreamscapeSeed;
        // Playback of the results (see PlaybackController for each).
        std::function<void()> prepareForGeneration;
        std::function<void (const std::string& path)> attachNewestOutput;
        std::function<float()> lastOutputVolume;
        std::function<void (const std::string& path, bool saved)> releaseDecision;
        std::function<int()> playingIndex;
        std::function<void (bool freeEngineBuffer)> clearing;
        /** The window gives back what the views of cleared cards left behind. */
        std::function<void()> releaseWindowResources;
    };

    /** Results are listed in the results list, which knows nothing of this concern. */
    GenerationController (ui::GenerationWindow windowProps, const SharedState& sharedState, ShowToast showToast,
                          WorkerPoster uiThreadPoster, EngineAccess engineUse, SpringMotion springMotion,
                          DialogWorker& dialogWorker, const AppSettings& appPreferences, OutputFolder& folder,
                          ResultsList& results, RunSources sources, Hooks hooks);
    ~GenerationController();
    GenerationController (const GenerationController&) = delete;
    GenerationController& operator= (const GenerationController&) = delete;

    /** Installs the handlers of this concern's window callbacks. */
    void connect();

    // --- runs -----------------------------------------------------------------------
    void setRunSources (RunSources s) { sources = std::move (s); }

    void onGenerate();
    void onGeneratePro();
    void onCancel();
    bool isGenerating() const { return generating.load(); }

    /** The window's one error line, which this concern alone writes (empty hides it): the
        input and playback concerns ask it to show theirs. */
    void showError (const QString& text);

    // --- the results' files and buffer --------------------------------------------------
    /** Frees the engine's output buffer on a worker (unmapping a long result takes a
        while); the next generation waits for it. Call once nothing reads the buffer. */
    void freeEngineOutput();
    /** What the result's library file must be; none for a path no run made. Any thread. */
    std::optional<ResultFile> resultFile (const std::string& path) const { return resultFiles.find (path); }
    /** True while the save of that result's file runs. */
    bool saveRunning (const std::string& path) const { return saves.running (path); }

    // --- export ---------------------------------------------------------------------
    /** Asks for the target in the save dialog; the export starts with its answer. */
    void onExport (int row);
    /** The menu's export: the playing result, else the newest, else nothing. */
    void onMenuExport();

    // --- clearing -------------------------------------------------------------------
    /** Empties the results list, then removes each listed file once its save has ended. */
    void onClearLibrary();

    // --- shutdown -------------------------------------------------------------------
    /** Cancels a running generation and joins its thread. */
    void cancelAndJoinGeneration();
    /** Shutdown: waits up to budget for the saves and exports under way, then abandons
        what is left (its temporary file removed, its target as it was) and waits a little
        more. True when no save or export runs any longer. */
    bool finishFileWork (std::chrono::milliseconds budget);
    /** Joins the save threads (each finishes its file). */
    void joinSave();
    /** Waits for running exports and library clean-ups. */
    void joinExports();
    /** Tests: waits until every save of this run has ended. Never on the UI thread of
        the running program. */
    void awaitPendingSave();

private:
    /** Starts the export of the result in src to the chosen dst. */
    void exportChosen (const std::string& src, const std::string& dst, ExportFormat format, int bits);
    /** An export wrote nothing: says why in the window and in one line on stderr, as
        "Failed to export file: " and the cause, or as the message given. */
    void reportExportFailure (const std::string& cause, const char* message = nullptr);
    /** What an export of the result at src reads: its library file, open, when that is
        still the file its save wrote (written: the save succeeded); else fd -1 and why. */
    struct ExportSource
    {
        int fd = -1;
        std::optional<ResultFile> file;
        std::string damage;
        bool gone = false; // the result's audio is not in its file (not merely unreadable now)
    };
    ExportSource openExportSource (const std::string& src, bool written) const;
    /** The result at path can no longer be played or saved (cause: why its file cannot
        stand for it, and it is not in memory): its card says so, and the failure names it. */
    void reportLostResult (const std::string& path, const std::string& cause);
    struct Outcome;
    struct RunArguments;
    struct RunningExport
    {
        std::string source;
        std::string target;
        bool conversion = false;
    };

    // Runs (Parts of the generation thread take only their own copies).
    bool prepareRun (int sampleRate, int channels, float minutes);
    void startRun (RunArguments args);
    void runGeneration (const RunArguments& args, const std::shared_ptr<ProgressState>& progress,
                        const std::shared_future<bool>& previousSave, const std::shared_future<void>& release, Outcome& out);
    /** reason: why the run stopped, when it failed rather than was cancelled. */
    void onEarlyFailure (const std::string& reason = {});
    void onCompletion (Outcome out);
    /** A run that ended without a result: a Cancel the user asked for gets a neutral
        notice, anything else the error banner. */
    void reportRunWithoutResult (bool cancelled, const std::string& reason = {});
    /** Saves the newest result (about bytes long) into the output folder on a worker. */
    void startSave (const std::string& path, uint64_t bytes);
    /** The newest result's file could not be written: says why, and that it can still be saved from memory. */
    void reportUnsaved (const OutputFolder::Refusal& why);
    void onProgressTick();

    /** Every file an export must not write over: the list's, those being saved or
        exported to, and the input's. */
    std::vector<std::string> heldPaths() const;

    ui::GenerationWindow window;
    const SharedState& shared;
    ShowToast toast;
    WorkerPoster uiPoster;
    EngineAccess engineAccess;
    SpringMotion motion;
    DialogWorker& fileDialog;
    const AppSettings& preferences;
    OutputFolder& outputFolder;
    ResultsList& results;
    RunSources sources;
    Hooks use;

    std::atomic<bool> generating { false };
    std::atomic<bool> cancelRequested { false };
    std::thread generationThread;
    std::shared_ptr<ProgressState> progressState = std::make_shared<ProgressState>();
    QTimer progressTimer;
    QTimer appearTimer;
    bool firstAppear = true;
    std::string lastOutputPath;
    QString saveFailureShown; // the banner the last failed save put up
    QString exportFailureShown; // ... and the last failed export

    PendingSaves saves;
    ResultFiles resultFiles; // what each result's library file must be, and which file was written
    std::shared_future<void> engineRelease; // the latest freeing of the output buffer
    // Which audio the engine's output buffer holds: changed, under the engine lock, each
    // time the buffer is cleared or filled. A result whose file could not be written is
    // exported from memory only while the buffer still holds that result's audio.
    std::atomic<uint64_t> outputEpoch { 0 };
    std::string memoryResultPath; // the newest result, whose audio the buffer held
    uint64_t memoryResultEpoch = 0; // ... while outputEpoch is this
    WorkerThreads saveThreads { "result save" };
    std::atomic<int> fileWork { 0 }; // saves and exports whose work has not ended
    std::atomic<bool> abandoning { false }; // shutdown gave up waiting: start no more writes
    WorkerThreads exportThreads { "export" };
    std::map<uint64_t, RunningExport> runningExports;
    uint64_t markedExportId = 0; // the newest conversion still running, whose row is marked
    // After a clear, once the window has let go of the cards, their heap pages go back.
    QTimer heapReleaseTimer;
};
} // namespace vantelo
