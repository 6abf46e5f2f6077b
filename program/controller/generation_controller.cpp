#include "controller/generation_controller.h"

#include "controller/app_controller.h"
#include "controller/chain_editor_controller.h"
#include "controller/dreamscape_controller.h"
#include "controller/input_controller.h"
#include "controller/playback_controller.h"
#include "controller/results_list.h"
#include "controller/seed_controller.h"
#include "controller/settings_controller.h"
#include "model/controller_utils.h"
#include "pages/dreamscape_choice.h"
#include "generation/export_target.h"
#include "threads/guarded_thread.h"
#include "generation/heap_policy.h"
#include "generation/output_folder.h"
#include "look/theme.h"
#include "desktop/file_dialogs.h"
#include "main_window.h"
#include "model/chain_codec.h"
#include "model/export_formats.h"
#include "store/app_settings.h"
#include "store/path_utf8.h"
#include "vantelo_engine.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <random>

namespace vantelo
{
namespace
{
    constexpr int peakCount = 80;

    /** Counts a save or export down when its work ends, however it ends. */
    struct FileWorkDone
    {
        std::atomic<int>& running;
        ~FileWorkDone() { --running; }
    };
    const char* const failedMessage = "Generation failed or was cancelled";
    const char* const saveFailedMessage = "Failed to save audio file. Check available disk space.";
    const char* const exportFailedMessage = "Failed to export file";
    const char* const unsavedInMemoryMessage = "The result is kept in memory until the next generation: Save it to a disk with room";
    const char* const unsavedGoneMessage
        = "Failed to export file: this result could not be saved and is no longer in memory. Generate it again from its seed";

    QString qs (const std::string& s) { return QString::fromStdString (s); }
    QColor qcolor (theme::Color c) { return QColor (c.r, c.g, c.b, c.a); }

    /** The free-space test before a save: the WAV's size plus 50 MiB must be free. A
        failed query counts as room. */
    bool hasRoomForSave (const std::string& path, float seconds, int rate, int channels)
    {
        const uint64_t estimate = ControllerUtils::estimatedWavBytes (seconds, rate, channels);
        std::error_code ec;
        const auto info = std::filesystem::space (utf8ToPath (path).parent_path(), ec);
        if (ec)
            return true;
        return info.available >= estimate + OutputFolder::saveMargin;
    }
} // namespace

/** What a run is started with: copies, so that the thread never reads the controller. The
    Dreamscape fields are the page's run arguments; a Custom run uses chaos, brightness and
    minutes of them. */
struct GenerationController::RunArguments : DreamscapeController::DreamscapeRun
{
    bool custom = false;
    uint64_t seed = 0;
    RunInput input;
    std::vector<ChainItem> chain; // Custom: the chain as it was when Generate was pressed
    CustomRunModules modules;
};

/** What a run hands back to the UI thread. The output's peaks and length are read on the
    generation thread, right after the engine call. */
struct GenerationController::Outcome
{
    bool early = false; // the engine was never called
    RunArguments args;
    int result = -1;
    std::string outputPath;
    uint64_t seed = 0;
    std::optional<SampleRegion> regionUsed;
    std::vector<ResolvedParam> resolved;
    std::vector<float> peaks = std::vector<float> (peakCount, 0.0f);
    float duration = 0.0f;
    int sampleRate = 0;
    int channels = 0;
    uint64_t epoch = 0; // the output buffer's, once it holds this run's audio
};

GenerationController::GenerationController (AppController& owner) : app (owner)
{
    sources.input = [this] {
        auto& input = app.input();
        return RunInput { input.inputPath(), input.inputDuration(), input.inputPeaks(), input.trimRegion(), input.isLoadingInput() };
    };
    sources.prepare = [this] (const RunInput& run, const std::atomic<bool>& cancel, bool& failed) {
        return app.input().prepareEngineInput (run.path, run.duration, run.region, cancel, failed);
    };
    sources.customChain = [this] { return app.chainEditor().proChain(); };
    progressTimer.setInterval (100);
    QObject::connect (&progressTimer, &QTimer::timeout, [this] { onProgressTick(); });
    appearTimer.setSingleShot (true);
    heapReleaseTimer.setSingleShot (true);
    heapReleaseTimer.setInterval (1000);
    QObject::connect (&heapReleaseTimer, &QTimer::timeout, [this] {
        // By now the cleared cards are gone from the scene; what they left goes back
        // first, so that the trim below can return its pages.
        app.window().releaseUnusedResources();
        auto poster = app.workerPoster();
        auto id = std::make_shared<uint64_t> (0);
        *id = exportThreads.start ([this, poster, id] {
            heap::releaseFreeMemory();
            poster.post ([this, id] { exportThreads.join (*id); });
        });
    });
}

GenerationController::~GenerationController()
{
    cancelAndJoinGeneration();
    joinSave();
    joinExports();
}

void GenerationController::connect()
{
    auto& w = app.window();
    w.on_generate_clicked ([this] { onGenerate(); });
    w.on_generate_pro_clicked ([this] { onGeneratePro(); });
    w.on_cancel_clicked ([this] { onCancel(); });
    w.on_export_clicked ([this] (int row) { onExport (row); });
    w.on_clear_library ([this] { onClearLibrary(); });
}

// --- runs ----------------------------------------------------------------------------

void GenerationController::onGenerate()
{
    if (app.settingsController().refuseWhileSelfTestRuns())
        return;
    auto& w = app.window();
    const RunInput input = sources.input();
    if (generating.load() || w.get_is_loading_input() || input.loading || input.path.empty())
        return;

    // A saved chain preset applied on the Dreamscape page runs as a Custom generation of
    // that chain, which the Dreamscape concern has just made the Custom chain.
    const auto run = app.dreamscape().dreamscapeRunArguments();
    if (! run)
    {
        onGeneratePro();
        return;
    }

    RunArguments args;
    static_cast<DreamscapeController::DreamscapeRun&> (args) = *run;

    if (input.region && isRegionSilent (input.peaks, input.duration, *input.region))
    {
        w.set_error_message ("The selected portion is silent. Move the trim handles to a part of the sample with audio.");
        return;
    }
    args.input = input;
    cancelRequested.exchange (false);

    // Every Dreamscape generation draws a fresh seed; the completion shows the one used.
    w.set_seed_text ("");
    args.seed = parseSeedText (w.get_seed_text().toStdString());

    if (! prepareRun (vantelo_get_sample_rate (app.engine()), vantelo_get_num_channels (app.engine()), args.minutes))
        return;
    startRun (std::move (args));
}

void GenerationController::onGeneratePro()
{
    if (app.settingsController().refuseWhileSelfTestRuns())
        return;
    auto& w = app.window();
    const RunInput input = sources.input();
    const std::vector<ChainItem> chain = sources.customChain();
    if (generating.load() || w.get_is_loading_input() || input.loading || input.path.empty() || chain.empty())
        return;
    if (! chainHasSource (chain))
    {
        w.set_error_message ("Add a source module (Dizizezid or Spectral Freeze) to generate.");
        return;
    }

    RunArguments args;
    args.custom = true;
    args.chain = chain; // the chain that runs, whatever the editor does meanwhile
    args.modules = customRunModules (chain);
    args.chaos = int (w.get_chaos());
    args.brightness = int (w.get_brightness());
    args.minutes = dreamscape::runMinutes (w.get_pro_duration());

    if (input.region && isRegionSilent (input.peaks, input.duration, *input.region))
    {
        w.set_error_message ("The selected portion is silent. Move the trim handles to a part of the sample with audio.");
        return;
    }
    args.input = input;
    cancelRequested.exchange (false);

    // A replay seed is spent here, even when the memory check then refuses the run.
    if (const uint64_t replay = app.seeds().takeReplaySeed(); replay != 0)
    {
        std::fprintf (stderr, "[Vantelo:Seed] Pro gen using replay composite seed=%llu\n", (unsigned long long) replay);
        args.seed = replay;
    }
    else
        args.seed = parseSeedText (w.get_pro_seed_text().toStdString());

    if (! prepareRun (vantelo_get_sample_rate (app.engine()), vantelo_get_num_channels (app.engine()), args.minutes))
        return;
    startRun (std::move (args));
}

bool GenerationController::prepareRun (int sampleRate, int channels, float minutes)
{
    // A result that could not be saved would live only in memory and be lost with it:
    // a folder that cannot take the file refuses the run before it starts.
    const std::string refusal = app.outputFolderSaveRefusal (ControllerUtils::estimatedWavBytes (minutes * 60.0f, sampleRate, channels));
    if (! refusal.empty())
    {
        app.window().set_error_message (qs (refusal));
        return false;
    }
    const auto plan = planMemory (sampleRate, channels, minutes);
    vantelo_set_sequential_stereo (app.engine(), plan.sequentialStereo);
    if (! plan.refusal.empty())
    {
        app.window().set_error_message (qs (plan.refusal));
        return false;
    }
    return true;
}

void GenerationController::startRun (RunArguments args)
{
    auto& w = app.window();
    // The previous result's buffer stops being played here; the engine frees it on the
    // generation thread once that result's file is complete.
    app.playback().prepareForGeneration();
    generating.exchange (true);
    w.set_is_generating (true);
    w.set_progress (0.0f);
    w.set_progress_stage ("Starting...");
    w.set_error_message ("");
    progressState->reset();
    progressTimer.start();
    if (generationThread.joinable())
        generationThread.join();

    auto progress = progressState;
    auto previousSave = saves.latest();
    auto release = engineRelease;
    auto poster = app.workerPoster();
    generationThread = startGuardedThread (
        "generation",
        [this, args = std::move (args), progress, previousSave, release, poster]() mutable {
            auto out = std::make_shared<Outcome>();
            out->args = std::move (args);
            runGeneration (out->args, progress, previousSave, release, *out);
            if (out->early)
                poster.post ([this] { onEarlyFailure(); });
            else
                poster.post ([this, out] { onCompletion (std::move (*out)); });
        },
        // The window leaves its generating state as after any failed run.
        [this, poster] { poster.post ([this] { onEarlyFailure(); }); });
}

void GenerationController::runGeneration (const RunArguments& args, const std::shared_ptr<ProgressState>& progress,
                                          const std::shared_future<bool>& previousSave,
                                          const std::shared_future<void>& release, Outcome& out)
{
    VanteloEngine* engine = app.engine();
    // "Starting..." stays up while the previous result's file is still being written:
    // its buffer is freed only once the file is complete. A long save must not hold up
    // a Cancel: the wait gives up, and the save goes on for its own result.
    if (! PendingSaves::awaitUnlessCancelled (previousSave, cancelRequested)
        || ! PendingSaves::awaitUnlessCancelled (release, cancelRequested) || cancelRequested.load())
    {
        out.early = true;
        return;
    }
    {
        std::lock_guard<std::mutex> lock (app.engineLock());
        vantelo_clear_output_buffer (engine);
        ++outputEpoch;
    }

    bool failed = false;
    out.regionUsed = sources.prepare (args.input, cancelRequested, failed);
    if (failed || cancelRequested.load())
    {
        out.early = true;
        return;
    }

    out.seed = args.seed;
    out.outputPath = app.tempOutputPath();
    std::lock_guard<std::mutex> lock (app.engineLock());
    if (! args.custom)
    {
        if (out.seed == 0)
        {
            std::random_device device;
            out.seed = vantelo_encode_seed (args.chaos, args.brightness, args.intensity, uint32_t (device()));
        }
        out.result = vantelo_generate (engine, args.styleId.c_str(), args.presetId.empty() ? nullptr : args.presetId.c_str(),
                                       args.chaos, args.brightness, args.intensity, args.minutes, out.seed,
                                       progressCallback, progress.get());
        progress->finish();
        if (out.result >= 0)
        {
            const int n = vantelo_get_resolved_param_count (engine);
            std::fprintf (stderr, "[Vantelo:Resolved] Dreamscape captured %d params (seed=%llu style=%s preset=%s)\n", n,
                          (unsigned long long) out.seed, args.styleId.c_str(), args.presetId.c_str());
            for (int i = 0; i < n; ++i)
            {
                char module[64] {}, name[64] {};
                float value = 0.0f;
                if (vantelo_get_resolved_param (engine, i, module, 64, name, 64, &value) != 0)
                    continue;
                out.resolved.push_back ({ module, name, value });
                std::fprintf (stderr, "[Vantelo:Resolved]   %s.%s = %.6f\n", module, name, double (value));
            }
            std::fflush (stderr);
        }
    }
    else
    {
        const auto& run = args.modules;
        std::vector<const char*> modules, overrideModules, overrideNames;
        std::vector<float> overrideValues;
        for (const auto& m : run.modules)
            modules.push_back (m.c_str());
        for (const auto& o : run.overrides)
        {
            overrideModules.push_back (o.module.c_str());
            overrideNames.push_back (o.param.c_str());
            overrideValues.push_back (o.value);
        }
        std::fprintf (stderr, "[Vantelo:Overrides] Pro generate: seed=%llu chaos=%d brightness=%d dur=%.2f  modules=%zu overrides=%zu\n",
                      (unsigned long long) out.seed, args.chaos, args.brightness, double (args.minutes), run.modules.size(),
                      run.overrides.size());
        for (const auto& o : run.overrides)
            std::fprintf (stderr, "[Vantelo:Overrides]   %s.%s = %.6f\n", o.module.c_str(), o.param.c_str(), double (o.value));
        std::fflush (stderr);
        const bool none = run.overrides.empty();
        out.result = vantelo_generate_pro_with_params (engine, modules.data(), int (modules.size()),
                                                       none ? nullptr : overrideModules.data(),
                                                       none ? nullptr : overrideNames.data(),
                                                       none ? nullptr : overrideValues.data(), int (run.overrides.size()),
                                                       args.chaos, args.brightness, args.minutes, out.seed,
                                                       progressCallback, progress.get());
        progress->finish();
    }
    if (out.result >= 0)
    {
        vantelo_get_output_waveform_peaks (engine, out.peaks.data(), peakCount);
        out.duration = vantelo_get_output_duration (engine);
        out.sampleRate = vantelo_get_sample_rate (engine);
        out.channels = vantelo_get_num_channels (engine);
        out.epoch = ++outputEpoch;
    }
}

void GenerationController::onCancel()
{
    if (generating.load() && app.engine() != nullptr)
    {
        cancelRequested.exchange (true);
        vantelo_cancel (app.engine());
    }
}

void GenerationController::onProgressTick()
{
    if (! generating.load())
        return;
    const auto [fraction, stage] = progressState->read();
    app.window().set_progress (fraction);
    app.window().set_progress_stage (qs (stage));
}

void GenerationController::onEarlyFailure()
{
    progressTimer.stop();
    if (generationThread.joinable())
        generationThread.join();
    generating.exchange (false);
    app.window().set_is_generating (false);
    reportRunWithoutResult (cancelRequested.load());
}

void GenerationController::reportRunWithoutResult (bool cancelled)
{
    if (cancelled)
    {
        app.window().set_error_message ("");
        app.showToast (QStringLiteral ("Generation cancelled"), AppController::toastNeutral);
        return;
    }
    app.window().set_error_message (failedMessage);
}

void GenerationController::onCompletion (Outcome out)
{
    auto& w = app.window();
    progressTimer.stop();
    if (generationThread.joinable())
        generationThread.join();
    generating.exchange (false);
    w.set_is_generating (false);
    if (out.result < 0)
    {
        reportRunWithoutResult (out.result == VANTELO_GENERATE_CANCELLED && cancelRequested.load());
        return;
    }
    const RunArguments& args = out.args;
    lastOutputPath = out.outputPath;
    app.playback().attachNewestOutput (out.outputPath);
    if (args.custom)
        app.seeds().setChainCodeSeed (out.seed);

    GenerationResult record;
    record.inputFileName = pathToUtf8 (utf8ToPath (args.input.path).filename());
    record.inputPath = args.input.path;
    record.outputPath = out.outputPath;
    record.minutes = args.minutes;
    record.durationSeconds = out.duration;
    record.seed = out.seed;
    record.hasRegion = out.regionUsed.has_value();
    if (out.regionUsed)
        record.region = *out.regionUsed;
    if (! args.custom)
    {
        record.styleId = args.styleId;
        record.presetId = args.presetId;
        record.chaos = args.chaos;
        record.brightness = args.brightness;
        record.stretchIntensity = args.intensity;
        const uint32_t hash = Models::computeChainHash (out.resolved);
        record.chainHash = hash != 0 ? hash : out.seed;
        record.chainCode = ChainCodec::encode (Models::buildChainFromResolvedParams (out.resolved), out.seed);
        record.resolvedParams = std::move (out.resolved);
    }
    else
    {
        // Everything a Custom result shows comes from the chain that ran.
        record.styleId = "custom";
        record.chainCode = ChainCodec::encode (args.chain, out.seed);
        const uint32_t hash = ControllerUtils::computeChainHash (args.chain);
        record.chainHash = hash != 0 ? hash : out.seed;
        record.chain = args.chain;
    }

    ui::ResultData row;
    row.title = qs (ControllerUtils::resultDisplayName (record.inputFileName, record.styleId, record.chainHash));
    row.duration_text = qs (ControllerUtils::formatDuration (out.duration));
    row.seed_text = record.chainCode.empty() ? QString::number (record.chainHash) : qs (record.chainCode);
    row.style_id = qs (record.styleId);
    if (args.custom)
        row.style_name = "Custom";
    else if (const StyleDef* style = Models::findStyle (record.styleId))
        row.style_name = qs (style->name);
    else
        row.style_name = row.style_id;
    row.style_icon = qs (app.dreamscape().styleIcon (record.styleId));
    row.peaks = std::make_shared<const QList<float>> (out.peaks.begin(), out.peaks.end());
    if (args.custom)
    {
        const auto [wave1, wave2] = theme::seedWaveformColors (record.chainHash);
        const auto [fill1, fill2] = theme::seedFillColors (record.chainHash);
        row.wave_c1 = qcolor (wave1);
        row.wave_c2 = qcolor (wave2);
        row.fill_c1 = qcolor (fill1);
        row.fill_c2 = qcolor (fill2);
        row.accent = qcolor (theme::legibleControlAccent (fill1));
    }
    else
        row.accent = qcolor (theme::legibleControlAccent (theme::styleAccent (record.styleId)));
    row.saved = false;
    row.volume = app.playback().lastOutputVolume();
    row.loop_enabled = true;

    // One step: the marks move, the newest card starts hidden, the row goes in on top.
    w.set_newest_appear_progress (0.0f);
    w.set_result_wave_progress (0.0f);
    // A paused result further down keeps its place: its time and its playhead still agree,
    // and Play resumes there.
    app.results().insert (0, std::move (row), out.outputPath, &record);

    memoryResultPath = out.outputPath;
    memoryResultEpoch = out.epoch;
    if (hasRoomForSave (out.outputPath, out.duration, out.sampleRate, out.channels))
        startSave (out.outputPath);
    else
        reportUnsaved();

    const SpringCurve curve = firstAppear ? SpringCurve { 0.6f, 0.75f } : SpringCurve { 0.4f, 0.85f };
    QObject::disconnect (&appearTimer, nullptr, nullptr, nullptr);
    QObject::connect (&appearTimer, &QTimer::timeout, [this, curve] {
        app.springs().animate ("result-appear", 0.0f, 1.0f, curve,
                               [this] (float v) { app.window().set_newest_appear_progress (v); });
        app.startSpringTimer();
    });
    appearTimer.start (firstAppear ? 150 : 16);
    app.springs().animate ("result-wave-progress", 0.0f, 1.0f, SpringPresets::waveformBar,
                           [this] (float v) { app.window().set_result_wave_progress (v); });
    app.startSpringTimer();
    firstAppear = false;

    if (! args.custom)
        w.set_seed_text (QString::number (static_cast<qulonglong> (out.seed)));
    w.set_progress (1.0f);
    w.set_progress_stage ("Complete!");
}

void GenerationController::startSave (const std::string& path)
{
    auto done = saves.begin (path);
    auto poster = app.workerPoster();
    auto id = std::make_shared<uint64_t> (0);
    ++fileWork;
    *id = saveThreads.start ([this, path, done, poster, id] {
        int rc = -1;
        {
            FileWorkDone ending { fileWork };
            std::lock_guard<std::mutex> lock (app.engineLock());
            if (! abandoning.load())
                rc = vantelo_save_audio (app.engine(), path.c_str());
        }
        done->set_value (rc == 0);
        // The id is read on the UI thread, after start() has stored it.
        poster.post ([this, path, rc, id] {
            saveThreads.join (*id);
            if (rc != 0)
                reportUnsaved();
            if (! generating.load())
                app.playback().releaseDecision (path, rc == 0);
        });
    });
}

void GenerationController::reportUnsaved()
{
    app.window().set_error_message (saveFailedMessage);
    app.showToast (unsavedInMemoryMessage, 3);
}

void GenerationController::freeEngineOutput()
{
    if (app.engine() == nullptr)
        return;
    auto done = std::make_shared<std::promise<void>>();
    engineRelease = done->get_future().share();
    auto poster = app.workerPoster();
    auto id = std::make_shared<uint64_t> (0);
    *id = exportThreads.start ([this, done, poster, id] {
        {
            std::lock_guard<std::mutex> lock (app.engineLock());
            vantelo_clear_output_buffer (app.engine());
            ++outputEpoch;
        }
        done->set_value();
        // The output and the chain's buffers are gone: give their pages back.
        heap::releaseFreeMemory();
        poster.post ([this, id] { exportThreads.join (*id); });
    });
}

void GenerationController::awaitPendingSave()
{
    for (const auto& path : saves.runningPaths())
        PendingSaves::await (saves.of (path));
}

void GenerationController::cancelAndJoinGeneration()
{
    if (generating.load() && app.engine() != nullptr)
    {
        cancelRequested.exchange (true);
        vantelo_cancel (app.engine());
    }
    if (generationThread.joinable())
        generationThread.join();
}

bool GenerationController::finishFileWork (std::chrono::milliseconds budget)
{
    using Clock = std::chrono::steady_clock;
    const auto settled = [this] (Clock::time_point deadline) {
        while (fileWork.load() > 0 && Clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        return fileWork.load() == 0;
    };
    if (settled (Clock::now() + budget))
        return true;
    // Too slow to wait for: whatever is still being written is dropped, and the files at
    // its destinations stay as they were.
    abandoning.store (true);
    abandonFileWork();
    std::fputs ("[Vantelo] A save or export could not finish in time and was discarded\n", stderr);
    // A job that passed its start check just before the flag was set makes its temporary
    // file after that sweep: sweep again until every job has ended, or it would write its
    // destination after all.
    const auto deadline = Clock::now() + std::chrono::seconds (2);
    while (fileWork.load() > 0 && Clock::now() < deadline)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        abandonFileWork();
    }
    return fileWork.load() == 0;
}

void GenerationController::joinSave()
{
    saveThreads.joinAll();
}

void GenerationController::joinExports()
{
    exportThreads.joinAll();
}

// --- export ----------------------------------------------------------------------------

std::vector<std::string> GenerationController::heldPaths() const
{
    std::vector<std::string> held = app.results().heldPaths();
    for (const auto& path : saves.runningPaths())
        held.push_back (path);
    for (const auto& [id, e] : runningExports)
        held.push_back (e.target);
    // What the program reads as its input: the user's recording (also while a crop of it
    // is in use) and the crop.
    if (sources.input)
        held.push_back (sources.input().path);
    for (const auto& p : app.input().filesInUse())
        held.push_back (p);
    return held;
}

void GenerationController::onExport (int row)
{
    const auto& results = app.results();
    if (row < 0 || row >= int (results.paths().size()))
        return;
    auto& settings = app.settings();
    const ExportFormat format = settings.exportFormat;
    const int bits = int (settings.exportBitDepth);
    const std::string src = results.paths()[size_t (row)];
    // One export of a result at a time, copy or conversion.
    for (const auto& [id, e] : runningExports)
        if (e.source == src)
            return;

    const auto rowData = results.rowAt (row);
    const std::string suggested = (rowData ? rowData->title.toStdString() : std::string ("result")) + "."
                                  + ExportFormats::extension (format);
    // The window keeps painting while the dialog is up; the answer is taken in
    // exportChosen, which finds the result again by its file.
    app.fileDialog().start ([suggested, format, folder = settings.lastExportDir] (const std::atomic<bool>& stop) {
                                return FileDialogs::saveAudioFile (suggested, format, folder, &stop);
                            },
                            app.workerPoster(),
                            [this, src, format, bits] (const DialogWorker::Answer& chosen) {
                                if (chosen)
                                    exportChosen (src, *chosen, format, bits);
                            });
}

void GenerationController::exportChosen (const std::string& src, const std::string& dst, ExportFormat format, int bits)
{
    // The result may have been deleted, or its export started, while the dialog was up.
    if (app.results().indexForPath (src) < 0)
        return;
    for (const auto& [id, e] : runningExports)
        if (e.source == src)
            return;
    app.settingsController().remember (&AppSettings::lastExportDir, pathToUtf8 (utf8ToPath (dst).parent_path()));

    // Never write over a file the program holds: the source, another result's file, a
    // file being saved, another export's target, or the input and its crop.
    if (! exportTargetAllowed (src, dst, heldPaths()))
    {
        app.window().set_error_message (exportFailedMessage);
        return;
    }

    const bool conversion = ! (format == ExportFormat::wav && bits == 24);
    const auto save = saves.of (src);
    // A result whose file could not be written is exported from memory, while the
    // engine's output still holds it.
    const uint64_t memoryEpoch = src == memoryResultPath ? memoryResultEpoch : 0;
    auto poster = app.workerPoster();
    auto id = std::make_shared<uint64_t> (0);
    ++fileWork;
    *id = exportThreads.start ([this, src, dst, format, bits, conversion, save, memoryEpoch, poster, id] {
        bool ok = false, gone = false, fromMemory = false;
        {
            FileWorkDone ending { fileWork };
            // A result still being saved is exported once its save has ended.
            // Whether it failed or never started (no room), a save left no file.
            PendingSaves::await (save);
            ok = ! abandoning.load();
            std::error_code ec;
            if (ok && ! std::filesystem::exists (utf8ToPath (src), ec))
            {
                std::lock_guard<std::mutex> lock (app.engineLock());
                gone = memoryEpoch == 0 || outputEpoch.load() != memoryEpoch;
                fromMemory = ! gone;
                ok = ! gone && writeEngineOutput (app.engine(), dst, int (format), bits);
            }
            else if (ok)
                ok = conversion ? vantelo_convert_file (src.c_str(), dst.c_str(), int (format), bits, nullptr, nullptr) == 0
                                : copyFileStaged (src, dst);
        }
        poster.post ([this, src, ok, gone, fromMemory, id] {
            exportThreads.join (*id);
            runningExports.erase (*id);
            if (markedExportId == *id)
            {
                markedExportId = 0;
                app.results().setExportMark ({});
            }
            if (! ok)
            {
                app.window().set_error_message (gone ? unsavedGoneMessage : exportFailedMessage);
                return;
            }
            app.results().markSaved (app.results().indexForPath (src));
            if (fromMemory && app.window().get_error_message() == saveFailedMessage)
                app.window().set_error_message ("");  // the result is kept after all
        });
    });
    runningExports[*id] = { src, dst, conversion };
    if (conversion)
    {
        markedExportId = *id;
        app.results().setExportMark (src);
    }
}

void GenerationController::onMenuExport()
{
    const int playing = app.playback().playingIndex();
    if (playing >= 0)
        onExport (playing);
    else if (app.results().count() > 0)
        onExport (0);
}

// --- clearing --------------------------------------------------------------------------

void GenerationController::onClearLibrary()
{
    if (generating.load())
        return;
    const std::vector<std::string> cleared = app.results().paths();
    // The engine's buffer is freed now only when no save still reads it; otherwise the
    // save's release decision frees it.
    app.playback().clearing (! saves.anyRunning());
    app.results().clear();

    // The files go on a worker, each once its save is done: only regular files in the
    // output folder, never what a link points to.
    std::vector<std::pair<std::string, std::shared_future<bool>>> files;
    for (const auto& p : cleared)
        files.emplace_back (p, saves.of (p));
    const auto folder = utf8ToPath (app.outputDirectory());
    auto poster = app.workerPoster();
    auto id = std::make_shared<uint64_t> (0);
    *id = exportThreads.start ([files, folder, poster, id, this] {
        for (const auto& [p, save] : files)
        {
            PendingSaves::await (save);
            const auto path = utf8ToPath (p);
            std::error_code ec;
            if (! std::filesystem::equivalent (path.parent_path(), folder, ec) || ec
                || ! std::filesystem::is_regular_file (std::filesystem::symlink_status (path, ec)))
                continue;
            std::filesystem::remove (path, ec);
        }
        poster.post ([this, id] { exportThreads.join (*id); });
    });
    heapReleaseTimer.start();
}
} // namespace vantelo
