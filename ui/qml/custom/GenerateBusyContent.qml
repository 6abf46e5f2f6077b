import QtQuick
import QtQuick.Layouts
import Vantelo
import "chain_drag.js" as Drag

// The face of the generate button during a run: activity bars, "Generating…" (or
// "Saving…") with the engine's stage, the percentage, and the progress track.
Item {
    id: busy
    property real progress: 0
    property string progress_stage: ""
    property real button_width: 0
    property real button_height: 80
    readonly property bool motion: !Platform.reduce_motion
    readonly property bool saving: progress_stage === "Saving..."
    readonly property real track_width: button_width - 32
    readonly property real fill_width: Math.max(6, Math.min(Math.max(progress, 0), 1) * track_width)
    // The fill as drawn: its width follows fill_width through an animation.
    readonly property real drawn_fill_width: fill.width

    // Animation clock of the wave (ms within its 1200 ms period) and of the sweep (0..1).
    property real wave_t: 0
    property real sweep: 0
    NumberAnimation on wave_t { running: busy.motion; from: 0; to: 1200; duration: 1200; loops: Animation.Infinite }
    NumberAnimation on sweep { running: busy.motion; from: 0; to: 1; duration: 1500; loops: Animation.Infinite }

    ColumnLayout {
        x: 16; y: 12
        width: busy.button_width - 32
        height: busy.button_height - 24
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 12
            HostItem {
                host: busy
                Layout.preferredWidth: 16; Layout.preferredHeight: 24
                Layout.alignment: Qt.AlignTop
                Repeater {
                    model: [[1, 9, 6, 0], [4, 5, 14, 72], [7, 7, 10, 144], [10, 9, 6, 216], [13, 8, 8, 288]]
                    Rectangle {
                        required property var modelData
                        readonly property GenerateBusyContent host: (parent as HostItem).host as GenerateBusyContent
                        x: modelData[0]; y: modelData[1]
                        width: 2; height: modelData[2]
                        radius: 1
                        color: Recipes.with_alpha(Theme.wash, host.motion
                                       ? 0.3 + 0.35 * (1 + Math.sin((360 * host.wave_t / 1200 + modelData[3]) * Math.PI / 180))
                                       : 0.65)
                    }
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                spacing: 2
                Text {
                    objectName: "BusyLabel"
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: busy.saving ? "Saving\u2026" : "Generating\u2026"
                    font.pixelSize: 17
                    font.weight: Font.DemiBold
                    color: Theme.text_bright
                }
                Text {
                    objectName: "StageText"
                    textFormat: Text.PlainText
                    visible: busy.progress_stage !== "" && !busy.saving
                    Layout.fillWidth: true
                    text: busy.progress_stage
                    font.pixelSize: 11
                    color: Theme.ink_soft
                }
            }
            Text {
                objectName: "PercentText"
                textFormat: Text.PlainText
                text: Drag.percentText(busy.progress)
                font.family: "Inter Tabular"
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: Theme.text_bright
                Layout.fillHeight: true
                verticalAlignment: Text.AlignVCenter
            }
        }
        Rectangle {
            Layout.preferredWidth: busy.track_width
            Layout.preferredHeight: 6
            radius: 3
            color: Theme.progress_track
            Rectangle {
                id: fill
                objectName: "ProgressFill"
                x: 0; y: 0
                width: busy.fill_width
                height: 6
                radius: 3
                color: Theme.progress_fill
                clip: true
                Behavior on width { NumberAnimation { duration: 300; easing.type: Easing.Linear } }
                HostLoader {
                    active: busy.motion
                    host: busy
                    sourceComponent: Rectangle {
                        readonly property GenerateBusyContent host: (parent as HostLoader).host as GenerateBusyContent
                        x: 1.5 * host.drawn_fill_width * host.sweep - 0.5 * host.drawn_fill_width
                        width: host.drawn_fill_width / 2
                        height: 6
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
