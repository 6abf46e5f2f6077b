import QtQuick

// The height of a strip that pushes everything below it. A change the pointer did not cause
// must never move a control under a resting pointer: the height follows `target` at once
// only in the direction the owner names as the pointer's doing (`grow_now`, `shrink_now`);
// the other way it waits while `pointer_inside` holds and follows once the pointer has gone.
QtObject {
    property real target: 0
    property bool pointer_inside: false
    property bool grow_now: false
    property bool shrink_now: false
    // Written only by follow(): a binding to `target` would skip the wait.
    property real value: 0
    readonly property bool waiting: value !== target

    function follow() {
        if (value !== target && (!pointer_inside || (target > value ? grow_now : shrink_now)))
            value = target
    }
    onTargetChanged: follow()
    onPointer_insideChanged: follow()
    Component.onCompleted: value = target
}
