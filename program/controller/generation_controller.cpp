#include "controller/generation_controller.h"

#include "controller/results_list.h"
#include "controller/window_color.h"
#include "controller/window_text.h"
#include "model/controller_utils.h"
#include "pages/dreamscape_choice.h"
#include "shown_text.h"
#include "threads/guarded_thread.h"
#include "generation/heap_policy.h"
#include "look/theme.h"
#include "look/spring_animator.h"
#include "threads/dialog_worker.h"
#include "model/chain_codec.h"
#include "store/path_utf8.h"
#include "vantelo_engine.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <random>

namespace vantelo
{
namespace
{
constexpr int peakCount = 80;

const char* const failedMessage = "Generation failed or was cancelled";
const char* const silentMessage = "Generation failed: the result came out silent although the recording has sound";
// Said alike whether the take was refused before its chains or its result came out under
// the meter's line for silence: in both no result was made.
const char* const floorOnlyMessage =
    "Generation failed: the recording holds no sound over its noise floor, so no result was made";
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
    int64_t frames = 0;
    int outputChannels = 0;
    uint64_t epoch = 0; // the output buffer's, once it holds this run's audio
    std::string failure; // why the engine failed ("out of memory", ...), when it did
    float heldUnderTargetDb = 0.0f; // how far under the usual loudness a floor's result was kept
    float heldLoudness = 0.0f; // that result's loudness, in LUFS
};

GenerationController::GenerationController (ui::GenerationWindow windowProps, const SharedState& sharedState, ShowToast showToast,
                                            WorkerPoster uiThreadPoster, EngineAccess engineUse, SpringMotion springMotion,
                                            DialogWorker& dialogWorker, const AppSettings& appPreferences, OutputFolder& folder,
                                            ResultsList& list, RunSources runSources, Hooks hooks)
    : window (windowProps),
      shared (sharedState),
      toast (std::move (showToast)),
      uiPoster (std::move (uiThreadPoster)),
      engineAccess (engineUse),
      motion (std::move (springMotion)),
      fileDialog (dialogWorker),
      preferences (appPreferences),
      outputFolder (folder),
      results (list),
      sources (std::move (runSources)),
      use (std::move (hooks))
{
    progressTimer.setInterval (100);
    QObject::connect (&progressTimer, &QTimer::timeout, [this] { onProgressTick(); });
    appearTimer.setSingleShot (true);
    heapReleaseTimer.setSingleShot (true);
    heapReleaseTimer.setInterval (1000);
    QObject::connect (&heapReleaseTimer, &QTimer::timeout, [this] {
        // By now the cleared cards are gone from the scene; what they left goes back
        // first, so that the trim below can return its pages.
        use.releaseWindowResources();
        auto poster = uiPoster;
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
    auto& w = window;
    w.on_generate_clicked ([this] { onGenerate(); });
    w.on_generate_pro_clicked ([this] { onGeneratePro(); });
    w.on_cancel_clicked ([this] { onCancel(); });
    w.on_export_clicked ([this] (int row) { onExport (row); });
    w.on_clear_library ([this] { onClearLibrary(); });
}

void GenerationController::showError (const QString& text)
{
    // Every message reaches the banner here: the names quoted in it become isolated units.
    window.set_error_message (ui::shownMessage (text));
}

// --- runs ----------------------------------------------------------------------------

void GenerationController::onGenerate()
{
    if (use.refuseWhileSelfTestRuns())
        return;
    const RunInput input = sources.input();
    if (generating.load() || shared.loadingInput() || input.loading || input.path.empty())
        return;

    // A saved chain preset applied on the Dreamscape page runs as a Custom generation of
    // that chain, which the Dreamscape concern has just made the Custom chain.
    const auto run = use.dreamscapeRun();
    if (! run)
    {
        onGeneratePro();
        return;
    }

    RunArguments args;
    static_cast<DreamscapeController::DreamscapeRun&> (args) = *run;

    if (input.region && isRegionSilent (input.peaks, input.duration, *input.region))
    {
        showError ("The selected portion is silent. Move the trim handles to a part of the sample with audio.");
        return;
    }
    args.input = input;
    cancelRequested.exchange (false);

    // Every Dreamscape generation draws a fresh seed; the completion shows the one used.
    use.showDreamscapeSeed ("");
    args.seed = parseSeedText (shared.seedText().toStdString());

    if (! prepareRun (
            vantelo_get_sample_rate (engineAccess.handle()), vantelo_get_num_channels (engineAccess.handle()), args.minutes))
        return;
    startRun (std::move (args));
}

void GenerationController::onGeneratePro()
{
    if (use.refuseWhileSelfTestRuns())
        return;
    const RunInput input = sources.input();
    const std::vector<ChainItem> chain = sources.customChain();
    if (generating.load() || shared.loadingInput() || input.loading || input.path.empty() || chain.empty())
        return;
    if (! chainHasSource (chain))
    {
        showError ("Add a source module (Dizizezid or Spectral Freeze) to generate.");
        return;
    }

    RunArguments args;
    args.custom = true;
    args.chain = chain; // the chain that runs, whatever the editor does meanwhile
    args.modules = customRunModules (chain);
    args.chaos = int (shared.chaos());
    args.brightness = int (shared.brightness());
    args.minutes = dreamscape::runMinutes (shared.customMinutes());

    if (input.region && isRegionSilent (input.peaks, input.duration, *input.region))
    {
        showError ("The selected portion is silent. Move the trim handles to a part of the sample with audio.");
        return;
    }
    args.input = input;
    cancelRequested.exchange (false);

    // A replay seed is spent here, even when the memory check then refuses the run.
    if (const uint64_t replay = use.takeReplaySeed(); replay != 0)
    {
        std::fprintf (stderr, "[Vantelo:Seed] Pro gen using replay composite seed=%llu\n", (unsigned long long) replay);
        args.seed = replay;
    }
    else
        args.seed = parseSeedText (shared.customSeedText().toStdString());

    if (! prepareRun (
            vantelo_get_sample_rate (engineAccess.handle()), vantelo_get_num_channels (engineAccess.handle()), args.minutes))
        return;
    startRun (std::move (args));
}

bool GenerationController::prepareRun (int sampleRate, int channels, float minutes)
{
    // A folder that cannot take the result does not refuse the run: the result is kept
    // in memory, and its save says why it went nowhere.
    const auto plan = planMemory (sampleRate, channels, minutes);
    vantelo_set_sequential_stereo (engineAccess.handle(), plan.sequentialStereo);
    if (! plan.refusal.empty())
    {
        showError (qs (plan.refusal));
        return false;
    }
    return true;
}

void GenerationController::startRun (RunArguments args)
{
    auto& w = window;
    // The previous result's buffer stops being played here; the engine frees it on the
    // generation thread once that result's file is complete.
    use.prepareForGeneration();
    generating.exchange (true);
    window.set_is_generating (true);
    w.set_progress (0.0f);
    w.set_progress_stage ("Starting...");
    showError ("");
    progressState->reset();
    progressTimer.start();
    if (generationThread.joinable())
        generationThread.join();

    auto progress = progressState;
    auto previousSave = saves.latest();
    auto release = engineRelease;
    auto poster = uiPoster;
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
        // The window leaves its generating state as after any failed run, and says why
        // (also when the thread could not be started: the run then never began).
        [this, poster] (const char* reason) { poster.post ([this, why = std::string (reason)] { onEarlyFailure (why); }); });
}

void GenerationController::runGeneration (const RunArguments& args, const std::shared_ptr<ProgressState>& progress,
                                          const std::shared_future<bool>& previousSave, const std::shared_future<void>& release,
                                          Outcome& out)
{
    VanteloEngine* engine = engineAccess.handle();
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
        std::lock_guard<std::mutex> lock (engineAccess.lock());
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
    std::lock_guard<std::mutex> lock (engineAccess.lock());
    if (! args.custom)
    {
        if (out.seed == 0)
        {
            std::random_device device;
            out.seed = vantelo_encode_seed (args.chaos, args.brightness, args.intensity, uint32_t (device()));
        }
        out.result = vantelo_generate (engine,
                                       args.styleId.c_str(),
                                       args.presetId.empty() ? nullptr : args.presetId.c_str(),
                                       args.chaos,
                                       args.brightness,
                                       args.intensity,
                                       args.minutes,
                                       out.seed,
                                       progressCallback,
                                       progress.get());
        progress->finish();
        if (out.result >= 0)
        {
            const int n = vantelo_get_resolved_param_count (engine);
            std::fprintf (stderr,
                          "[Vantelo:Resolved] Dreamscape captured %d params (seed=%llu style=%s preset=%s)\n",
                          n,
                          (unsigned long long) out.seed,
                          args.styleId.c_str(),
                          args.presetId.c_str());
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
        std::fprintf (stderr,
                      "[Vantelo:Overrides] Pro generate: seed=%llu chaos=%d brightness=%d dur=%.2f  modules=%zu overrides=%zu\n",
                      (unsigned long long) out.seed,
                      args.chaos,
                      args.brightness,
                      double (args.minutes),
                      run.modules.size(),
                      run.overrides.size());
        for (const auto& o : run.overrides)
            std::fprintf (stderr, "[Vantelo:Overrides]   %s.%s = %.6f\n", o.module.c_str(), o.param.c_str(), double (o.value));
        std::fflush (stderr);
        const bool none = run.overrides.empty();
        out.result = vantelo_generate_pro_with_params (engine,
                                                       modules.data(),
                                                       int (modules.size()),
                                                       none ? nullptr : overrideModules.data(),
                                                       none ? nullptr : overrideNames.data(),
                                                       none ? nullptr : overrideValues.data(),
                                                       int (run.overrides.size()),
                                                       args.chaos,
                                                       args.brightness,
                                                       args.minutes,
                                                       out.seed,
                                                       progressCallback,
                                                       progress.get());
        progress->finish();
    }
    if (out.result == VANTELO_ERROR_INTERNAL)
        out.failure = vantelo_last_failure();
    if (out.result >= 0)
    {
        vantelo_get_output_waveform_peaks (engine, out.peaks.data(), peakCount);
        out.duration = vantelo_get_output_duration (engine);
        out.sampleRate = vantelo_get_sample_rate (engine);
        out.channels = vantelo_get_num_channels (engine);
        out.frames = vantelo_get_output_num_samples (engine);
        out.outputChannels = vantelo_get_output_num_channels (engine);
        out.epoch = ++outputEpoch;
        out.heldUnderTargetDb = vantelo_get_output_held_under_target (engine, &out.heldLoudness);
        // Named once there is a result: the name is taken in the folder now, and a run
        // that ends without one leaves nothing there.
        out.outputPath = outputFolder.tempOutputPath();
    }
}

void GenerationController::onCancel()
{
    if (generating.load() && engineAccess.handle() != nullptr)
    {
        cancelRequested.exchange (true);
        vantelo_cancel (engineAccess.handle());
    }
}

void GenerationController::onProgressTick()
{
    if (! generating.load())
        return;
    const auto [fraction, stage] = progressState->read();
    window.set_progress (fraction);
    window.set_progress_stage (qs (stage));
}

void GenerationController::onEarlyFailure (const std::string& reason)
{
    progressTimer.stop();
    if (generationThread.joinable())
        generationThread.join();
    generating.exchange (false);
    window.set_is_generating (false);
    reportRunWithoutResult (cancelRequested.load(), reason);
}

void GenerationController::reportRunWithoutResult (bool cancelled, const std::string& reason)
{
    if (cancelled)
    {
        showError ("");
        toast (QStringLiteral ("Generation cancelled"), ToastKind::neutral);
        return;
    }
    showError (reason.empty() ? QString (failedMessage) : "Generation failed: " + qs (reason));
}

void GenerationController::onCompletion (Outcome out)
{
    auto& w = window;
    progressTimer.stop();
    if (generationThread.joinable())
        generationThread.join();
    generating.exchange (false);
    window.set_is_generating (false);
    if (out.result == VANTELO_GENERATE_SILENT || out.result == VANTELO_GENERATE_NO_SOUND_OVER_FLOOR)
    {
        const char* message = out.result == VANTELO_GENERATE_SILENT ? silentMessage : floorOnlyMessage;
        std::fprintf (stderr, "[Vantelo] %s\n", message);
        showError (message);
        return;
    }
    if (out.result < 0)
    {
        reportRunWithoutResult (out.result == VANTELO_GENERATE_CANCELLED && cancelRequested.load(), out.failure);
        return;
    }
    const RunArguments& args = out.args;
    lastOutputPath = out.outputPath;
    use.attachNewestOutput (out.outputPath);
    if (args.custom)
        use.setChainCodeSeed (out.seed);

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
    row.title_tail = qs (ControllerUtils::resultNameTail (record.styleId, record.chainHash));
    row.duration_text = qs (ControllerUtils::formatDuration (out.duration));
    row.seed_text = record.chainCode.empty() ? QString::number (record.chainHash) : qs (record.chainCode);
    row.style_id = qs (record.styleId);
    if (args.custom)
        row.style_name = "Custom";
    else if (const StyleDef* style = Models::findStyle (record.styleId))
        row.style_name = qs (style->name);
    else
        row.style_name = row.style_id;
    row.style_icon = qs (dreamscape::styleIcon (record.styleId));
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
    // The card keeps the hold's line for as long as it is listed: a toast passes unseen.
    // A hold under the engine's line is not heard as a quieter result (the engine's own
    // standard-error line still names it): the window does not speak of it.
    const bool held = out.heldUnderTargetDb >= VANTELO_HELD_SHORTFALL_DB;
    // A mono result is held under what its recording made louder would reach, not under the
    // loudness stereo results are made at: its line names that level, so that neither
    // figure reads as measured against the stereo one.
    const auto figure = [] (float value) { return QString::number (static_cast<double> (value), 'f', 1); };
    const QString heldFigures = out.outputChannels == 1
        ? QStringLiteral ("%1 dB under the %2 LUFS of this recording made louder, at %3 LUFS")
              .arg (figure (out.heldUnderTargetDb), figure (out.heldLoudness + out.heldUnderTargetDb), figure (out.heldLoudness))
        : QStringLiteral ("%1 dB under the usual loudness, at %2 LUFS").arg (figure (out.heldUnderTargetDb), figure (out.heldLoudness));
    if (held)
        row.level_note = "Kept " + heldFigures;
    row.saved = false;
    row.volume = use.lastOutputVolume();
    row.loop_enabled = true;

    // One step: the marks move, the newest card starts hidden, the row goes in on top.
    w.set_newest_appear_progress (0.0f);
    w.set_result_wave_progress (0.0f);
    // A paused result further down keeps its place: its time and its playhead still agree,
    // and Play resumes there.
    results.add (std::move (row), out.outputPath, &record);

    memoryResultPath = out.outputPath;
    memoryResultEpoch = out.epoch;
    resultFiles.expect (out.outputPath, out.frames, out.outputChannels, out.sampleRate);
    startSave (out.outputPath, ControllerUtils::estimatedWavBytes (out.duration, out.sampleRate, out.channels));

    const SpringCurve curve = firstAppear ? SpringCurve { 0.6f, 0.75f } : SpringCurve { 0.4f, 0.85f };
    QObject::disconnect (&appearTimer, nullptr, nullptr, nullptr);
    QObject::connect (&appearTimer, &QTimer::timeout, [this, curve] {
        motion.springs.animate ("result-appear", 0.0f, 1.0f, curve, [this] (float v) { window.set_newest_appear_progress (v); });
        motion.startTimer();
    });
    appearTimer.start (firstAppear ? 150 : 16);
    motion.springs.animate ("result-wave-progress", 0.0f, 1.0f, SpringPresets::waveformBar, [this] (float v) {
        window.set_result_wave_progress (v);
    });
    motion.startTimer();
    firstAppear = false;

    if (! args.custom)
        use.showDreamscapeSeed (QString::number (static_cast<qulonglong> (out.seed)));
    // A quiet take of mostly noise is kept as quiet as its level leaves it: the user is told
    // why the result is not as loud as the others.
    if (held)
    {
        const QString note = "The recording is mostly its noise floor: the result is kept " + heldFigures;
        std::fprintf (stderr, "[Vantelo] %s\n", note.toUtf8().constData());
        toast (note, ToastKind::neutral);
    }
    w.set_progress (1.0f);
    w.set_progress_stage ("Complete!");
}

void GenerationController::cancelAndJoinGeneration()
{
    if (generating.load() && engineAccess.handle() != nullptr)
    {
        cancelRequested.exchange (true);
        vantelo_cancel (engineAccess.handle());
    }
    if (generationThread.joinable())
        generationThread.join();
}
} // namespace vantelo
