// Components in this file read its ids. "pragma ComponentBehavior: Bound" would declare
// that, but it binds every component of the file and Qt 6.4's Loader cannot create bound
// components, so each line that reads an id from inside a component, and only that line,
// is marked for qmllint.
import QtQuick
import Vantelo
import "wave_math.js" as WaveMath

// An audio waveform as a row of capsule bars, one per peak, with the play position, click
// and drag seeking, the bars' rise from left to right, and (while trimming) the trim
// overlay with the bars outside the selection dimmed. Shared by the loaded-input card and
// the result cards; it keeps no state of its own. The bars exist only while the view is
// visible, so a hidden view (a result card scrolled out of sight) holds none.
Rectangle {
    id: view

    property var peaks: []
    property real play_progress: -1
    property real wave_progress: 1
    property color bar_color: Theme.accent
    property bool use_gradient: false
    property color gradient_start: "transparent"
    property color gradient_end: "transparent"
    property bool trim_editing: false
    property color trim_color: Theme.warning
    property real sel_start: 0
    property real sel_end: 1
    property real min_separation: 0
    property bool trim_enabled: true

    signal seek(real fraction)
    signal selection_changed()

    readonly property int count: peaks ? (peaks.length !== undefined ? peaks.length : (peaks.count || 0)) : 0
    readonly property real inner_width: width - 4
    readonly property real inner_height: height - 8
    // The colours of the first and last bar; every bar's colour change takes 150 ms.
    readonly property color target_start: trim_editing ? trim_color : use_gradient ? gradient_start : bar_color
    readonly property color target_end: trim_editing ? trim_color : use_gradient ? gradient_end : bar_color
    property color shown_start: target_start
    property color shown_end: target_end
    Behavior on shown_start { ColorAnimation { duration: 150; easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }
    Behavior on shown_end { ColorAnimation { duration: 150; easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }

    height: 120
    implicitHeight: height
    color: Recipes.with_alpha(Theme.surface_teal, 0.6)
    border.width: 1
    border.color: Recipes.with_alpha(Theme.border, 0.4)
    radius: 10

    Loader {
        objectName: "WaveformPlaceholder"
        anchors.fill: parent
        active: view.count === 0
        sourceComponent: Item {
            Text {
                anchors.centerIn: parent
                text: "No audio loaded"
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: Theme.text_muted
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    Loader {
        objectName: "WaveformSeekArea"
        anchors.fill: parent
        active: view.count > 0
        sourceComponent: Item {
            Item {
                id: area
                objectName: "WaveformBarArea"
                x: 2; y: 4
                width: view.inner_width; height: view.inner_height // qmllint disable unqualified
                readonly property real bar_slot: WaveMath.slot(width, view.count) // qmllint disable unqualified
                readonly property real bar_width: WaveMath.barWidth(bar_slot)
                readonly property real bar_radius: WaveMath.barRadius(bar_slot)

                // One rectangle per bar and no more: a result card holds 80 of them, so every
                // object and binding here counts per listed result. The colour animates once
                // for the whole row (shown_start, shown_end) instead of once per bar.
                Repeater {
                    model: view.visible ? view.peaks : 0 // qmllint disable unqualified
                    delegate: Rectangle {
                        objectName: "PeakBar"
                        required property int index
                        required property var modelData
                        x: index * area.bar_slot // qmllint disable unqualified
                        width: area.bar_width // qmllint disable unqualified
                        height: WaveMath.barHeight(area.height, modelData, WaveMath.reveal(view.wave_progress, index, view.count)) // qmllint disable unqualified
                        y: (area.height - height) / 2 // qmllint disable unqualified
                        radius: area.bar_radius // qmllint disable unqualified
                        opacity: WaveMath.barOpacity(modelData, WaveMath.played(view.play_progress, x, width, area.width), // qmllint disable unqualified
                                                     view.trim_editing && WaveMath.outside(index, view.count, view.sel_start, view.sel_end))
                        color: view.use_gradient ? Recipes.mix(view.shown_start, view.shown_end, 1 - WaveMath.gradientPosition(index, view.count)) // qmllint disable unqualified
                                                 : view.shown_start
                    }
                }

                Loader {
                    objectName: "Playhead"
                    active: view.play_progress >= 0 // qmllint disable unqualified
                    x: WaveMath.playheadX(view.play_progress, area.width, view.trim_editing) // qmllint disable unqualified
                    width: 2; height: area.height
                    sourceComponent: Rectangle {
                        radius: 1
                        // The playhead's own tints (trim mode, plain): one-offs, no role.
                        color: view.trim_editing ? "#FFFFB7" // qmllint disable unqualified
                             : view.use_gradient ? Recipes.brighter(Recipes.mix(view.gradient_start, view.gradient_end, 0.5), 0.15)
                             : "#B2F5EA"
                    }
                }

                MouseArea {
                    objectName: "WaveformSeekTouch"
                    anchors.fill: parent
                    enabled: !view.trim_editing // qmllint disable unqualified
                    cursorShape: Platform.is_windows ? Qt.PointingHandCursor : pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
                    function fire(mx) {
                        const f = WaveMath.seekFraction(mx, width)
                        if (f >= 0)
                            view.seek(f) // qmllint disable unqualified
                    }
                    onPositionChanged: mouse => { if (pressed) fire(mouse.x) }
                    onReleased: mouse => { if (containsMouse) fire(mouse.x) }
                }

                Loader {
                    objectName: "TrimOverlayHost"
                    anchors.fill: parent
                    active: view.trim_editing // qmllint disable unqualified
                    sourceComponent: TrimOverlay { host: view } // qmllint disable unqualified
                }
            }
        }
    }
}
