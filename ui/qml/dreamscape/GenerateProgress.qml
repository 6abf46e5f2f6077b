import QtQuick
import Vantelo

// The progress content inside a running Generate button: pulsing bars, status and stage,
// percentage, and a track whose fill follows the progress under a sweeping shade. The bars'
// and the shimmer's clock runs only while shown and not under reduced motion.
Item {
    id: content
    objectName: "GenerateProgress"
    property real progress: 0
    property string progress_stage: ""
    // The clock in milliseconds; tests set it with `running_clock` false.
    property real clock: 0
    property bool running_clock: !Platform.reduce_motion && visible

    readonly property bool saving: progress_stage === "Saving..."
    readonly property bool show_stage: progress_stage !== "" && !saving
    readonly property real track_width: width - 32
    property real fill_width: Math.max(6, Math.min(Math.max(progress, 0), 1) * track_width)
    Behavior on fill_width { enabled: content.ready; NumberAnimation { duration: 300; easing.type: Easing.Linear } }
    property bool ready: false
    Component.onCompleted: ready = true

    NumberAnimation on clock {
        from: 0; to: 6000; duration: 6000   // a common multiple of the 1200 and 1500 ms cycles
        loops: Animation.Infinite
        running: content.running_clock
    }

    function bar_alpha(phase_deg) {
        if (Platform.reduce_motion)
            return 0.65
        return 0.3 + 0.35 * (1 + Math.sin(2 * Math.PI * clock / 1200 + phase_deg * Math.PI / 180))
    }

    // The row takes what the track and the paddings leave (42 at the full 80).
    readonly property real row_height: Math.max(24, texts.height, height - 38)

    HostItem {
        id: bars
        objectName: "ActivityBars"
        host: content
        x: 16; y: 12; width: 16; height: 24
        Repeater {
            model: [[1, 9, 6, 0], [4, 5, 14, 72], [7, 7, 10, 144], [10, 9, 6, 216], [13, 8, 8, 288]]
            Rectangle {
                required property var modelData
                readonly property GenerateProgress host: (parent as HostItem).host as GenerateProgress
                x: modelData[0]; y: modelData[1]; width: 2; height: modelData[2]; radius: 1
                color: Recipes.with_alpha(Theme.wash, host.bar_alpha(modelData[3]))
            }
        }
    }
    Column {
        id: texts
        x: 16 + 16 + 12
        y: 12 + (content.row_height - height) / 2
        width: Math.max(implicitWidth, percent.x - 12 - x)
        spacing: 2
        Text {
            objectName: "ProgressStatus"
            text: content.saving ? "Saving\u2026" : "Generating\u2026"; textFormat: Text.PlainText
            maximumLineCount: 1
            font.pixelSize: 17; font.weight: 600; color: Theme.text_bright
        }
        HostLoader {
            active: content.show_stage
            host: content
            sourceComponent: Component {
                Text {
                    objectName: "ProgressLabel"
                    readonly property GenerateProgress host: (parent as HostLoader).host as GenerateProgress
                    text: host.progress_stage; textFormat: Text.PlainText
                    maximumLineCount: 1
                    font.pixelSize: 11; color: Theme.ink_soft
                }
            }
        }
    }
    Text {
        id: percent
        objectName: "ProgressPercent"
        // Pushed right by a stage line wider than its room, never over it.
        x: Math.max(content.width - 16 - implicitWidth, texts.x + texts.implicitWidth + 12)
        y: 12; height: content.row_height
        text: Readouts.percent_text(content.progress); textFormat: Text.PlainText
        maximumLineCount: 1
        font.family: "Inter Tabular"; font.pixelSize: 11; font.weight: 600; color: Theme.text_bright
        verticalAlignment: Text.AlignVCenter
    }
    Rectangle {
        id: track
        objectName: "ProgressTrack"
        x: 16; y: 12 + content.row_height + 8
        width: content.track_width; height: 6; radius: 3
        color: Theme.progress_track
        Rectangle {
            id: fill
            objectName: "ProgressFill"
            width: content.fill_width; height: 6; radius: 3
            color: Theme.progress_fill
            clip: true
            HostLoader {
                active: !Platform.reduce_motion
                host: content
                sourceComponent: Component {
                    Rectangle {
                        objectName: "ProgressShimmer"
                        readonly property GenerateProgress host: (parent as HostLoader).host as GenerateProgress
                        width: 0.5 * host.fill_width; height: 6
                        x: 1.5 * host.fill_width * ((host.clock % 1500) / 1500) - 0.5 * host.fill_width
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0; color: "transparent" }
                            GradientStop { position: 0.5; color: Theme.progress_sweep }
                            GradientStop { position: 1; color: "transparent" }
                        }
                    }
                }
            }
        }
    }
}
