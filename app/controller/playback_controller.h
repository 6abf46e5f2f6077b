#pragma once
// The result playback concern: playing, pausing, seeking and looping results, their
// volumes and the master volume.

namespace vantelo
{
class AppController;

class PlaybackController
{
public:
    explicit PlaybackController (AppController& app);
    ~PlaybackController();
    PlaybackController (const PlaybackController&) = delete;
    PlaybackController& operator= (const PlaybackController&) = delete;

    /** Installs the handlers of this concern's window callbacks. */
    void connect();

    /** Row of the result being played, -1 when none. */
    int playingIndex() const;
    /** Shutdown: joins the decode thread. */
    void joinDecoder();
    /** Shutdown: stops the player that reads the engine's output buffer. */
    void teardownBufferPlayer();

private:
    AppController& app;
};
} // namespace vantelo
