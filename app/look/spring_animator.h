#pragma once
// Spring animations of single values (slider moves, waveform reveals, a new result's
// appearance), stepped together by one 32 ms timer that the controller owns.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vantelo
{
struct SpringCurve
{
    float period = 0.3f; // seconds; the angular frequency is 2 pi / period
    float damping = 0.8f; // damping ratio
};

namespace SpringPresets
{
inline constexpr SpringCurve waveformBar { 0.45f, 0.65f };
inline constexpr SpringCurve standard { 0.3f, 0.8f };
} // namespace SpringPresets

class SpringAnimator
{
public:
    using Update = std::function<void (float)>;
    using Complete = std::function<void()>;

    static constexpr float tickSeconds = 0.032f;

    /** Starts or restarts the animation of key (a running one of that key is dropped
        without further callbacks). A move shorter than 0.001 completes at once. Called
        from a callback during step(), the new animation joins after that pass. */
    void animate (const std::string& key, float from, float to, SpringCurve curve, Update onUpdate, Complete onComplete = {});

    /** One step of every running animation; returns true when none is left running. */
    bool step (float dt = tickSeconds);

    bool empty() const { return animations.empty() && deferred.empty(); }
    std::size_t size() const;
    bool isRunning (const std::string& key) const;

private:
    struct Animation
    {
        std::string key;
        float value = 0.0f;
        float target = 0.0f;
        float velocity = 0.0f;
        SpringCurve curve;
        Update onUpdate;
        Complete onComplete;
        bool settled = false;
        bool removed = false;
    };

    std::vector<Animation> animations;
    std::vector<Animation> deferred; // started by a callback during a step
    bool stepping = false;
};
} // namespace vantelo
