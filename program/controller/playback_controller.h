#pragma once
// The result playback concern: playing, pausing, seeking and looping results, their
// volumes and the master volume. The newest result plays straight from the engine's
// output buffer while the engine still holds it; any other result is decoded from its
// file on a worker first. At most one result plays at a time.

#include "controller/concern_services.h"
#include "controller/shared_state.h"
#include "audio/pcm_player.h"
#include "generation/result_files.h"
#include "main_window_views.h"

#include <QTimer>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace vantelo
{
class ResultsList;

class PlaybackController
{
public:
    /** What this concern asks of the others, given when it is made. */
    struct Hooks
    {
        /** The master volume reaches the input's preview too. */
        std::function<void (float masterVolume)> applyMasterVolume;
        /** Frees the engine's output buffer (the generation's), once the player has let go of it. */
        std::function<void()> freeEngineOutput;
        /** What the result's library file must be (none when unknown): a file played must
            still be the one its save wrote. Any thread. */
        std::function<std::optional<ResultFile> (const std::string& path)> resultFile;
        /** Shows why a result cannot be played on the window's error line (the generation
            concern's to write). */
        std::function<void (const QString&)> showError;
    };

    /** The rows played are the results list's, which tells this concern when they move. */
    PlaybackController (ui::PlaybackWindow windowProps, const SharedState& sharedState, WorkerPoster uiThreadPoster,
                        EngineAccess engineUse, ResultsList& results, Hooks hooks);
    ~PlaybackController();
    PlaybackController (const PlaybackController&) = delete;
    PlaybackController& operator= (const PlaybackController&) = delete;

    /** Installs the handlers of this concern's window callbacks. */
    void connect();

    void onPlay (int row);
    void onStop (int row);
    void onOutputSeek (int row, float fraction);
    void onOutputVolumeChanged (int row, float volume);
    void onOutputLoopToggled (int row);
    void onMasterVolumeChanged (float volume);

    /** Row of the result being played (playing or paused), -1 when none. */
    int playingIndex() const { return playing; }
    /** The volume the user last gave a result; new results start with it. */
    float lastOutputVolume() const { return lastVolume; }

    // --- for the results list ------------------------------------------------------
    /** A row was inserted at pos: the playing and loading marks move with their rows. */
    void rowInserted (int pos);
    /** The row is about to be removed (closed or closed again): stops it when it plays,
        moves the marks, and gives the engine's buffer back when the closed result owned
        it and is no longer needed. */
    void rowClosing (int row);
    /** Every row is about to go (clear): stops playback and lets go of the buffer. The
        engine buffer itself is freed only when freeEngineBuffer (no save reads it). */
    void clearing (bool freeEngineBuffer);
    /** A new generation starts: stops buffer playback and lets go of the buffer; the
        generation frees the engine's buffer itself once the previous save has ended. */
    void prepareForGeneration();
    /** A generation completed: the buffer player holds the new output, owned by path. */
    void attachNewestOutput (const std::string& path);
    /** The save of the newest result ended: the buffer is freed now, when playback
        from it ends, or (a failed save) kept so that the result still plays. */
    void releaseDecision (const std::string& path, bool saved);
    /** Republishes the loading mark at its result's current row. */
    void publishLoadingMark();
    /** Gives the engine's output buffer back: the player first, then the engine. */
    void releaseEngineOutputBuffer();
    const std::string& bufferOwnerPath() const { return bufferOwner; }

    /** Shutdown: joins the decode thread. */
    void joinDecoder();
    /** Shutdown: stops the player that reads the engine's output buffer. */
    void teardownBufferPlayer();

private:
    PcmPlayer& activePlayer() { return bufferPlayerLoaded ? static_cast<PcmPlayer&> (bufferPlayer) : filePlayer; }
    float resultVolume (int row) const;
    bool resultLoopEnabled (int row) const;
    bool isBufferOwner (int row) const;
    void publishPlaying();
    /** The window shows no result as playing. */
    void showNothingPlaying();
    void stopPlayingRow();
    void stopCurrentOutput();
    void beginOutputPlayback (int row, bool fromBuffer);
    void seekOutputNow (int row, bool fromBuffer, float fraction);
    void ensureFileDecodedAsync (int row, std::function<void (int)> onReady);
    /** A result's file could not be played: the banner says why (cause, when known), and a
        result whose file cannot stand for it any more is marked lost. */
    void reportUnplayable (const std::string& path, const std::string& cause, bool gone);
    void onOutputTick();
    void restartTimer();
    void tearDownBuffer();

    ui::PlaybackWindow window;
    const SharedState& shared;
    WorkerPoster uiPoster;
    EngineAccess engineAccess;
    ResultsList& results;
    Hooks use;
    PcmPlayer filePlayer;
    BufferPlayback bufferPlayer;
    bool bufferPlayerLoaded = false;
    std::string bufferOwner;
    bool releaseBufferWhenIdle = false;
    int playing = -1;
    float lastVolume = 1.0f;
    QTimer outputProgressTimer;

    std::atomic<int> decodeSerial { 0 };
    std::string decodedPath;
    std::string decodingPath;
    std::thread decodeThread;
};
} // namespace vantelo
