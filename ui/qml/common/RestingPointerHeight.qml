import QtQuick

// The height of a strip that pushes everything below it (`moving`). The height follows
// `target` at once in the direction the owner names as the pointer's doing (`grow_now`,
// `shrink_now`); a change the pointer did not cause waits only while a control it would
// move lies under the resting pointer, and never longer than the hold's limit.
QtObject {
    id: strip
    property real target: 0
    property bool grow_now: false
    property bool shrink_now: false
    property Item moving
    property bool pointer_inside: false
    property point pointer
    // Written only by follow() and the hold's end: a binding to `target` would skip the wait.
    property real value: 0
    readonly property PointerHold hold: PointerHold {
        moving: strip.moving
        pointer_inside: strip.pointer_inside
        pointer: strip.pointer
        onReleased: strip.value = strip.target
    }

    function follow() {
        if (value !== target && ((target > value ? grow_now : shrink_now) || !hold.begin(null, 0)))
            value = target
    }
    onTargetChanged: follow()
    Component.onCompleted: value = target
}
