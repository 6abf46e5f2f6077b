/*
 * Stores the AppController reference, which must outlive this object; the playing row is the
 * constant -1, and the other calls have no effect.
 */
#include "controller/playback_controller.h"

#include "controller/app_controller.h"

namespace vantelo
{
PlaybackController::PlaybackController (AppController& owner) : app (owner) {}

PlaybackController::~PlaybackController() = default;

void PlaybackController::connect() {}

int PlaybackController::playingIndex() const
{
    return -1;
}

void PlaybackController::joinDecoder() {}

void PlaybackController::teardownBufferPlayer() {}

} // namespace vantelo
