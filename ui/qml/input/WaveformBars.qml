import QtQuick
import Vantelo
import "wave_math.js" as WaveMath

// What a waveform view shows while it has peaks: the bars and their touch area, with the
// playhead and (while trimming) the trim overlay above them.
Item {
    id: bars
    required property WaveformBase wave
    // The playhead's own tints (trim mode, plain): one-offs, no role.
    readonly property color playhead_color: wave.trim_editing ? "#FFFFB7"
                                          : wave.use_gradient ? Recipes.brighter(Recipes.mix(wave.gradient_start, wave.gradient_end, 0.5), 0.15)
                                          : "#B2F5EA"

    WaveformBarArea {
        id: area
        x: 2; y: 4
        width: bars.wave.inner_width; height: bars.wave.inner_height
        wave: bars.wave
    }
    // Above the bars and their touch area, in the same place. Qt 6.4's Loader cannot create
    // components bound to this file, so each is handed what it reads on a marked line.
    Item {
        x: area.x; y: area.y; width: area.width; height: area.height
        Loader {
            objectName: "Playhead"
            active: bars.wave.play_progress >= 0
            x: WaveMath.playheadX(bars.wave.play_progress, area.width, bars.wave.trim_editing)
            width: 2; height: area.height
            sourceComponent: Rectangle { radius: 1; color: bars.playhead_color } // qmllint disable unqualified
        }
        Loader {
            objectName: "TrimOverlayHost"
            anchors.fill: parent
            active: bars.wave.trim_editing
            sourceComponent: TrimOverlay { host: bars.wave } // qmllint disable unqualified
        }
    }
}
