pragma ComponentBehavior: Bound
import QtQuick
import Qt5Compat.GraphicalEffects
import Vantelo
import "wave_math.js" as WaveMath

// The trim layer of a waveform: an edge line with a round handle at each end of the
// selection. Dragging a handle moves that end (relative to the pointer's travel, slower
// when the pointer leaves the waveform vertically); a plain click seeks inside the
// selection; on release an end dragged near the file's edge snaps onto it.
Item {
    id: overlay
    objectName: "TrimOverlay"
    property WaveformBase host

    property int active_handle: -1
    property real drag_anchor_x: 0
    property real drag_precision: 1
    property real press_x: 0
    property real press_y: 0
    readonly property bool fine_drag: touch.pressed && drag_precision < 0.95
    readonly property real w: width
    readonly property real h: height
    readonly property real start_x: WaveMath.handleX(host.sel_start, w, 1.5)
    readonly property real end_x: WaveMath.handleX(host.sel_end, w, 1.5)
    readonly property real start_handle_x: WaveMath.handleX(host.sel_start, w, 8)
    readonly property real end_handle_x: WaveMath.handleX(host.sel_end, w, 8)

    function write_start(v) { host.sel_start = v; host.selection_changed() }
    function write_end(v) { host.sel_end = v; host.selection_changed() }

    component EdgeLine: Rectangle {
        id: edge
        property real centre: 0
        property real handle_centre: 0
        property bool held: false
        x: centre - 1.5; y: 0
        width: 3; height: overlay.h
        radius: 1.5
        color: overlay.host.trim_color
        Rectangle {
            id: knob
            readonly property real size: edge.held ? 16 : 12
            x: edge.handle_centre - edge.centre + 1.5 - size / 2
            y: overlay.h / 2 - size / 2
            width: size; height: size; radius: size / 2
            color: edge.held && overlay.fine_drag ? Theme.text : overlay.host.trim_color
            layer.enabled: true
            layer.effect: DropShadow { radius: 2; samples: 5; color: Theme.shadow; horizontalOffset: 0; verticalOffset: 0 }
        }
    }

    EdgeLine { objectName: "TrimStartLine"; centre: overlay.start_x; handle_centre: overlay.start_handle_x; held: overlay.active_handle === 0 }
    EdgeLine { objectName: "TrimEndLine"; centre: overlay.end_x; handle_centre: overlay.end_handle_x; held: overlay.active_handle === 1 }

    MouseArea {
        id: touch
        objectName: "TrimTouch"
        anchors.fill: parent
        enabled: overlay.host.trim_enabled
        cursorShape: Platform.is_windows ? Qt.PointingHandCursor : pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor

        onPressed: mouse => {
            overlay.press_x = mouse.x
            overlay.press_y = mouse.y
            overlay.drag_precision = 1
        }
        onPositionChanged: mouse => {
            if (!pressed || !(overlay.w > 0))
                return
            overlay.drag_precision = WaveMath.dragPrecision(mouse.y, overlay.h)
            if (overlay.active_handle === -1) {
                const pick = WaveMath.pickHandle(overlay.press_x, mouse.x, overlay.start_handle_x, overlay.end_handle_x)
                if (pick >= 0) {
                    overlay.active_handle = pick
                    overlay.drag_anchor_x = mouse.x
                }
                return
            }
            const dx = mouse.x - overlay.drag_anchor_x
            const v = overlay.host
            if (overlay.active_handle === 0)
                v.sel_start = WaveMath.dragStart(v.sel_start, v.sel_end, dx, overlay.drag_precision, overlay.w, v.min_separation)
            else
                v.sel_end = WaveMath.dragEnd(v.sel_start, v.sel_end, dx, overlay.drag_precision, overlay.w, v.min_separation)
            overlay.drag_anchor_x = mouse.x
            v.selection_changed()
        }
        onReleased: mouse => {
            if (overlay.active_handle === -1 && Math.abs(mouse.x - overlay.press_x) < 8 && Math.abs(mouse.y - overlay.press_y) < 8) {
                const f = WaveMath.clickFraction(mouse.x, overlay.w, overlay.host.sel_start, overlay.host.sel_end)
                if (f >= 0)
                    overlay.host.seek(f)
            }
            overlay.finish()
        }
        onCanceled: overlay.finish()
    }

    function finish() {
        const half = 0.5 * host.min_separation
        if (active_handle === 0 && host.sel_start < half)
            write_start(0)
        else if (active_handle === 1 && host.sel_end > 1 - half)
            write_end(1)
        active_handle = -1
        drag_precision = 1
    }
}
