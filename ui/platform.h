#pragma once
// The one global of the markup that the program writes: what the window should know about
// its surroundings. One instance per window; the views read it as the singleton `Platform`.

#include <QObject>

namespace vantelo::ui
{
class Platform : public QObject
{
    Q_OBJECT
    Q_PROPERTY (bool is_windows READ get_is_windows WRITE set_is_windows NOTIFY is_windowsChanged)
    Q_PROPERTY (bool reduce_motion READ get_reduce_motion WRITE set_reduce_motion NOTIFY reduce_motionChanged)
public:
    using QObject::QObject;

    bool get_is_windows() const { return isWindows; }
    void set_is_windows (bool v);
    bool get_reduce_motion() const { return reduceMotion; }
    void set_reduce_motion (bool v);

    /** Reduced motion is asked for when the variable is set and begins with the digit 1. */
    static bool reduceMotionFromEnvironment (const char* value);

signals:
    void is_windowsChanged();
    void reduce_motionChanged();

private:
    bool isWindows = false;
    bool reduceMotion = false;
};
} // namespace vantelo::ui
