#pragma once
// The two pages' Durations, in minutes: one place for the sliders that set them and the
// controller that clamps what a preset or a reused result brings.

#include "vantelo/longest_sound.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace vantelo::ui
{
struct MinutesRange
{
    float low;
    float high;
};

/** The Dreamscape page's Duration. */
inline constexpr MinutesRange kDreamscapeMinutes { 0.5f, vantelo::kLongestSoundMinutes };
/** The Custom page's Duration. */
inline constexpr MinutesRange kCustomMinutes { 1.0f, vantelo::kLongestSoundMinutes };

/** The same ranges, read by the markup. */
class DurationRange : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY (double dreamscape_low READ dreamscapeLow CONSTANT)
    Q_PROPERTY (double dreamscape_high READ dreamscapeHigh CONSTANT)
    Q_PROPERTY (double custom_low READ customLow CONSTANT)
    Q_PROPERTY (double custom_high READ customHigh CONSTANT)
public:
    using QObject::QObject;

    static double dreamscapeLow() { return kDreamscapeMinutes.low; }
    static double dreamscapeHigh() { return kDreamscapeMinutes.high; }
    static double customLow() { return kCustomMinutes.low; }
    static double customHigh() { return kCustomMinutes.high; }
};
} // namespace vantelo::ui
