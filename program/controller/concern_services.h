#pragma once
// What the controller lends its concerns. Each concern is handed, when it is made, only the
// pieces it uses (its own view of the window, the shared state, toasts, a poster, the engine,
// the springs, the file dialog, the preferences), never the controller: a concern cannot
// reach another concern, or anything else the controller owns, by a path it was not given.

#include "threads/worker_poster.h"

#include <QString>

#include <functional>
#include <mutex>

typedef struct VanteloEngine VanteloEngine;

namespace vantelo
{
class SpringAnimator;

/** Kinds of toast, as the window colours them (the values are the window's). */
enum class ToastKind : int
{
    success = 0,
    error = 1,
    neutral = 2,
    warning = 3
};

/** Shows the toast and hides it again after its time. UI thread. */
using ShowToast = std::function<void (const QString& text, ToastKind kind)>;

/** The engine, which is made after the concerns: read the handle at each use (null when it
    could not be made). The engine is not thread-safe: every worker holds lock() for each
    call into it; the UI thread never waits on it (at most a try_lock). */
class EngineAccess
{
public:
    EngineAccess (VanteloEngine* const& engineHandle, std::mutex& engineLock) : handleRef (engineHandle), mutex (engineLock) {}
    VanteloEngine* handle() const { return handleRef; }
    std::mutex& lock() const { return mutex; }

private:
    VanteloEngine* const& handleRef;
    std::mutex& mutex;
};

/** The shared spring animator; startTimer() must follow every animate. */
struct SpringMotion
{
    SpringAnimator& springs;
    std::function<void()> startTimer;
};
} // namespace vantelo
