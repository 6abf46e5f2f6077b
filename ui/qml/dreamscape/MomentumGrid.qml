import QtQuick
import Vantelo

// The scrolling body of a preset-panel grid: a draggable view whose wheel input feeds a
// velocity that a 16 ms timer applies and lets decay, and a thin scroll bar that can be
// clicked or dragged. The cards are its children, placed by their own x and y.
Item {
    id: grid
    objectName: "MomentumGrid"
    property real content_height: 0
    property real scroll_velocity: 0
    default property alias cards: content.data

    readonly property real min_scroll_y: Math.min(height - content_height, 0)
    readonly property real scroll_range: Math.max(content_height - height, 1)
    readonly property bool overflows: content_height > height
    // At least 24, but never longer than a grid squeezed below that.
    readonly property real thumb_height: Math.min(height, content_height < 1 ? 24 : Math.max(height * height / content_height, 24))
    readonly property real thumb_travel: height - thumb_height
    readonly property real viewport_y: -view.contentY
    readonly property real thumb_y: Math.min(Math.max(-viewport_y / scroll_range, 0), 1) * thumb_travel
    readonly property real epsilon: 1.1920929e-7

    function set_viewport_y(y) {
        if (y !== viewport_y)
            view.contentY = -y
    }
    // A wheel event: true when the grid takes it.
    function wheel(delta) {
        if (!(content_height > height))
            return false
        scroll_velocity = Math.min(Math.max(scroll_velocity + delta * 0.35, -80), 80)
        return true
    }
    function scroll_step() {
        set_viewport_y(Math.max(Math.min(viewport_y + scroll_velocity, 0), min_scroll_y))
        let v = Math.fround(scroll_velocity * 0.9)
        if (Math.abs(v) < 0.5)
            v = 0
        else if ((Math.abs(viewport_y) < epsilon && v > 0) || (Math.abs(viewport_y - min_scroll_y) < epsilon && v < 0))
            v = 0
        scroll_velocity = v
    }
    function jump_to(pointer_y) {
        let f = pointer_y - thumb_height / 2
        if (thumb_travel >= 1)
            f = f / thumb_travel
        f = Math.min(Math.max(f, 0), 1)
        set_viewport_y(-f * scroll_range)
    }
    // A delete or a resize must not leave the view scrolled past the content's end.
    function clamp_viewport() {
        if (viewport_y < min_scroll_y || viewport_y > 0)
            set_viewport_y(Math.max(Math.min(viewport_y, 0), min_scroll_y))
    }
    onContent_heightChanged: clamp_viewport()
    onHeightChanged: clamp_viewport()

    Flickable {
        id: view
        objectName: "GridView"
        width: grid.width - 8; height: grid.height
        contentWidth: width
        contentHeight: grid.content_height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Item {
            id: content
            width: view.width
            height: Math.max(grid.height, grid.content_height)
        }
    }
    // Above the view so the view's own wheel handling never runs; presses pass through.
    MouseArea {
        objectName: "WheelCatcher"
        width: view.width; height: grid.height
        acceptedButtons: Qt.NoButton
        onWheel: wheel => { wheel.accepted = grid.wheel(wheel.angleDelta.y) }
    }
    Timer {
        objectName: "MomentumTimer"
        interval: 16
        repeat: true
        running: Math.abs(grid.scroll_velocity) >= grid.epsilon
        onTriggered: grid.scroll_step()
    }
    Rectangle {
        id: track
        objectName: "ScrollTrack"
        visible: grid.overflows
        x: grid.width - 4; width: 4; height: grid.height
        radius: 2
        color: Qt.rgba(1, 1, 1, 0.06)
        Rectangle {
            objectName: "ScrollThumb"
            y: grid.thumb_y; width: 4; height: grid.thumb_height
            radius: 2
            color: Qt.rgba(1, 1, 1, track_area.containsMouse || track_area.pressed ? 0.35 : 0.22)
            Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.BezierSpline; easing.bezierCurve: Readouts.ease_out } }
        }
        MouseArea {
            id: track_area
            anchors.fill: parent
            hoverEnabled: true
            onPositionChanged: mouse => { if (pressed) grid.jump_to(mouse.y) }
            onClicked: mouse => grid.jump_to(mouse.y)
        }
    }
}
