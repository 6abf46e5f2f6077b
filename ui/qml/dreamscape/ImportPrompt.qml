import QtQuick
import Qt5Compat.GraphicalEffects
import Vantelo

// What the Dreamscape view shows before any audio is loaded: an invitation and the
// "Import Audio" button that opens the file dialog.
Item {
    id: prompt
    objectName: "ImportPrompt"
    signal import_clicked()

    Item {
        id: column
        width: prompt.width
        height: 40 + 16 + title.implicitHeight + 16 + invitation.implicitHeight + 16 + 40
        y: (prompt.height - height) / 2

        // The waveform glyph tinted with a diagonal teal-to-violet gradient.
        Item {
            objectName: "PromptIcon"
            x: (prompt.width - 40) / 2; y: 0; width: 40; height: 40
            Icon { id: glyph; anchors.fill: parent; name: "waveform"; tint: "black"; visible: false }
            LinearGradient {
                anchors.fill: parent
                start: Qt.point(0, 0)
                end: Qt.point(40, 40)
                source: glyph
                gradient: Gradient {
                    GradientStop { position: 0; color: Recipes.with_alpha(Theme.accent, 0.6) }
                    GradientStop { position: 1; color: Recipes.with_alpha(Theme.glow_violet, 0.4) }
                }
            }
        }
        Text {
            id: title
            y: 56; width: prompt.width
            text: "Import an audio file"; textFormat: Text.PlainText
            maximumLineCount: 1
            font.pixelSize: 15; font.weight: 700; color: Theme.text_secondary
            horizontalAlignment: Text.AlignHCenter
        }
        Text {
            id: invitation
            y: title.y + title.implicitHeight + 16; width: prompt.width
            text: "Drag & drop or tap Import to transform\nyour audio into ambient soundscapes"
            textFormat: Text.PlainText
            font.pixelSize: 11; color: Theme.text_muted
            horizontalAlignment: Text.AlignHCenter
        }
        Rectangle {
            id: button
            objectName: "ImportButton"
            x: (prompt.width - 160) / 2; y: invitation.y + invitation.implicitHeight + 16
            width: 160; height: 40; radius: 20
            border.width: 1; border.color: Recipes.with_alpha(Theme.control_face, 0.35)
            color: area.pressed ? Theme.prompt_button_press : area.containsMouse ? Theme.prompt_button_hover : Theme.well
            Row {
                anchors.centerIn: parent
                spacing: 8
                Text {
                    height: 40; text: "+"; textFormat: Text.PlainText
                    font.pixelSize: 16; font.weight: 600; color: Theme.control_face
                    verticalAlignment: Text.AlignVCenter
                }
                Text {
                    height: 40; text: "Import Audio"; textFormat: Text.PlainText
                    font.pixelSize: 12; font.weight: 500; color: Theme.control_face
                    verticalAlignment: Text.AlignVCenter
                }
            }
            MouseArea {
                id: area
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: prompt.import_clicked()
            }
            TabStop { radius: 20; onActivated: prompt.import_clicked() }
        }
    }
}
