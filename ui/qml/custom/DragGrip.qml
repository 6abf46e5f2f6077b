import QtQuick
import Vantelo

// The handle of a chain row: a vertical travel of more than 5 px from the press starts a
// drag, reported with every later move and at the release (or a cancelled press).
Item {
    id: grip
    property int tier_count: 0
    property bool is_dragged: false
    property bool dragging: false
    signal drag_started(real pointer_y)
    signal drag_moved(real offset_y, real pointer_y)
    signal drag_ended()

    width: 24; height: 36
    implicitWidth: 24; implicitHeight: 36

    GripIcon {
        objectName: "GripIcon"
        x: 4; y: 12
        tint: grip.is_dragged ? Recipes.with_alpha(Theme.control_face, 0.9)
            : touch.containsMouse ? Theme.text_muted
            : Recipes.with_alpha(Theme.text_muted, grip.tier_count > 1 ? 0.6 : 0.2)
        Behavior on tint { ColorAnimation { duration: 150; easing.type: Easing.InOutQuad } }
    }

    MouseArea {
        id: touch
        objectName: "GripTouch"
        anchors.fill: parent
        hoverEnabled: true
        preventStealing: true
        property real press_y: 0
        cursorShape: grip.tier_count > 1 ? (Platform.is_windows ? Qt.PointingHandCursor
                                                               : (pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor))
                                         : Qt.ArrowCursor
        onPressed: mouse => press_y = mouse.y
        onPositionChanged: mouse => {
            if (!pressed)
                return
            const abs_y = grip.mapToItem(null, 0, 0).y + mouse.y
            if (grip.dragging) {
                grip.drag_moved(mouse.y - press_y, abs_y)
            } else if (mouse.y - press_y > 5 || press_y - mouse.y > 5) {
                grip.dragging = true
                grip.drag_started(abs_y)
            }
        }
        onReleased: grip.finish()
        onCanceled: grip.finish()
    }

    function finish() {
        if (!dragging)
            return
        dragging = false
        drag_ended()
    }
}
