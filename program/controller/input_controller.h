#pragma once
// The input concern: opening and loading the input file, trimming it, its preview
// playback, and preparing what the engine loads for a generation.
//
// Loads and preview decodes run on one worker each and report back through the guarded
// poster; a newer request (or a new input, or shutdown) bumps a serial so that a stale
// outcome is dropped. Positions of the preview are fractions of the input's length as
// the engine measured it, which may be shorter than the file (trailing silence, length
// cap), so the playhead, the region and the sound always agree.

#include "controller/concern_services.h"
#include "controller/shared_state.h"
#include "audio/pcm_player.h"
#include "generation/engine_input.h"
#include "threads/latest_job_worker.h"
#include "store/region_utils.h"
#include "main_window_views.h"

#include <QList>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class AppSettings;

namespace vantelo
{
class DialogWorker;

/** The first of the dragged URLs that names a file on this machine, as its path's bytes;
    none when there is none (web addresses, other hosts' files, a path with a zero byte, no URL at all). */
std::optional<std::string> firstLocalFile (const QList<QUrl>& urls);

class InputController
{
public:
    /** The audio file dialog: start folder in, chosen path out (none when cancelled). It
        runs off the UI thread and closes, answering nothing, when `stop` turns true. */
    using OpenDialog = std::function<std::optional<std::string> (const std::string&, const std::atomic<bool>* stop)>;

    /** What this concern asks of the others, given when it is made. */
    struct Hooks
    {
        /** True while a generation runs: no other input may be loaded then. */
        std::function<bool()> generating;
        /** While the module self-test runs, tells the user to wait and returns true. */
        std::function<bool()> refuseWhileSelfTestRuns;
        /** Keeps the folder an input was loaded from for the next open dialog. */
        std::function<void (const std::string& folder)> rememberInputFolder;
        /** True while a dialog of the window is open: a drop is not taken then. */
        std::function<bool()> dialogOpen;
        /** Shows a load's failure on the window's error line, or hides it (the generation
            concern's to write). */
        std::function<void (const QString&)> showError;
    };

    InputController (ui::InputWindow windowProps, const SharedState& sharedState, ShowToast showToast,
                     WorkerPoster uiThreadPoster, EngineAccess engineUse, SpringMotion springMotion, DialogWorker& dialogWorker,
                     const AppSettings& appPreferences, Hooks hooks);
    ~InputController();
    InputController (const InputController&) = delete;
    InputController& operator= (const InputController&) = delete;

    /** Installs the handlers of this concern's window callbacks. */
    void connect();

    /** Start-up: removes stale crop files. */
    void cleanupStaleCrops();
    /** Start-up: the loading card's skeleton bar heights. */
    void initSkeletonBars();
    /** Opens the audio file dialog and loads the chosen file (menu and drop zone). */
    void onOpenFile();
    /** Checks the file and starts loading it; refusals only set a message or a toast. */
    void loadAudioFile (const std::string& path);
    /** A file dropped on the window: loaded as one chosen in the dialog would be. */
    void onFileDropped (const std::string& path);
    /** Files dragged over the window: the drop highlight shows while they hold a local file. */
    void onFileDragHover (bool overWithAFile);
    bool isLoadingInput() const;
    const std::string& inputPath() const { return path; }
    float inputDuration() const { return duration; }
    const std::vector<float>& inputPeaks() const { return peaks; }
    /** The applied trim region, if any. */
    std::optional<SampleRegion> trimRegion() const { return region; }
    /** Generation thread: makes the engine hold the input (or its cropped region) and
        returns the region the engine's audio covers (none for the whole file); failed is
        set when not even the whole file loads. */
    std::optional<SampleRegion> prepareEngineInput (const std::string& inputPath, float duration,
                                                    const std::optional<SampleRegion>& region, const std::atomic<bool>& cancel,
                                                    bool& failed);
    /** The files the program reads as its input: the loaded file (the original of any
        crop), the file the engine holds and the kept crop. Empty entries left out. */
    std::vector<std::string> filesInUse();
    /** Use-seed: re-applies a result's trim region when that input is the loaded one. */
    void restoreRegionIfApplicable (const std::string& inputPath, const std::optional<SampleRegion>& region);
    /** The master volume reaches the input preview through here. */
    void applyMasterVolume (float masterVolume);
    /** Shutdown: stops and joins the loader and preview workers, tears down the input player. */
    void joinLoader();

    /** Replaces the file dialog (tests). */
    void setOpenDialog (OpenDialog dialog) { openDialog = std::move (dialog); }
    /** Replaces the question whether a generation runs (tests). */
    void setGeneratingProbe (std::function<bool()> probe) { use.generating = std::move (probe); }
    /** What the engine holds (for the generation concern and tests). */
    EngineInput& engineInput() { return engineState; }
    const PcmPlayer& previewPlayer() const { return inputPlayer; }

    // Handlers, public so that the window's callbacks and tests reach them alike.
    void onClearInput();
    void onInputPlay();
    void onInputSeek (float fraction);
    void onInputVolumeChanged (float volume);
    void onTrimToggle();
    void onTrimReset();
    void onTrimSelectionChanged();

private:
    void onLoadComplete (const std::string& loadedPath, int serial, const EngineInput::Loaded& loaded);
    void startSkeletonTimer();
    void stopSkeletonTimer();
    bool generating() const;

    // Trim.
    void setRegion (const std::optional<SampleRegion>& requested);
    void resetRegionEditing();
    void syncTrimUIFromRegion();
    void confineInputPlaybackToRegion();
    std::pair<double, double> regionFractions() const;

    // Preview.
    void stopPreview (bool forgetAudio);
    void startPreviewDecode (float seekFraction);
    void onPreviewDecoded (int serial, const std::string& decodedPath, std::optional<::DecodedAudio> audio);
    void startInputProgressTicker();
    void onInputTick();
    void updateInputTimeUI (float progress, float cursorSeconds);
    void regionStart();
    void seekPreview (float fraction);
    float previewProgress() const;
    float previewVolume() const;

    ui::InputWindow window;
    const SharedState& shared;
    ShowToast toast;
    WorkerPoster uiPoster;
    EngineAccess engineAccess;
    SpringMotion motion;
    DialogWorker& fileDialog;
    const AppSettings& preferences;
    Hooks use;
    EngineInput engineState;
    PcmPlayer inputPlayer;
    OpenDialog openDialog;

    std::string path; // the loaded input, byte-exact; empty for none
    std::string fileName;
    float duration = 0.0f;
    std::vector<float> peaks;

    std::optional<SampleRegion> region;
    float trimSelectionStart = 0.0f;
    float trimSelectionEnd = 1.0f;
    bool trimEditing = false;
    bool inputRegionRestart = false;
    std::optional<SampleRegion> inputPlaybackRegion;

    LatestJobWorker loader { "input loader" };
    std::atomic<int> loadSerial { 0 };
    QTimer skeletonTimer;
    std::chrono::steady_clock::time_point skeletonPhase;

    LatestJobWorker previewDecoder { "input preview decoder" };
    std::atomic<int> previewSerial { 0 };
    bool previewDecoding = false; // a decode for the current input is on its way
    float previewSeekTarget = -1.0f; // where the decoded preview starts; below 0 for none
    QTimer inputProgressTimer;
};

/** The file name as shown (ui::drawnText), with U+FFFD for what is no UTF-8. */
QString displayFileName (const std::string& utf8Path);
} // namespace vantelo
