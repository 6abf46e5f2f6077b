/*
 * Moves each keyed value towards its target as a damped spring and reports progress through
 * callbacks. animate() stores an entry, and step() advances the list with the exact solution of
 * the spring equation, so accuracy does not hinge on a small dt. Because callbacks may call
 * animate() again, the stepping flag sends new entries to a second list, and old ones are only
 * flagged until the pass is over.
 */
#include "look/spring_animator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantelo
{
void SpringAnimator::animate (const std::string& key, float from, float to, SpringCurve curve, Update onUpdate, Complete onComplete)
{
    // While a step walks the list, the list must keep its shape: a replaced animation is
    // only marked (it gets no further callback) and the new one waits for the pass to end.
    for (auto& a : animations)
        if (a.key == key)
            a.removed = true;
    // A start still waiting from earlier in the same pass goes too, so the last call for a key
    // wins.
    std::erase_if (deferred, [&] (const Animation& a) { return a.key == key; });
    if (! stepping)
        std::erase_if (animations, [] (const Animation& a) { return a.removed; });

    if (std::fabs (from - to) < 0.001f)
    {
        if (onUpdate)
            onUpdate (to);
        if (onComplete)
            onComplete();
        return;
    }

    Animation a;
    a.key = key;
    a.value = from;
    a.target = to;
    a.curve = curve;
    a.onUpdate = std::move (onUpdate);
    a.onComplete = std::move (onComplete);
    (stepping ? deferred : animations).push_back (std::move (a));
}

bool SpringAnimator::step (float dt)
{
    stepping = true;
    // Indices, not iterators: callbacks may mark entries but never move them.
    for (std::size_t i = 0; i < animations.size(); ++i)
    {
        auto& a = animations[i];
        if (a.settled || a.removed)
            continue;

        const double x = static_cast<double> (a.value) - a.target;
        const double v = a.velocity;
        const double zeta = a.curve.damping;
        const double omega = 2.0 * std::numbers::pi / a.curve.period;
        double value = 0.0, velocity = 0.0;
        if (zeta < 1.0)
        {
            // Underdamped, so it may overshoot. With the standard preset, going from 0 to 1 at
            // rest, omega is 20.94 and wd 12.57, and one 0.032 s step gives 0.156.
            const double wd = omega * std::sqrt (1.0 - zeta * zeta);
            const double d = std::exp (-zeta * omega * dt);
            const double s = std::sin (wd * dt);
            const double c = std::cos (wd * dt);
            const double n = zeta * omega * x + v;
            value = a.target + d * (x * c + (n / wd) * s);
            velocity = -d * ((x * wd - zeta * omega * n / wd) * s + n * c);
        }
        else if (zeta == 1.0)
        {
            // Critical damping needs its own formula: wd above and r2 - r1 below would both be 0
            // here, and both are divisors.
            const double d = std::exp (-omega * dt);
            value = a.target + d * (x + (omega * x + v) * dt);
            velocity = d * (v * (1.0 - omega * dt) - x * omega * omega * dt);
        }
        else
        {
            const double root = std::sqrt (zeta * zeta - 1.0);
            const double r1 = -omega * (zeta + root);
            const double r2 = -omega * (zeta - root);
            // c1 and c2 solve c1 + c2 = x and c1 * r1 + c2 * r2 = v, so position and speed
            // continue from the previous step.
            const double c2 = (v - x * r1) / (r2 - r1);
            const double c1 = x - c2;
            value = a.target + c1 * std::exp (r1 * dt) + c2 * std::exp (r2 * dt);
            velocity = c1 * r1 * std::exp (r1 * dt) + c2 * r2 * std::exp (r2 * dt);
        }

        a.value = static_cast<float> (value);
        a.velocity = static_cast<float> (velocity);
        // Both must be small: a spring crossing its target at speed is near it but not finished.
        if (std::fabs (value - a.target) < 0.001 && std::fabs (velocity) < 0.01)
        {
            a.velocity = 0.0f;
            // Snapping first lets the last onUpdate receive the exact target.
            a.value = a.target;
            a.settled = true;
        }
        if (a.onUpdate)
            a.onUpdate (a.value);
        // onUpdate may just have restarted this key, so removed is tested again.
        if (a.settled && ! a.removed && a.onComplete)
            a.onComplete();
    }
    stepping = false;

    std::erase_if (animations, [] (const Animation& a) { return a.settled || a.removed; });
    for (auto& a : deferred)
        animations.push_back (std::move (a));
    deferred.clear();
    // Deferred entries are already merged, so a restart made by a callback keeps this false.
    return animations.empty();
}

std::size_t SpringAnimator::size() const
{
    // During a pass, a settled entry still counts until the sweep at its end.
    return static_cast<std::size_t> (
               std::count_if (animations.begin(), animations.end(), [] (const Animation& a) { return ! a.removed; }))
        + deferred.size();
}

bool SpringAnimator::isRunning (const std::string& key) const
{
    const auto same = [&] (const Animation& a) { return a.key == key && ! a.removed; };
    return std::any_of (animations.begin(), animations.end(), same) || std::any_of (deferred.begin(), deferred.end(), same);
}
} // namespace vantelo
