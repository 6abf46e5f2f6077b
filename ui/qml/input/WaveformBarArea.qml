pragma ComponentBehavior: Bound
import QtQuick
import Vantelo
import "wave_math.js" as WaveMath

// The bars of a waveform view and the touch area that seeks in it.
Item {
    id: area
    objectName: "WaveformBarArea"
    required property WaveformBase wave
    readonly property real bar_slot: WaveMath.slot(width, wave.count)
    readonly property real bar_width: WaveMath.barWidth(bar_slot)
    readonly property real bar_radius: WaveMath.barRadius(bar_slot)

    // One rectangle per bar and no more: a result card holds 80 of them, so every
    // object and binding here counts per listed result. The colour animates once
    // for the whole row (shown_start, shown_end) instead of once per bar.
    Repeater {
        model: area.wave.visible ? area.wave.peaks : 0
        delegate: Rectangle {
            objectName: "PeakBar"
            required property int index
            required property var modelData
            x: index * area.bar_slot
            width: area.bar_width
            height: WaveMath.barHeight(area.height, modelData, WaveMath.reveal(area.wave.wave_progress, index, area.wave.count))
            y: (area.height - height) / 2
            radius: area.bar_radius
            opacity: WaveMath.barOpacity(modelData, WaveMath.played(area.wave.play_progress, x, width, area.width),
                                         area.wave.trim_editing && WaveMath.outside(index, area.wave.count, area.wave.sel_start, area.wave.sel_end))
            color: area.wave.use_gradient ? Recipes.mix(area.wave.shown_start, area.wave.shown_end, 1 - WaveMath.gradientPosition(index, area.wave.count))
                                          : area.wave.shown_start
        }
    }

    MouseArea {
        objectName: "WaveformSeekTouch"
        anchors.fill: parent
        enabled: !area.wave.trim_editing
        cursorShape: Platform.is_windows ? Qt.PointingHandCursor : pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
        function fire(mx) {
            const f = WaveMath.seekFraction(mx, width)
            if (f >= 0)
                area.wave.seek(f)
        }
        onPositionChanged: mouse => { if (pressed) fire(mouse.x) }
        onReleased: mouse => { if (containsMouse) fire(mouse.x) }
    }
}
