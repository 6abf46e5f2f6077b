import QtQuick
import Vantelo

// The master volume card under the header's right end: speaker, slider and percentage
// over a transparent backdrop that closes it when clicked.
Item {
    id: popup
    objectName: "MasterVolumePopup"
    signal close_requested()

    readonly property real level: MainWindow.master_volume
    readonly property string icon_name: level < 0.01 ? "speaker_muted" : level < 0.4 ? "speaker_low" : "speaker_high"
    // The product in single precision, rounded half away from zero (never negative here).
    readonly property string percent_text: Math.round(Math.fround(level * 100)) + "%"

    MouseArea {
        objectName: "MasterVolumeBackdrop"
        anchors.fill: parent
        onClicked: popup.close_requested()
    }

    BoxShadow { shape: panel; corner_radius: 10; blur: 12; offset_y: 4; color: Theme.shadow }
    Rectangle {
        id: panel
        objectName: "MasterVolumePanel"
        x: popup.width - 240; y: 52
        width: 220; height: 48
        radius: 10
        color: "#224450"       // this popup's own fill: a one-off, no role
        border.width: 1
        border.color: Recipes.with_alpha(Theme.border, 0.5)

        Item {
            x: 20; y: 12; width: 14; height: 24
            Icon {
                objectName: "MasterVolumeIcon"
                x: 0; y: 5; width: 14; height: 14
                name: popup.icon_name; tint: Theme.control_face
            }
        }

        Item {
            id: slider
            objectName: "MasterVolumeSlider"
            x: 46; y: 12; width: 114; height: 24

            Rectangle { x: 0; y: 10; width: slider.width; height: 4; radius: 2; color: Theme.overlay_track }
            Rectangle {
                objectName: "MasterVolumeFill"
                x: 0; y: 10; width: slider.width * popup.level; height: 4; radius: 2
                color: Recipes.with_alpha(Theme.control_face, 0.45)
            }
            BoxShadow { shape: thumb; corner_radius: 6; blur: 3; color: Theme.shadow }
            Rectangle {
                id: thumb
                objectName: "MasterVolumeThumb"
                x: slider.width * popup.level - 8; y: 6; width: 16; height: 12; radius: 6
                color: Theme.control_face
            }
            GradientBorder { anchors.fill: thumb; radius: 6; brush: Recipes.cta_edge() }

            MouseArea {
                id: area
                objectName: "MasterVolumeArea"
                anchors.fill: parent
                cursorShape: Platform.is_windows ? Qt.PointingHandCursor : pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
                function value_at(x) { return Math.min(1, Math.max(0, x / slider.width)) }
                // Every move while pressed writes and reports, also when nothing changed.
                onPositionChanged: (mouse) => {
                    MainWindow.master_volume = value_at(mouse.x)
                    MainWindow.invoke_master_volume_changed(MainWindow.master_volume)
                }
                onClicked: (mouse) => {
                    const v = value_at(mouse.x)
                    if (v !== MainWindow.master_volume)
                        MainWindow.master_volume = v
                    MainWindow.invoke_master_volume_changed(MainWindow.master_volume)
                }
            }
        }

        Text {
            objectName: "MasterVolumePercent"
            x: 172; y: 12; width: 28; height: 24
            text: popup.percent_text; textFormat: Text.PlainText
            color: Theme.text_secondary; font.pixelSize: 11
            horizontalAlignment: Text.AlignRight; verticalAlignment: Text.AlignVCenter
        }
    }
}
