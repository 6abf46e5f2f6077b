import QtQuick
import Vantelo

// What a waveform view shows (peaks, play position, colours, trim selection) and its frame;
// WaveformView adds the bars, the playhead and the trim overlay.
Rectangle {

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
}
