import QtQuick
import Vantelo

// The scrolling body of a preset-panel grid. It shows whole rows of cards only and
// scrolls by rows: a wheel notch moves one row, a drag settles on the nearest row, and the
// thin scroll bar can be clicked or dragged. Its rows fill its height: where the space
// below the full-height rows would hold most of another row, every card gives up a little
// height so that one more row shows (never below a card with one line of description). A
// grid lower than a full card (a short window) makes its cards shorter instead of cutting
// them, down to icon and name. The cards are its children; they place themselves from
// `card_height` and `row_pitch`.
Item {
    id: grid
    objectName: "CardGrid"
    property int row_count: 0
    default property alias cards: content.data

    readonly property real full_card_height: 115
    readonly property real gap: 10
    // Icon, name and the margins around them.
    readonly property real least_card_height: 56
    // Icon, name and one line of description: the lowest card a row is added for.
    readonly property real filling_card_height: 80
    // As many rows as the height holds at full height, or more at a lower height (no more
    // than the cards need); at least one.
    readonly property int visible_rows: Math.max(1, Math.min(Math.ceil((height + gap) / (full_card_height + gap)),
                                                             Math.floor((height + gap) / (filling_card_height + gap)),
                                                             row_count))
    readonly property real card_height: Math.max(least_card_height,
                                                 Math.min(full_card_height, Math.floor((height + gap) / visible_rows - gap)))
    readonly property real row_pitch: card_height + gap
    readonly property real content_height: row_count * row_pitch
    // The rows shown, and no part of another: what is left below them stays empty.
    readonly property real view_height: Math.min(height, visible_rows * row_pitch - gap)
    readonly property int last_top_row: Math.max(0, row_count - visible_rows)
    readonly property bool overflows: row_count > visible_rows
    property int top_row: 0
    // Where the view stands, for cards made only while in view.
    readonly property real scroll_y: view.contentY

    readonly property real thumb_height: overflows ? Math.max(view_height * visible_rows / row_count, 24) : view_height
    readonly property real thumb_travel: view_height - thumb_height
    readonly property real thumb_y: last_top_row > 0 ? Math.min(Math.max(view.contentY / (last_top_row * row_pitch), 0), 1) * thumb_travel : 0

    // Wheel turns below one notch (a touchpad's) add up until they make one.
    property real wheel_rest: 0

    function show_row(row, animated) {
        top_row = Math.max(0, Math.min(row, last_top_row))
        const y = top_row * row_pitch
        glide.stop()
        if (animated && y !== view.contentY) {
            glide.to = y
            glide.start()
        } else {
            view.contentY = y
        }
    }
    // A wheel event: true when the grid takes it.
    function wheel(delta) {
        if (!overflows)
            return false
        wheel_rest += delta
        const notches = wheel_rest > 0 ? Math.floor(wheel_rest / 120) : Math.ceil(wheel_rest / 120)
        if (notches !== 0) {
            wheel_rest -= notches * 120
            show_row(top_row - notches, true)
        }
        return true
    }
    // The scroll bar: the thumb's centre goes to the pointer, the rows follow in whole steps.
    function jump_to(pointer_y) {
        let f = pointer_y - thumb_height / 2
        if (thumb_travel >= 1)
            f = f / thumb_travel
        f = Math.min(Math.max(f, 0), 1)
        show_row(Math.round(f * last_top_row), false)
    }
    // A delete or a resize keeps the top row, or the last one that still fills the view.
    function settle() { show_row(top_row, false) }
    onLast_top_rowChanged: settle()
    onRow_pitchChanged: settle()

    Flickable {
        id: view
        objectName: "GridView"
        width: grid.width - 8; height: grid.view_height
        contentWidth: width
        contentHeight: Math.max(grid.content_height - grid.gap, 0)
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.VerticalFlick
        clip: true
        // A drag ends on the row nearest to where it let go.
        onMovementEnded: grid.show_row(Math.round(contentY / grid.row_pitch), true)
        Item {
            id: content
            width: view.width
            height: Math.max(grid.view_height, grid.content_height)
        }
    }
    NumberAnimation {
        id: glide
        target: view; property: "contentY"
        duration: 180
        easing.type: Easing.BezierSpline; easing.bezierCurve: Readouts.ease_out
    }
    // Above the view so the view's own wheel handling never runs; presses pass through.
    MouseArea {
        objectName: "WheelCatcher"
        width: view.width; height: grid.height
        acceptedButtons: Qt.NoButton
        onWheel: wheel => { wheel.accepted = grid.wheel(wheel.angleDelta.y) }
    }
    Rectangle {
        id: track
        objectName: "ScrollTrack"
        visible: grid.overflows
        x: grid.width - 4; width: 4; height: grid.view_height
        radius: 2
        color: Theme.overlay_hover
        Rectangle {
            objectName: "ScrollThumb"
            y: grid.thumb_y; width: 4; height: grid.thumb_height
            radius: 2
            color: track_area.containsMouse || track_area.pressed ? Theme.scroll_thumb_active : Theme.scroll_thumb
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
