/*
 * Ticks and holds both write the time through set(), which signals only real changes.
 */
#include "animation_clock.h"

#include <QQmlEngine>

namespace vantelo::ui
{
AnimationClock::AnimationClock()
{
    since.start();
}

AnimationClock& AnimationClock::instance()
{
    static auto* clock = new AnimationClock(); // lives as long as any engine may read it
    return *clock;
}

AnimationClock* AnimationClock::create (QQmlEngine*, QJSEngine*)
{
    // Otherwise the engine would own the shared clock and delete it on shutdown.
    QQmlEngine::setObjectOwnership (&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

void AnimationClock::tick()
{
    ++frameCount;
    if (! held)
        set (static_cast<double> (since.elapsed()));
}

void AnimationClock::hold (double ms)
{
    held = true;
    set (ms);
}

void AnimationClock::release()
{
    // The held time stays until the next tick(), which jumps ahead by the held span too.
    held = false;
}

void AnimationClock::set (double ms)
{
    if (ms == now)
        return;
    now = ms;
    emit timeChanged();
}
} // namespace vantelo::ui
