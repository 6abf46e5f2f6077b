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
    // Above the bars and their touch area, in the same place.
    Item {
        x: area.x; y: area.y; width: area.width; height: area.height
        HostLoader {
            objectName: "Playhead"
            active: bars.wave.play_progress >= 0
            host: bars
            x: WaveMath.playheadX(bars.wave.play_progress, area.width, bars.wave.trim_editing)
            width: 2; height: area.height
            sourceComponent: Rectangle { radius: 1; color: ((parent as HostLoader).host as WaveformBars).playhead_color }
        }
        HostLoader {
            objectName: "TrimOverlayHost"
            anchors.fill: parent
            active: bars.wave.trim_editing
            host: bars.wave
            sourceComponent: TrimOverlay { host: (parent as HostLoader).host as WaveformBase }
        }
    }
}
