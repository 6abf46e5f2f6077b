import QtQuick
import Vantelo

// Holds a move the pointer did not cause (a strip opening or closing by itself, a result
// coming in at the top) while a control inside `moving`, one the user may be about to press,
// lies under the resting pointer: a click aimed at it still lands there. Over anything else
// the move lands at once. The hold ends when the pointer leaves, when it moves off every such
// control, and at the latest `limit` ms after the move was due: nothing the window shows by
// itself is kept back longer than that.
QtObject {
    id: hold
    property Item moving
    property bool pointer_inside: false
    property point pointer  // the pointer's place in the scene while inside
    property int limit: PressTargets.hold_ms
    // Written only here: begin() and end().
    property bool holding: false
    signal released()

    // Starts holding a move that is due now, when a control of `moving` lies under the
    // pointer; true while holding. A change already made asks about the scene as it was:
    // `except` (what came in) is skipped, and what lay under the pointer is looked for `dy`
    // lower, where the change took it. A move due during a hold waits for the same end.
    function begin(except: Item, dy: real): bool {
        if (!holding && pointer_inside && moving !== null
                && PressTargets.pressableIn(moving, Qt.point(pointer.x, pointer.y + dy), except)) {
            holding = true
            limit_timer.restart()
        }
        return holding
    }
    function end() {
        if (!holding)
            return
        holding = false
        limit_timer.stop()
        released()
    }
    onPointerChanged: if (holding && !PressTargets.pressableIn(moving, pointer, null)) end()
    onPointer_insideChanged: if (!pointer_inside) end()
    readonly property Timer limit_timer: Timer { interval: hold.limit; onTriggered: hold.end() }
}
