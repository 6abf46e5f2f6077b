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
    bool running = false;
} // namespace

AudioOutput::AudioOutput()
{
    std::lock_guard<std::mutex> lock (sessionMutex);
    if (shares++ > 0)
        return;
    // SDL would otherwise turn SIGINT and SIGTERM into a quit event that nobody reads.
    SDL_SetHint (SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    running = SDL_InitSubSystem (SDL_INIT_AUDIO) == 0;
    if (! running)
        std::fprintf (stderr, "[Vantelo] No audio output: %s\n", SDL_GetError());
}

AudioOutput::~AudioOutput()
{
    std::lock_guard<std::mutex> lock (sessionMutex);
    if (--shares > 0)
        return;
    if (running)
        SDL_QuitSubSystem (SDL_INIT_AUDIO);
    running = false;
}

bool AudioOutput::available() const
{
    std::lock_guard<std::mutex> lock (sessionMutex);
    return running;
}
} // namespace vantelo::audio
