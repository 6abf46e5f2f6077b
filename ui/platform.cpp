/*
 * Setters store a changed flag before signalling, so bindings reading it see the new value.
 */
#include "platform.h"

namespace vantelo::ui
{
void Platform::set_is_windows (bool v)
{
    if (v == isWindows)
        return;
    isWindows = v;
    emit is_windowsChanged();
}

void Platform::set_reduce_motion (bool v)
{
    if (v == reduceMotion)
        return;
    reduceMotion = v;
    emit reduce_motionChanged();
}

bool Platform::reduceMotionFromEnvironment (const char* value)
{
    // Null, "" and "0" give false; "10" gives true.
    return value != nullptr && value[0] == '1';
}
} // namespace vantelo::ui
