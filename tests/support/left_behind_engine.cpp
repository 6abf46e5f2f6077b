// The engine's process-wide settings, for the left-behind guard (left_behind_check.cpp) of
// the programs that link it: a staging hook a test leaves set is called by every later save
// and conversion, with user data that may point into the test's ended stack.

#include "io/audio_file_writer.h"

#include <cstdint>
#include <map>
#include <string>

std::map<std::string, std::string> engineDefaultsNow()
{
    const auto [hook, userData] = vantelo::StagedAudioFile::currentStagingHook();
    return { { "the engine's staging hook",
               std::to_string (reinterpret_cast<std::uintptr_t> (hook)) + " "
                   + std::to_string (reinterpret_cast<std::uintptr_t> (userData)) } };
}

void putBackEngineDefaults (const std::map<std::string, std::string>& was)
{
    // The hook set before the test is put back: a later save must not call into a test that
    // has ended.
    if (const auto hook = was.find ("the engine's staging hook"); hook != was.end())
    {
        size_t end = 0;
        const auto function = static_cast<std::uintptr_t> (std::stoull (hook->second, &end));
        const auto userData = static_cast<std::uintptr_t> (std::stoull (hook->second.substr (end)));
        vantelo::StagedAudioFile::setStagingHook (reinterpret_cast<vantelo::StagedAudioFile::StagingHook> (function),
                                                  reinterpret_cast<void*> (userData));
    }
}
