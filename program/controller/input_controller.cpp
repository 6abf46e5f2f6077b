/*
 * Takes an audio file from the dialog or a drop, has it decoded on a worker and keeps its path,
 * length and peaks as the input that trimming, preview and generation work from. A load runs from
 * loadAudioFile through the worker to onLoadComplete. A preview runs from onInputPlay or
 * onInputSeek through startPreviewDecode to onPreviewDecoded, after which a timer tick moves the
 * playhead and holds it inside the trim region. Window state and the members behind it are changed
 * on the UI thread, so worker jobs take copies and post their outcomes back. The jobs hold a
 * pointer to the controller, so joinLoader has to finish before it is destroyed.
 */
#include "controller/input_controller.h"

#include "controller/window_text.h"

#include "model/controller_utils.h"
#include "shown_text.h"
#include "desktop/file_dialogs.h"
#include "look/spring_animator.h"
#include "threads/dialog_worker.h"
#include "store/app_settings.h"
#include "store/path_utf8.h"
#include "store/region_crop.h"
#include "vantelo/sound_lengths.h"
#include "vantelo_engine.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace vantelo
{
namespace
{
constexpr std::uintmax_t kMaxInputBytes = 524288000; // 500 MiB; exactly that passes
constexpr float kMinSeconds = static_cast<float> (kShortestSoundSeconds);
constexpr float kMaxSeconds = kLongestSoundSeconds;
constexpr int kSkeletonBars = 60;
constexpr int kPreviewChannels = 2; // the channels the engine uses
} // namespace

std::optional<std::string> firstLocalFile (const QList<QUrl>& urls)
{
    for (const QUrl& url : urls)
    {
        // A file URL naming another host is no file of this machine; read as a local path
        // it would name a different file.
        if (! url.isLocalFile() || ! (url.host().isEmpty() || url.host() == QLatin1String ("localhost")))
            continue;
        // The path's bytes as the URL encodes them, so that a name that is not valid UTF-8
        // arrives unchanged.
        const QByteArray bytes = QByteArray::fromPercentEncoding (url.path (QUrl::FullyEncoded).toLatin1());
        // No file name holds a zero byte: the system would read the path only up to it and
        // open another file than the one the window names.
        if (bytes.contains ('\0'))
            continue;
        if (! bytes.isEmpty())
            return bytes.toStdString();
    }
    return std::nullopt;
}

// For showing only: /music/Song.wav becomes Song.wav, made fit for drawing. The result may differ
// from the bytes on disk, so files are opened by the path, not by this text.
QString displayFileName (const std::string& utf8Path)
{
    return ui::drawnText (qs (pathToUtf8 (utf8ToPath (utf8Path).filename())));
}

// The timers are set up here but not started, and the engine handle is not passed on yet: connect
// and cleanupStaleCrops do that.
InputController::InputController (ui::InputWindow windowProps, const SharedState& sharedState, ShowToast showToast,
                                  WorkerPoster uiThreadPoster, EngineAccess engineUse, SpringMotion springMotion,
                                  DialogWorker& dialogWorker, const AppSettings& appPreferences, Hooks hooks)
    : window (windowProps),
      shared (sharedState),
      toast (std::move (showToast)),
      uiPoster (std::move (uiThreadPoster)),
      engineAccess (engineUse),
      motion (std::move (springMotion)),
      fileDialog (dialogWorker),
      preferences (appPreferences),
      use (std::move (hooks)),
      engineState (engineUse.lock()),
      openDialog (&FileDialogs::openAudioFile)
{
    skeletonTimer.setInterval (42);
    QObject::connect (&skeletonTimer, &QTimer::timeout, [this] {
        const auto elapsed = std::chrono::steady_clock::now() - skeletonPhase;
        // The phase is the time since the load began, in seconds, not a count of ticks, so late or
        // missed ticks do not slow the animation.
        window.set_skeleton_phase (float (std::chrono::duration_cast<std::chrono::nanoseconds> (elapsed).count()) / 1.0e9f);
    });
    inputProgressTimer.setInterval (33);
    QObject::connect (&inputProgressTimer, &QTimer::timeout, [this] { onInputTick(); });
    // Preparing the engine's input happens on the generation thread, so the reason is copied and
    // the toast is shown from a posted task on the UI thread.
    engineState.setCropFallbackHandler ([poster = uiPoster, this] (const std::string& why) {
        poster.post ([this, why] {
            toast (QStringLiteral ("Couldn't trim the sample (%1) — generating from the full file instead.")
                       .arg (QString::fromStdString (why)),
                   ToastKind::warning);
        });
    });
}

InputController::~InputController()
{
    // Jobs read the serials, which are declared after their workers and therefore destroyed before
    // them. Joining here, while all members still exist, keeps a late job from reading a serial
    // that is gone.
    joinLoader();
}

void InputController::connect()
{
    engineState.setEngine (engineAccess.handle());
    auto& w = window;
    w.on_open_file_clicked ([this] { onOpenFile(); });
    // An open dialog owns drops as it owns keys: the drag is refused (the window answers
    // it as not taken) and a drop never replaces the input behind the dialog.
    w.on_file_drag_entered (
        [this] (const QList<QUrl>& urls) { onFileDragHover (! use.dialogOpen() && firstLocalFile (urls).has_value()); });
    w.on_file_drag_left ([this] { onFileDragHover (false); });
    // The highlight is cleared before the drop is judged, so it goes away even when no file is
    // taken. Of several files the first usable one is loaded and the others are ignored.
    w.on_files_dropped ([this] (const QList<QUrl>& urls) {
        onFileDragHover (false);
        if (const auto file = firstLocalFile (urls))
            onFileDropped (*file);
    });
    w.on_clear_input_clicked ([this] { onClearInput(); });
    w.on_input_play_clicked ([this] { onInputPlay(); });
    w.on_input_seek ([this] (float f) { onInputSeek (f); });
    w.on_input_volume_changed ([this] (float v) { onInputVolumeChanged (v); });
    w.on_trim_toggle_clicked ([this] { onTrimToggle(); });
    w.on_trim_reset_clicked ([this] { onTrimReset(); });
    w.on_trim_selection_changed ([this] { onTrimSelectionChanged(); });
}

void InputController::cleanupStaleCrops()
{
    engineState.setEngine (engineAccess.handle());
    vantelo_crop::cleanupCropFiles();
}

void InputController::initSkeletonBars()
{
    QList<float> bars;
    for (int i = 0; i < kSkeletonBars; ++i)
    {
        // x runs from 0 to just under pi, so the closing factor sin(x) tapers the bars towards
        // both ends. The sum of waves can be negative, hence the absolute value: bar 30 comes to
        // about -0.24 and is drawn as 0.24. The amplitudes add up to 0.68, which no bar can
        // exceed.
        const float x = float (i) * 3.14159265f / float (kSkeletonBars);
        bars.append (std::fabs (
            (0.3f * std::sin (3.0f * x + 0.5f) + 0.15f + 0.15f * std::sin (7.0f * x + 1.2f) + 0.08f * std::sin (13.0f * x + 2.8f))
            * std::sin (x)));
    }
    window.set_skeleton_bars (bars);
}

bool InputController::generating() const
{
    return use.generating();
}

bool InputController::isLoadingInput() const
{
    return shared.loadingInput();
}

// --- loading ------------------------------------------------------------------------

void InputController::onOpenFile()
{
    if (use.refuseWhileSelfTestRuns())
        return;
    // The window keeps painting while the dialog is up; a second click meanwhile is
    // ignored, as the dialog would have taken it when it was modal.
    fileDialog.start (
        [open = openDialog, folder = preferences.lastInputDir] (const std::atomic<bool>& stop) { return open (folder, &stop); },
        uiPoster,
        [this] (const DialogWorker::Answer& chosen) {
            // An empty answer means the dialog was cancelled, and the current input stays. Whether
            // a generation runs is asked in loadAudioFile, at the time of the answer, because one
            // may have begun while the dialog was up.
            if (chosen)
                loadAudioFile (*chosen);
        });
}

void InputController::onFileDropped (const std::string& file)
{
    // The same way in as a file chosen in the dialog, with the same refusals; an open
    // dialog (a file dialog included) owns drops, whichever way they arrive.
    if (use.dialogOpen())
        return;
    if (use.refuseWhileSelfTestRuns())
        return;
    loadAudioFile (file);
}

void InputController::onFileDragHover (bool overWithAFile)
{
    window.set_is_drag_hovering (overWithAFile);
}

// All refusals come before the first change, so a refused file leaves the current input and its
// preview as they were. Once a load starts, path, duration and peaks keep the former input's
// values until onLoadComplete replaces or clears them.
void InputController::loadAudioFile (const std::string& file)
{
    auto& w = window;
    if (generating())
    {
        toast (QStringLiteral ("Please wait for the current generation to finish."), ToastKind::warning);
        return;
    }
    std::uintmax_t size = 0;
    if (const std::string problem = inputFileProblem (file, size); ! problem.empty())
    {
        std::fprintf (stderr, "[Vantelo] Could not access %s: %s\n", file.c_str(), problem.c_str());
        use.showError (QStringLiteral ("Could not access this file. Check permissions and try again. (%1)").arg (qs (problem)));
        return;
    }
    // The message divides by 1048576, so its MB are the same units as the limit: 629145600 bytes
    // are refused as 600 MB.
    if (size > kMaxInputBytes)
    {
        use.showError (
            QStringLiteral ("File is too large (%1 MB). Please use an audio file under 500 MB.").arg (qulonglong (size / 1048576u)));
        return;
    }
    // A bare file name has no parent folder and leaves the remembered one alone. The folder is
    // kept before decoding, so it is remembered even if the file then proves unusable.
    if (const std::string folder = pathToUtf8 (utf8ToPath (file).parent_path()); ! folder.empty())
        use.rememberInputFolder (folder);

    stopPreview (true);
    use.showError (QString());
    resetRegionEditing();
    engineState.forgetCrop (generating());
    window.set_has_input_file (false);
    window.set_is_loading_input (true);
    w.set_input_file_name (displayFileName (file));
    startSkeletonTimer();

    // Raising the serial makes every earlier load stale. The job compares it before the costly
    // decode, and onLoadComplete compares it again, since a newer load may arrive while this one
    // is decoding.
    const int serial = ++loadSerial;
    // The worker waits for the engine-use lock (a save may hold it); the UI thread never does.
    loader.submit ([this, file, serial, poster = uiPoster] {
        if (loadSerial.load() != serial)
            return; // a newer load came in before this one started
        auto loaded = engineState.loadInputFile (file, kMaxSeconds);
        poster.post ([this, file, serial, loaded = std::move (loaded)] { onLoadComplete (file, serial, loaded); });
    });
}

void InputController::onLoadComplete (const std::string& loadedPath, int serial, const EngineInput::Loaded& loaded)
{
    // A stale outcome must not touch the loading card either: the skeleton timer and the loading
    // flag now belong to the newer load.
    if (serial != loadSerial.load())
        return;
    auto& w = window;
    stopSkeletonTimer();
    window.set_is_loading_input (false);

    QString failure;
    // The two length codes are kept out of the general failure so that they reach their own
    // messages below. The duration tests there also catch a load that reports success but measures
    // outside the limits. Minutes are cut, not rounded: 3690 s would read 61.
    if (loaded.result < 0 && loaded.result != VANTELO_ERROR_TOO_LONG && loaded.result != VANTELO_LOAD_TOO_SHORT)
    {
        failure = QStringLiteral ("Failed to load audio file");
        if (! loaded.failure.empty())
        {
            failure += ": " + qs (loaded.failure);
            // The engine's own failures (memory) have printed their line already.
            if (loaded.result != VANTELO_ERROR_INTERNAL)
                std::fprintf (stderr, "[Vantelo] Failed to load audio file %s: %s\n", loadedPath.c_str(), loaded.failure.c_str());
        }
    }
    else if (loaded.result == VANTELO_ERROR_TOO_LONG || loaded.duration > kMaxSeconds)
        failure = QStringLiteral ("Audio is too long (%1 min). Maximum input length is %2 minutes.")
                      .arg (int (loaded.duration / 60.0f))
                      .arg (kLongestSoundMinutes);
    else if (loaded.result == VANTELO_LOAD_TOO_SHORT || loaded.duration < kMinSeconds)
        failure = QStringLiteral ("Audio file is too short (minimum 1 second). Please use a longer file.");
    if (! failure.isEmpty())
    {
        // A failed load leaves no input at all rather than the former one. With path empty, play,
        // seek and the trim toggle return at once.
        path.clear();
        fileName.clear();
        duration = 0.0f;
        peaks.clear();
        window.set_has_input_file (false);
        w.set_input_file_name (QString());
        use.showError (failure);
        return;
    }

    path = loadedPath;
    fileName = pathToUtf8 (utf8ToPath (loadedPath).filename());
    duration = loaded.duration;
    peaks = loaded.peaks;
    // Has to follow the assignment of duration: without a region, the range and length texts are
    // made from it, so a 42 s input reads 0:00 – 0:42. Done earlier, they would show the former
    // input's length.
    resetRegionEditing();
    window.set_has_input_file (true);
    w.set_input_file_name (displayFileName (loadedPath));
    w.set_input_peaks (QList<float> (peaks.begin(), peaks.end()));
    w.set_input_wave_progress (0.0f);
    motion.springs.animate (
        "input-wave-progress", 0.0f, 1.0f, SpringPresets::waveformBar, [this] (float v) { window.set_input_wave_progress (v); });
    motion.startTimer();
}

void InputController::onClearInput()
{
    auto& w = window;
    stopPreview (true);
    use.showError (QString());
    resetRegionEditing();
    engineState.forgetCrop (generating());
    path.clear();
    fileName.clear();
    duration = 0.0f;
    peaks.clear();
    w.set_input_file_name (QString());
    // resetRegionEditing above has just written the old input's length into this text, so it is
    // blanked afterwards, once duration is zero.
    w.set_input_duration_text (QString());
    window.set_has_input_file (false);
}

void InputController::startSkeletonTimer()
{
    skeletonPhase = std::chrono::steady_clock::now();
    // The first tick comes 42 ms after the start, so the phase is zeroed here to keep the last
    // load's final phase from showing until then.
    window.set_skeleton_phase (0.0f);
    skeletonTimer.start();
}

void InputController::stopSkeletonTimer()
{
    skeletonTimer.stop();
}

// Path, length and region come in as arguments because this runs on the generation thread, while
// the members of the same meaning belong to the UI thread and may change meanwhile.
std::optional<SampleRegion> InputController::prepareEngineInput (const std::string& inputFile, float inputSeconds,
                                                                 const std::optional<SampleRegion>& requested,
                                                                 const std::atomic<bool>& cancel, bool& failed)
{
    return engineState.prepareEngineInput (inputFile, double (inputSeconds), requested, &cancel, failed);
}

void InputController::joinLoader()
{
    // The serials are raised before the workers are stopped: waiting jobs then return at once, a
    // running preview decode sees its cancel test turn true, and outcomes already posted are
    // dropped. The destructor calls this again after an explicit shutdown, so each step has to
    // bear a second call.
    ++loadSerial;
    ++previewSerial;
    loader.stop();
    previewDecoder.stop();
    inputProgressTimer.stop();
    skeletonTimer.stop();
    inputPlayer.teardown();
}

// --- trim -----------------------------------------------------------------------------

std::pair<double, double> InputController::regionFractions() const
{
    // Without a region the whole input counts, from 0 to 1. A region from 50 s to 100 s in a 200 s
    // input gives 0.25 and 0.5.
    return region ? normalizedRange (*region, double (duration)) : std::pair<double, double> { 0.0, 1.0 };
}

void InputController::onTrimToggle()
{
    if (path.empty() || generating())
        return;
    auto& w = window;
    if (trimEditing)
    {
        trimEditing = false;
        w.set_is_trim_editing (false);
        // Switching trimming off gives up the region but keeps trimSelectionStart and
        // trimSelectionEnd, so switching it on again brings back the same selection.
        setRegion (std::nullopt);
        return;
    }
    trimEditing = true;
    w.set_is_trim_editing (true);
    w.set_trim_sel_start (trimSelectionStart);
    w.set_trim_sel_end (trimSelectionEnd);
    setRegion (regionFromNormalized (trimSelectionStart, trimSelectionEnd, double (duration)));
}

void InputController::onTrimReset()
{
    // Widens the selection to the whole input and drops the region, but leaves trimEditing as it
    // is, so the trim panel stays open.
    trimSelectionStart = 0.0f;
    trimSelectionEnd = 1.0f;
    window.set_trim_sel_start (0.0f);
    window.set_trim_sel_end (1.0f);
    setRegion (std::nullopt);
}

void InputController::onTrimSelectionChanged()
{
    const float a = window.get_trim_sel_start(), b = window.get_trim_sel_end();
    // A NaN or infinite handle position would spread into the region and the playhead comparisons,
    // so such a change is ignored as a whole.
    if (! std::isfinite (a) || ! std::isfinite (b))
        return;
    trimSelectionStart = a;
    trimSelectionEnd = b;
    region = applyRegionBackstop (region, regionFromNormalized (a, b, double (duration)), double (duration));
    confineInputPlaybackToRegion();
    syncTrimUIFromRegion();
}

void InputController::setRegion (const std::optional<SampleRegion>& requested)
{
    // The order matters: the playback check works on the new region and sets inputRegionRestart,
    // which the text update then reads. onTrimSelectionChanged goes through the same three steps.
    region = applyRegionBackstop (region, requested, double (duration));
    confineInputPlaybackToRegion();
    syncTrimUIFromRegion();
}

void InputController::resetRegionEditing()
{
    region.reset();
    trimEditing = false;
    trimSelectionStart = 0.0f;
    trimSelectionEnd = 1.0f;
    inputRegionRestart = false;
    auto& w = window;
    w.set_is_trim_editing (false);
    w.set_trim_sel_start (0.0f);
    w.set_trim_sel_end (1.0f);
    syncTrimUIFromRegion();
}

void InputController::confineInputPlaybackToRegion()
{
    // Decided afresh for each region change. The seek itself is left to onInputTick, or to
    // regionStart when the preview is paused. With a region from 0.25 to 0.5, a playhead at 0.6
    // sets the flag and playback goes on from 0.25; the end itself counts as outside.
    inputRegionRestart = false;
    if (! region || duration <= 0.0f || window.get_input_playback_progress() < 0.0f
        || ! (inputPlayer.isPlaying() || inputPlayer.isPaused()))
        return;
    const auto [a, b] = regionFractions();
    const double p = previewProgress();
    if (p < a || p >= b)
        inputRegionRestart = true;
}

void InputController::syncTrimUIFromRegion()
{
    auto& w = window;
    const double s = region ? region->start : 0.0;
    const double e = region ? region->end : double (duration);
    const double S = std::round (std::max (s, 0.0)), E = std::round (std::max (e, 0.0));
    const std::string length = formatRegionTime (E - S);
    w.set_trim_range_text (qs (formatRegionTime (S) + " – " + formatRegionTime (E)));
    w.set_trim_length_text (qs ("(" + length + ")"));
    w.set_trim_is_full (! region.has_value());
    // The handles stay at least one second apart, given as a fraction: 0.02 for a 50 s input. An
    // input of one second or less gets 1, and 0.05 stands in while no length is known.
    const float sep = duration > 0.0f ? 1.0f / duration : 0.05f;
    w.set_trim_min_separation (duration > 0.0f && sep >= 1.0f ? 1.0f : sep);
    // The card reads the very length the panel prints beside the range, taken from the
    // same whole-second ends: a 6.98 s selection shown as 0:03 - 0:10 is 0:07 on both.
    w.set_input_duration_text (qs (length));
    // With a restart pending the playhead is still outside the region, and the elapsed time could
    // come out negative: a cursor at 10 s against a region starting at 50 s gives -40. The tick
    // that seeks updates the display instead.
    if (! inputRegionRestart && w.get_input_playback_progress() >= 0.0f && (inputPlayer.isPlaying() || inputPlayer.isPaused()))
        updateInputTimeUI (previewProgress(), inputPlayer.getCursorSeconds());
}

std::vector<std::string> InputController::filesInUse()
{
    std::vector<std::string> files { path };
    {
        // These two paths belong to the engine side, which the generation thread works on, so they
        // are read under its mutex. Duplicates are not removed: the loaded file may be listed
        // twice when the engine holds it whole.
        std::lock_guard<std::mutex> lock (engineState.engineInputMutex);
        files.push_back (engineState.engineInputPath);
        files.push_back (engineState.cropPath);
    }
    std::erase (files, std::string());
    return files;
}

void InputController::restoreRegionIfApplicable (const std::string& resultInput, const std::optional<SampleRegion>& used)
{
    if (! used || generating() || path.empty() || path != resultInput)
        return;
    // The file at this path may have changed since the result was made, so a region that does not
    // fit the present length is not applied.
    if (! used->fits (double (duration), 0.05))
        return;
    const auto [a, b] = normalizedRange (*used, double (duration));
    trimEditing = true;
    trimSelectionStart = float (a);
    trimSelectionEnd = float (b);
    auto& w = window;
    w.set_is_trim_editing (true);
    w.set_trim_sel_start (float (a));
    w.set_trim_sel_end (float (b));
    // The region is passed on in its own seconds. Rebuilding it from the float fractions above
    // could shift its ends by rounding.
    setRegion (used);
    toast (qs ("Restored trimmed region " + formattedRange (*used)), ToastKind::success);
}

// --- preview --------------------------------------------------------------------------

float InputController::previewVolume() const
{
    // The two volumes multiply: master 0.5 and input 0.8 play at 0.4. The two handlers below form
    // the same product, but take the volume that has just changed from their argument.
    return shared.masterVolume() * window.get_input_volume();
}

void InputController::onInputVolumeChanged (float volume)
{
    inputPlayer.setVolume (shared.masterVolume() * volume);
}

void InputController::applyMasterVolume (float masterVolume)
{
    inputPlayer.setVolume (window.get_input_volume() * masterVolume);
}

float InputController::previewProgress() const
{
    if (duration <= 0.0f)
        return 0.0f;
    // The decoded audio can run slightly past duration, so the quotient is capped at 1.
    return std::min (inputPlayer.getCursorSeconds() / duration, 1.0f);
}

void InputController::seekPreview (float fraction)
{
    // Fractions are of the engine's length; the decoded preview may differ by a frame.
    const float playerSeconds = inputPlayer.getDurationSeconds();
    // The fraction is turned into seconds of the input and then into a fraction of what the player
    // holds. With a duration of 120 and a player length of 125, 0.5 means 60 s and becomes 0.48. A
    // player without a length gets the fraction unchanged.
    inputPlayer.seekTo (playerSeconds > 0.0f ? fraction * duration / playerSeconds : fraction);
}

void InputController::stopPreview (bool forgetAudio)
{
    // Makes a decode still on its way stale, so that its audio cannot start playing after the
    // stop.
    ++previewSerial;
    previewDecoding = false;
    previewSeekTarget = -1.0f;
    inputPlayer.stop();
    inputProgressTimer.stop();
    // Needed when the input changes: audio kept in the player would be taken by onInputPlay for
    // the current input's and played without a new decode.
    if (forgetAudio)
        inputPlayer.teardown();
    auto& w = window;
    w.set_is_playing_input (false);
    w.set_input_playback_progress (-1.0f);
    w.set_input_elapsed_text (QStringLiteral ("0:00"));
}

void InputController::startInputProgressTicker()
{
    inputProgressTimer.start();
}

void InputController::regionStart()
{
    if (! region || duration <= 0.0f)
        return;
    const auto [a, b] = regionFractions();
    const double p = previewProgress();
    // The margin of 0.001 is 0.2 s in a 200 s input. A playhead that close to the region's end
    // starts over, as it would otherwise stop almost at once.
    if (p < a || p >= b - 0.001)
        seekPreview (float (a));
}

void InputController::startPreviewDecode (float seekFraction)
{
    const int serial = ++previewSerial;
    previewDecoding = true;
    previewSeekTarget = seekFraction;
    // Path and length are copied for the worker, which must not read members that the UI thread
    // may change during the decode.
    const std::string file = path;
    const double seconds = double (duration);
    previewDecoder.submit ([this, serial, file, seconds, poster = uiPoster] {
        if (previewSerial.load() != serial)
            return;
        // Shared, so that however often the posted task is copied the samples are not.
        auto audio = std::make_shared<std::optional<::DecodedAudio>> (decodeAudioFile (
            file, kPreviewChannels, [this, serial] { return previewSerial.load() != serial; }, seconds));
        poster.post ([this, serial, file, audio] { onPreviewDecoded (serial, file, std::move (*audio)); });
    });
}

void InputController::onPreviewDecoded (int serial, const std::string& decodedPath, std::optional<::DecodedAudio> audio)
{
    // The audio is taken only if no stop or newer decode came in between and the input is still
    // the one it was decoded from.
    if (serial != previewSerial.load() || decodedPath != path || ! previewDecoding)
        return;
    previewDecoding = false;
    // A failure stays silent: the next tick finds nothing playing and resets the preview.
    if (! audio || ! inputPlayer.initFromBuffer (std::move (*audio)))
        return;
    inputPlayer.setVolume (previewVolume());
    inputPlayer.play();
    // A seek made before or during the decode wins over the region's start. Zero is a real target,
    // the beginning of the input, which is why a negative value stands for none.
    if (previewSeekTarget >= 0.0f)
        seekPreview (previewSeekTarget);
    else
        regionStart();
    previewSeekTarget = -1.0f;
}

// One button with five outcomes, tested in this order: cancel a running decode, pause, resume,
// replay audio the player still holds, or decode it first. Resume and replay pass through
// regionStart, since the region may have moved while nothing played.
void InputController::onInputPlay()
{
    if (path.empty())
        return;
    auto& w = window;
    if (previewDecoding) // Play while the preview is still being decoded cancels it
    {
        stopPreview (false);
        return;
    }
    if (inputPlayer.isPlaying())
    {
        inputPlayer.pause();
        // Progress and elapsed time are left alone, so the playhead stays visible where playback
        // paused.
        w.set_is_playing_input (false);
        inputProgressTimer.stop();
        return;
    }
    if (inputPlayer.isPaused())
    {
        regionStart();
        inputPlayer.resume();
    }
    else if (inputPlayer.isActive())
    {
        // Played to the end or stopped: the decoded audio of this input is still there.
        inputPlayer.play();
        regionStart();
    }
    else
        startPreviewDecode (-1.0f);
    w.set_is_playing_input (true);
    startInputProgressTicker();
}

void InputController::onInputSeek (float fraction)
{
    if (path.empty() || ! std::isfinite (fraction))
        return;
    fraction = std::clamp (fraction, 0.0f, 1.0f);
    if (region && duration > 0.0f)
    {
        const auto [a, b] = regionFractions();
        // With a region starting at 0.25, a click at 0.1 plays from 0.25.
        fraction = float (clampSeekIntoRegion (fraction, a, b));
    }
    auto& w = window;
    if (previewDecoding || ! (inputPlayer.isPlaying() || inputPlayer.isPaused() || inputPlayer.isActive()))
    {
        // Nothing decoded yet: the seek becomes where the preview starts.
        if (! previewDecoding)
            startPreviewDecode (fraction);
        // Further seeks during a decode just move the target, without a new decode, and the last
        // one counts. The playhead and the playing state are shown at once, before there is any
        // sound.
        previewSeekTarget = fraction;
        updateInputTimeUI (fraction, fraction * duration);
        w.set_is_playing_input (true);
        startInputProgressTicker();
        return;
    }
    if (! inputPlayer.isPlaying() && ! inputPlayer.isPaused())
        inputPlayer.play();
    seekPreview (fraction);
    updateInputTimeUI (fraction, fraction * duration);
    // A paused preview is resumed after the seek, so nothing is heard from the old position.
    // Seeking therefore also starts a paused or finished preview.
    if (! inputPlayer.isPlaying())
        inputPlayer.resume();
    w.set_is_playing_input (true);
    startInputProgressTicker();
}

void InputController::updateInputTimeUI (float progress, float cursorSeconds)
{
    auto& w = window;
    w.set_input_playback_progress (progress);
    // Elapsed time counts from the region's start, while progress stays a fraction of the whole
    // input: with a region from 50 s, a cursor at 62 s reads 0:12.
    const float elapsed = cursorSeconds - (region ? float (region->start) : 0.0f);
    w.set_input_elapsed_text (minutesSeconds (elapsed));
}

void InputController::onInputTick()
{
    if (previewDecoding)
        return; // the preview counts as playing until its audio arrives
    auto& w = window;
    // Reached when the audio has run out or could not be started, since pausing stops this timer.
    // The decoded audio stays in the player, so the next Play needs no new decode.
    if (! inputPlayer.isPlaying())
    {
        w.set_is_playing_input (false);
        w.set_input_playback_progress (-1.0f);
        w.set_input_elapsed_text (QStringLiteral ("0:00"));
        inputProgressTimer.stop();
        inputPlayer.stop();
        inputRegionRestart = false;
        inputPlaybackRegion.reset();
        return;
    }
    const float cursor = inputPlayer.getCursorSeconds();
    const float p = previewProgress();
    if (! region || duration <= 0.0f)
    {
        inputPlaybackRegion.reset();
        updateInputTimeUI (p, cursor);
        return;
    }
    // While a handle is being dragged the region differs from tick to tick. Such a tick just notes
    // the new region and lets the sound run on; the bounds are enforced once a tick finds the
    // region unchanged.
    if (inputPlaybackRegion && ! (*inputPlaybackRegion == *region))
    {
        inputPlaybackRegion = region;
        updateInputTimeUI (p, cursor);
        return;
    }
    if (! inputPlaybackRegion)
        inputPlaybackRegion = region;
    const auto [a, b] = regionFractions();
    if (a <= p && p < b)
    {
        inputRegionRestart = false;
        updateInputTimeUI (p, cursor);
    }
    else if (p >= b && ! inputRegionRestart)
    {
        w.set_is_playing_input (false);
        w.set_input_playback_progress (-1.0f);
        w.set_input_elapsed_text (QStringLiteral ("0:00"));
        inputProgressTimer.stop();
        inputPlayer.stop();
        inputPlaybackRegion.reset();
    }
    else
    {
        // Also taken when the playhead lies before the region. The flag stays set until a tick
        // finds the playhead inside, so a seek that has not taken effect by then is repeated
        // instead of ending the preview.
        seekPreview (float (a));
        updateInputTimeUI (float (a), float (region->start));
    }
}
} // namespace vantelo
