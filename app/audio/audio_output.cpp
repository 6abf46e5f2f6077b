#include "audio/audio_output.h"

#include <SDL.h>

#include <cstdio>
#include <mutex>

namespace vantelo::audio
{
namespace
{
std::mutex sessionMutex;
int shares = 0;
bool attempted = false;
bool subsystemRunning = false;
} // namespace

AudioOutput::AudioOutput()
{
    std::lock_guard<std::mutex> lock (sessionMutex);
    ++shares;
}

AudioOutput::~AudioOutput()
{
    std::lock_guard<std::mutex> lock (sessionMutex);
    if (--shares > 0)
        return;
    if (subsystemRunning)
        SDL_QuitSubSystem (SDL_INIT_AUDIO);
    subsystemRunning = false;
    attempted = false;
}

bool AudioOutput::available() const
{
    std::lock_guard<std::mutex> lock (sessionMutex);
    // Started on the first device a player opens, not when players are made: probing the
    // desktop's audio back ends can take most of a second, which start-up should not wait for.
    if (! attempted)
    {
        attempted = true;
        // SDL would otherwise turn SIGINT and SIGTERM into a quit event that nobody reads.
        SDL_SetHint (SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        subsystemRunning = SDL_InitSubSystem (SDL_INIT_AUDIO) == 0;
        if (! subsystemRunning)
            std::fprintf (stderr, "[Vantelo] No audio output: %s\n", SDL_GetError());
    }
    return subsystemRunning;
}
} // namespace vantelo::audio
