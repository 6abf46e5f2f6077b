#pragma once
// Files dragged in from a file manager are always taken as copies, whatever the source
// proposes: a file manager that is answered "move" deletes its file once the drop ends.
// On X the source's first listed action becomes every drag event's action, and the scene
// does not hand its own choice back to the platform, so the answer is set here, around the
// scene: each drag event the window took leaves as a copy, and each position message asks
// for one, so that the copy is among the actions the platform may answer.

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>

namespace vantelo::ui
{
class DropsAsCopies : public QObject, public QAbstractNativeEventFilter
{
public:
    /** Reads the protocol's names from the X server when there is one. Install it on the
        application both as an event filter and as a native event filter. */
    DropsAsCopies();

    bool eventFilter (QObject* watched, QEvent* event) override;
    bool nativeEventFilter (const QByteArray& eventType, void* message, qintptr* result) override;

private:
    uint32_t positionMessage = 0;
    uint32_t copyAction = 0;
    bool delivering = false;
};
} // namespace vantelo::ui
