#pragma once
// Waiting for a state another thread reaches (an audio callback, a child process), within a
// bound, for tests without an event loop: a loaded machine only makes the test slower, and a
// state never reached is a false the test asserts on, never a silent pass.

#include <chrono>
#include <thread>

/** Polls `done` every few milliseconds until it holds; false when `limit` passed first. */
template <typename Condition>
bool waitUntil (Condition done, std::chrono::milliseconds limit = std::chrono::seconds (10))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (! done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return true;
}
