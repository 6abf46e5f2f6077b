import QtQuick
import QtQuick.Layouts
import Vantelo
import "wave_math.js" as WaveMath

// The input preview's volume: speaker glyph, slider and percentage. It writes
// input_volume itself and reports every write through input_volume_changed.
Item {
    id: row
    objectName: "InputVolumeRow"
    implicitHeight: 28
    readonly property real level: MainWindow.input_volume

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 8

        Item {
            Layout.preferredWidth: 14; Layout.minimumWidth: 14; Layout.maximumWidth: 14
            Layout.fillHeight: true
            Icon { x: 1; y: 8; width: 12; height: 12; name: "speaker_low"; tint: Theme.text_muted; Accessible.role: Accessible.Graphic }
        }
        Item {
            id: slider
            objectName: "InputVolumeSlider"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Rectangle { x: 0; y: 12; width: slider.width; height: 4; radius: 2; color: Theme.overlay_track }
            Rectangle {
                objectName: "InputVolumeFill"
                x: 0; y: 12; width: slider.width * row.level; height: 4; radius: 2
                color: Recipes.with_alpha(Theme.control_face, 0.45)
            }
            BoxShadow { shape: thumb; corner_radius: 6; blur: 3; color: Theme.shadow }
            Rectangle {
                id: thumb
                objectName: "InputVolumeThumb"
                x: slider.width * row.level - 8; y: 8; width: 16; height: 12; radius: 6
                color: Theme.control_face
                GradientBorder { anchors.fill: parent; radius: 6; border_width: 1; brush: Recipes.cta_edge() }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Platform.is_windows ? Qt.PointingHandCursor : pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
                function write(mx) {
                    let v = mx / slider.width
                    v = v > 0 ? Math.min(v, 1) : 0      // NaN (no width) counts as 0
                    MainWindow.input_volume = v
                    MainWindow.invoke_input_volume_changed(MainWindow.input_volume)
                }
                onPositionChanged: mouse => { if (pressed) write(mouse.x) }
                onReleased: mouse => { if (containsMouse) write(mouse.x) }
            }
        }
        Text {
            objectName: "InputVolumeLabel"
            Layout.preferredWidth: 32; Layout.minimumWidth: 32; Layout.maximumWidth: 32
            Layout.fillHeight: true
            horizontalAlignment: Text.AlignRight
            verticalAlignment: Text.AlignVCenter
            text: WaveMath.percentText(row.level)
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: MainWindow.is_trim_editing ? Theme.text : Theme.text_muted
        }
    }
}
