#pragma once
// The one clock of the window's continuous decorations (splash glow, floating orbs,
// generating glow): milliseconds since it was made, advanced once per frame while the
// window asks for it. Tests set its time to look at a fixed moment.

#include <QElapsedTimer>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace vantelo::ui
{
class AnimationClock : public QObject
{
    Q_OBJECT
    Q_PROPERTY (double time READ time NOTIFY timeChanged)
    QML_ELEMENT
    QML_SINGLETON
public:
    static AnimationClock& instance();
    /** QML's singleton: one clock for every engine of the process. */
    static AnimationClock* create (QQmlEngine*, QJSEngine*);

    double time() const { return now; }
    /** One frame: the time becomes the milliseconds since start, unless it is held. */
    Q_INVOKABLE void tick();
    /** Holds the clock at ms until release() (tests). */
    void hold (double ms);
    void release();
    /** Frames counted by tick() since start. */
    quint64 frames() const { return frameCount; }

signals:
    void timeChanged();

private:
    AnimationClock();
    void set (double ms);

    QElapsedTimer since;
    double now = 0.0;
    bool held = false;
    quint64 frameCount = 0;
};
} // namespace vantelo::ui
