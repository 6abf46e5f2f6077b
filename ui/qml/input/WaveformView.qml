import QtQuick
import Vantelo
import "wave_math.js" as WaveMath

// An audio waveform as a row of capsule bars, one per peak, with the play position, click
// and drag seeking, the bars' rise from left to right, and (while trimming) the trim
// overlay with the bars outside the selection dimmed. Shared by the loaded-input card and
// the result cards; it keeps no state of its own.
Rectangle {
    id: view

    property var peaks: []
    property real play_progress: -1
    property real wave_progress: 1
    property color bar_color: "#4FD1C5"
    property bool use_gradient: false
    property color gradient_start: "transparent"
    property color gradient_end: "transparent"
    property bool trim_editing: false
    property color trim_color: "#EBB34B"
    property real sel_start: 0
    property real sel_end: 1
    property real min_separation: 0
    property bool trim_enabled: true

    signal seek(real fraction)
    signal selection_changed()

    readonly property int count: peaks ? (peaks.length !== undefined ? peaks.length : (peaks.count || 0)) : 0
    readonly property real inner_width: width - 4
    readonly property real inner_height: height - 8

    height: 120
    implicitHeight: height
    color: Qt.rgba(0x12 / 255, 0x29 / 255, 0x2F / 255, 0.6)
    border.width: 1
    border.color: Qt.rgba(0x2D / 255, 0x4A / 255, 0x52 / 255, 0.4)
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
                color: "#90A39F"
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
                width: view.inner_width; height: view.inner_height
                readonly property real bar_slot: WaveMath.slot(width, view.count)

                Repeater {
                    model: view.peaks
                    delegate: Item {
                        id: bar
                        objectName: "PeakBar"
                        required property int index
                        required property var modelData
                        readonly property real value: WaveMath.peak(modelData)
                        readonly property real centre_fraction: (index + 0.5) / view.count
                        readonly property bool outside: view.trim_editing
                            && (centre_fraction < view.sel_start || centre_fraction > view.sel_end)
                        readonly property real t: view.count >= 2 ? index / (view.count - 1) : 0
                        x: index * area.bar_slot
                        width: WaveMath.barWidth(area.bar_slot)
                        height: WaveMath.barHeight(area.height, value, WaveMath.reveal(view.wave_progress, index, view.count))
                        y: (area.height - height) / 2
                        opacity: WaveMath.barOpacity(value, WaveMath.played(view.play_progress, x, width, area.width), outside)
                        Rectangle {
                            anchors.fill: parent
                            radius: WaveMath.barRadius(area.bar_slot)
                            color: view.trim_editing ? view.trim_color
                                 : view.use_gradient ? Recipes.mix(view.gradient_start, view.gradient_end, 1 - bar.t)
                                 : view.bar_color
                            Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }
                        }
                    }
                }

                Loader {
                    objectName: "Playhead"
                    active: view.play_progress >= 0
                    x: WaveMath.playheadX(view.play_progress, area.width, view.trim_editing)
                    width: 2; height: area.height
                    sourceComponent: Rectangle {
                        radius: 1
                        color: view.trim_editing ? "#FFFFB7"
                             : view.use_gradient ? Recipes.brighter(Recipes.mix(view.gradient_start, view.gradient_end, 0.5), 0.15)
                             : "#B2F5EA"
                    }
                }

                MouseArea {
                    objectName: "WaveformSeekTouch"
                    anchors.fill: parent
                    enabled: !view.trim_editing
                    cursorShape: Platform.is_windows ? Qt.PointingHandCursor : pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
                    function fire(mx) {
                        const f = WaveMath.seekFraction(mx, width)
                        if (f >= 0)
                            view.seek(f)
                    }
                    onPositionChanged: mouse => { if (pressed) fire(mouse.x) }
                    onReleased: mouse => { if (containsMouse) fire(mouse.x) }
                }

                Loader {
                    objectName: "TrimOverlayHost"
                    anchors.fill: parent
                    active: view.trim_editing
                    sourceComponent: TrimOverlay { host: view }
                }
            }
        }
    }
}
