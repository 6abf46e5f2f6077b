#pragma once
// The window's texts made from the app's strings and durations.

#include "model/controller_utils.h"

#include <QString>

#include <algorithm>
#include <string>

namespace vantelo
{
/** A UTF-8 string as the window's text. */
inline QString qs (const std::string& utf8)
{
    return QString::fromUtf8 (utf8.data(), qsizetype (utf8.size()));
}

/** Whole minutes, a colon and two-digit seconds of the seconds truncated toward zero;
    nothing below zero, and 0:00 for a time that is not a number. */
inline QString minutesSeconds (float seconds)
{
    return qs (ControllerUtils::formatDuration (std::max (seconds, 0.0f)));
}
} // namespace vantelo
