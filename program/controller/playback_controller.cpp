#include "controller/playback_controller.h"

#include "threads/guarded_thread.h"
#include "controller/results_list.h"
#include "controller/window_text.h"
#include "model/quoted_name.h"
#include "vantelo_engine.h"

#include <unistd.h>

#include <cstdio>

namespace vantelo
{
PlaybackController::PlaybackController (ui::PlaybackWindow windowProps, const SharedState& sharedState,
                                        WorkerPoster uiThreadPoster, EngineAccess engineUse, ResultsList& list, Hooks hooks)
    : window (windowProps),
      shared (sharedState),
      uiPoster (std::move (uiThreadPoster)),
      engineAccess (engineUse),
      results (list),
      use (std::move (hooks))
{
    outputProgressTimer.setInterval (33);
    QObject::connect (&outputProgressTimer, &QTimer::timeout, [this] { onOutputTick(); });
}

PlaybackController::~PlaybackController()
{
    joinDecoder();
    teardownBufferPlayer();
}

void PlaybackController::connect()
{
    auto& w = window;
    w.on_play_clicked ([this] (int row) { onPlay (row); });
    w.on_stop_clicked ([this] (int row) { onStop (row); });
    w.on_output_seek ([this] (int row, float f) { onOutputSeek (row, f); });
    w.on_output_volume_changed ([this] (int row, float v) { onOutputVolumeChanged (row, v); });
    w.on_output_loop_toggled ([this] (int row) { onOutputLoopToggled (row); });
    w.on_master_volume_changed ([this] (float v) { onMasterVolumeChanged (v); });
}

// --- queries ---------------------------------------------------------------------------

float PlaybackController::resultVolume (int row) const
{
    const auto data = results.rowAt (row);
    return data ? data->volume : 1.0f;
}

bool PlaybackController::resultLoopEnabled (int row) const
{
    const auto data = results.rowAt (row);
    return data ? data->loop_enabled : true;
}

bool PlaybackController::isBufferOwner (int row) const
{
    return bufferPlayer.isActive() && ! bufferOwner.empty() && results.pathAt (row) == bufferOwner;
}

void PlaybackController::publishPlaying()
{
    window.set_playing_index (playing);
}

void PlaybackController::publishLoadingMark()
{
    window.set_loading_result_index (decodingPath.empty() ? -1 : results.indexForPath (decodingPath));
}

// --- handlers --------------------------------------------------------------------------

void PlaybackController::onPlay (int row)
{
    if (row < 0 || row >= results.count())
        return;
    const bool owner = isBufferOwner (row);
    if (row == playing && activePlayer().isPaused())
    {
        activePlayer().resume();
        activePlayer().setVolume (resultVolume (row) * shared.masterVolume());
        window.set_is_paused (false);
        restartTimer();
        return;
    }
    // A paused row whose player was taken by a newer result (its buffer went to that
    // result) still shows where it stopped: Play resumes it there, as the card says.
    const float shown = window.get_output_playback_progress();
    const bool resumeShown = row == playing && window.get_is_paused() && shown > 0.0f;
    stopCurrentOutput();
    const auto start = [this, shown, resumeShown] (int ready, bool fromBuffer) {
        beginOutputPlayback (ready, fromBuffer);
        if (resumeShown)
            seekOutputNow (ready, fromBuffer, shown);
    };
    if (owner)
        start (row, true);
    else
        ensureFileDecodedAsync (row, [start] (int ready) { start (ready, false); });
}

void PlaybackController::onStop (int)
{
    if (playing >= 0 && activePlayer().isPlaying())
    {
        activePlayer().pause();
        outputProgressTimer.stop();
        window.set_is_paused (true);
    }
}

void PlaybackController::onOutputSeek (int row, float fraction)
{
    if (row < 0 || row >= results.count())
        return;
    const bool owner = isBufferOwner (row);
    if (row == playing)
    {
        if (owner)
        {
            seekOutputNow (row, true, fraction);
            return;
        }
    }
    else
    {
        stopCurrentOutput();
        if (owner)
        {
            seekOutputNow (row, true, fraction);
            return;
        }
    }
    if (! decodedPath.empty() && decodedPath == results.pathAt (row))
        seekOutputNow (row, false, fraction);
    else
        ensureFileDecodedAsync (row, [this, fraction] (int ready) { seekOutputNow (ready, false, fraction); });
}

void PlaybackController::onOutputVolumeChanged (int row, float volume)
{
    auto data = results.rowAt (row);
    if (! data)
        return;
    data->volume = volume;
    results.setRow (row, std::move (*data));
    lastVolume = volume;
    if (row == playing)
        activePlayer().setVolume (shared.masterVolume() * volume);
}

void PlaybackController::onOutputLoopToggled (int row)
{
    auto data = results.rowAt (row);
    if (! data)
        return;
    data->loop_enabled = ! data->loop_enabled;
    const bool loop = data->loop_enabled;
    results.setRow (row, std::move (*data));
    if (row == playing)
        activePlayer().setLoop (loop);
}

void PlaybackController::onMasterVolumeChanged (float volume)
{
    if (playing >= 0)
        activePlayer().setVolume (resultVolume (playing) * volume);
    use.applyMasterVolume (volume);
}

// --- starting, seeking, stopping -------------------------------------------------------------

void PlaybackController::restartTimer()
{
    outputProgressTimer.start();
}

void PlaybackController::stopCurrentOutput()
{
    if (playing >= 0)
    {
        activePlayer().stop();
        outputProgressTimer.stop();
    }
    playing = -1;
    publishPlaying();
}

void PlaybackController::showNothingPlaying()
{
    playing = -1;
    auto& w = window;
    w.set_playing_index (-1);
    w.set_is_paused (false);
    w.set_output_elapsed_text ("0:00");
    w.set_output_playback_progress (-1.0f);
}

void PlaybackController::stopPlayingRow()
{
    activePlayer().stop();
    outputProgressTimer.stop();
    bufferPlayerLoaded = false;
    showNothingPlaying();
}

void PlaybackController::beginOutputPlayback (int row, bool fromBuffer)
{
    if (! fromBuffer && releaseBufferWhenIdle)
        releaseEngineOutputBuffer();
    bufferPlayerLoaded = fromBuffer;
    PcmPlayer& player = activePlayer();
    // A fresh start begins at the top even when the stop before it has not reached the
    // audio thread yet, and the card shows that place from its first frame: its time and
    // its playhead never show another row's or an earlier run's.
    player.seekTo (0.0f);
    auto& w = window;
    w.set_output_playback_progress (0.0f);
    w.set_output_elapsed_text ("0:00");
    playing = row;
    publishPlaying();
    player.play();
    player.setVolume (resultVolume (row) * shared.masterVolume());
    player.setLoop (resultLoopEnabled (row));
    window.set_is_paused (false);
    restartTimer();
}

void PlaybackController::seekOutputNow (int row, bool fromBuffer, float fraction)
{
    if (! fromBuffer && releaseBufferWhenIdle)
        releaseEngineOutputBuffer();
    if (row != playing)
    {
        playing = row;
        bufferPlayerLoaded = fromBuffer;
        publishPlaying();
        activePlayer().play();
    }
    PcmPlayer& player = activePlayer();
    if (! player.isPlaying() && ! player.isPaused())
        player.play();
    player.setVolume (resultVolume (row) * shared.masterVolume());
    player.setLoop (resultLoopEnabled (row));
    player.seekTo (fraction);
    auto& w = window;
    w.set_output_playback_progress (fraction);
    w.set_output_elapsed_text (minutesSeconds (player.getDurationSeconds() * fraction));
    if (! player.isPlaying())
        player.resume();
    w.set_is_paused (false);
    restartTimer();
}

void PlaybackController::onOutputTick()
{
    PcmPlayer& player = activePlayer();
    auto& w = window;
    if (player.isPlaying())
    {
        w.set_output_playback_progress (player.getProgress());
        w.set_output_elapsed_text (minutesSeconds (player.getCursorSeconds()));
        return;
    }
    // The result ended (no loop) or was stopped.
    showNothingPlaying();
    outputProgressTimer.stop();
    player.stop();
    if (bufferPlayerLoaded && releaseBufferWhenIdle)
        releaseEngineOutputBuffer();
}

void PlaybackController::ensureFileDecodedAsync (int row, std::function<void (int)> onReady)
{
    const std::string path = results.pathAt (row);
    if (path.empty())
        return;
    // Also a card found without its audio: its file is looked at again, as it may have
    // been put back.
    if (path == decodedPath)
    {
        onReady (row);
        return;
    }
    if (path == decodingPath)
        return;
    const int serial = ++decodeSerial;
    decodingPath = path;
    window.set_loading_result_index (row);
    // A superseded decode stops at its next chunk, so this join is short.
    if (decodeThread.joinable())
        decodeThread.join();
    auto poster = uiPoster;
    // Posted once however the decode ends: also when it throws, or no thread can be had.
    // cause: why the file cannot stand for its result, when that is why nothing plays;
    // noOutput: why no sound output could be opened for audio that decoded well.
    // gone: the cause is that the file no longer holds the result's audio (not that it
    // cannot be read now).
    const auto finished = [this, path, serial, onReady = std::move (onReady), poster] (
                              bool ok, std::string cause, std::string noOutput, bool gone) {
        poster.post ([this, path, serial, ok, onReady, cause, noOutput, gone] {
            if (decodeSerial.load() != serial)
                return;
            decodingPath.clear();
            window.set_loading_result_index (-1);
            if (! ok)
            {
                decodedPath.clear();
                if (noOutput.empty())
                    reportUnplayable (path, cause, gone);
                else // the result itself is sound: it stays playable once an output opens
                    use.showError (qs ("Failed to load audio: " + noOutput));
                if (releaseBufferWhenIdle && ! bufferPlayer.isPlaying() && ! bufferPlayer.isPaused())
                    releaseEngineOutputBuffer();
                return;
            }
            decodedPath = path;
            // The row may have moved meanwhile (a newer result on top).
            const int movedTo = results.indexForPath (path);
            results.markFound (movedTo);
            if (ResultsList::failureNamesFile (shared.errorMessage(), path))
                use.showError ("");
            if (movedTo >= 0)
                onReady (movedTo);
        });
    };
    const auto file = use.resultFile ? use.resultFile (path) : std::nullopt;
    decodeThread = startGuardedThread (
        "result decoder",
        [this, path, file, serial, finished] {
            const auto stop = [this, serial] { return decodeSerial.load() != serial; };
            // Decoded audio that no output could be opened for says so.
            const auto play = [this, serial, &finished] (std::optional<::DecodedAudio> audio) {
                if (! audio || decodeSerial.load() != serial)
                    return finished (false, {}, {}, false);
                const bool ok = filePlayer.initFromBuffer (std::move (*audio));
                finished (ok, {}, ok ? std::string() : filePlayer.outputFailure(), false);
            };
            if (! file)
                return play (decodeAudioFile (path, 8, stop));
            if (! file->identity)
                return finished (false, "this result could not be saved", {}, true);
            // Only a file that holds the result's audio is played as the result: its
            // samples are judged as they are decoded for playing, in one read.
            const auto library = openLibraryFile (path, *file, LibraryCheck::header);
            if (library.fd < 0)
                return finished (false, library.damage, {}, library.gone);
            auto audio = decodeAudioFile (openFilePath (library.fd), 8, stop);
            std::optional<AudioPrint> print;
            if (audio)
                print = printOfChannels (audio->planar.channelPointers(), audio->channels(), audio->frames(), audio->sampleRate);
            std::string damage;
            if (audio || decodeSerial.load() == serial)
                damage = libraryFileDamage (library.fd, path, *file, print);
            ::close (library.fd);
            if (! damage.empty())
                return finished (false, damage, {}, true);
            play (std::move (audio));
        },
        [finished] (const char*) { finished (false, {}, {}, false); });
}

void PlaybackController::reportUnplayable (const std::string& path, const std::string& cause, bool gone)
{
    if (cause.empty())
    {
        use.showError ("Failed to load audio");
        return;
    }
    // A file that cannot be read now may be again: the card stays as it is.
    if (! gone)
    {
        std::fprintf (stderr, "[Vantelo] Failed to load audio: %s\n", loggedText (cause).c_str());
        use.showError (qs ("Failed to load audio: " + cause));
        return;
    }
    // Its audio is not in memory either (the newest result would play from there): it
    // cannot be played or saved any more.
    const std::string lost = cause + ", and the result is no longer in memory";
    const std::string text = "Failed to load audio: " + lost + ResultsList::lostAdvice;
    results.markLost (results.indexForPath (path), lost);
    std::fprintf (stderr, "[Vantelo] %s\n", loggedText (text).c_str());
    use.showError (qs (text));
}

// --- the results list's side -----------------------------------------------------------------

void PlaybackController::rowInserted (int pos)
{
    if (playing >= 0 && playing >= pos)
    {
        ++playing;
        publishPlaying();
    }
    else
        publishPlaying();
}

void PlaybackController::rowClosing (int row)
{
    const std::string path = results.pathAt (row);
    if (row == playing)
        stopPlayingRow();
    else
    {
        if (row < playing)
            --playing;
        publishPlaying();
    }
    if (releaseBufferWhenIdle && ! bufferOwner.empty() && path == bufferOwner)
        releaseEngineOutputBuffer();
}

void PlaybackController::clearing (bool freeEngineBuffer)
{
    if (playing >= 0)
        stopPlayingRow();
    if (freeEngineBuffer)
        releaseEngineOutputBuffer();
    else
        tearDownBuffer();
}

void PlaybackController::prepareForGeneration()
{
    if (bufferPlayerLoaded)
        stopPlayingRow();
    tearDownBuffer();
}

void PlaybackController::attachNewestOutput (const std::string& path)
{
    bufferPlayer.initFromEngine (engineAccess.handle());
    bufferOwner = path;
}

void PlaybackController::releaseDecision (const std::string& path, bool saved)
{
    // A result whose file could not be written keeps playing from the buffer until the
    // next generation; its export reports the missing file.
    if (! saved && path == bufferOwner && results.indexForPath (path) >= 0)
        return;
    if (! bufferPlayerLoaded || (! bufferPlayer.isPlaying() && ! bufferPlayer.isPaused()))
        releaseEngineOutputBuffer();
    else
        releaseBufferWhenIdle = true;
}

void PlaybackController::tearDownBuffer()
{
    bufferPlayer.teardown();
    bufferPlayerLoaded = false;
    bufferOwner.clear();
    releaseBufferWhenIdle = false;
}

void PlaybackController::releaseEngineOutputBuffer()
{
    // The player stops reading before the engine frees what it reads.
    tearDownBuffer();
    use.freeEngineOutput();
}

void PlaybackController::joinDecoder()
{
    ++decodeSerial;
    if (decodeThread.joinable())
        decodeThread.join();
}

void PlaybackController::teardownBufferPlayer()
{
    bufferPlayer.teardown();
}
} // namespace vantelo
