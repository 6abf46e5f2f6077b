/*
 * Exposes the low and high bounds of five ranges to QML as properties of a singleton, each getter
 * forwarding one field of a constant from the model header, so markup and C++ can work from the
 * same numbers.
 */
#pragma once
// The pages' slider ranges (model/slider_ranges.h), read by the markup.

#include "model/slider_ranges.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace vantelo::ui
{
// CONSTANT properties have no change signal, so a binding that has read a bound is not told of a
// new value: the bounds must stay fixed while the engine runs.
class SliderRanges : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY (double chaos_low READ chaosLow CONSTANT)
    Q_PROPERTY (double chaos_high READ chaosHigh CONSTANT)
    Q_PROPERTY (double brightness_low READ brightnessLow CONSTANT)
    Q_PROPERTY (double brightness_high READ brightnessHigh CONSTANT)
    Q_PROPERTY (double stretch_low READ stretchLow CONSTANT)
    Q_PROPERTY (double stretch_high READ stretchHigh CONSTANT)
    Q_PROPERTY (double dreamscape_low READ dreamscapeLow CONSTANT)
    Q_PROPERTY (double dreamscape_high READ dreamscapeHigh CONSTANT)
    Q_PROPERTY (double custom_low READ customLow CONSTANT)
    Q_PROPERTY (double custom_high READ customHigh CONSTANT)
public:
    using QObject::QObject;

    // Static getters serve as READ accessors and also let C++ read a bound without an instance.
    static double chaosLow() { return kChaosRange.low; }
    static double chaosHigh() { return kChaosRange.high; }
    static double brightnessLow() { return kBrightnessRange.low; }
    static double brightnessHigh() { return kBrightnessRange.high; }
    static double stretchLow() { return kStretchRange.low; }
    static double stretchHigh() { return kStretchRange.high; }
    static double dreamscapeLow() { return kDreamscapeMinutes.low; }
    static double dreamscapeHigh() { return kDreamscapeMinutes.high; }
    static double customLow() { return kCustomMinutes.low; }
    static double customHigh() { return kCustomMinutes.high; }
};
} // namespace vantelo::ui
