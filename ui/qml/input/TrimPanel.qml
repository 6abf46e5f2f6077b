import QtQuick
import QtQuick.Layouts
import Vantelo

// The strip under the waveform while trimming: the selected range and its length, a hint
// that changes once a part is selected, and "Reset" back to the whole sample.
Item {
    id: panel
    objectName: "TrimPanel"
    implicitHeight: 44
    opacity: MainWindow.is_generating ? 0.5 : 1
    readonly property bool full: MainWindow.trim_is_full
    readonly property var ease_in_out: [0.42, 0, 0.58, 1, 1, 1]

    RowLayout {
        anchors.fill: parent
        spacing: 8

        Item {
            Layout.preferredWidth: 12; Layout.minimumWidth: 12; Layout.maximumWidth: 12
            Layout.fillHeight: true
            Icon { y: 16; width: 12; height: 12; name: "crop"; tint: Theme.warning; Accessible.role: Accessible.Graphic }
        }
        Text {
            objectName: "TrimRange"
            Layout.fillHeight: true
            verticalAlignment: Text.AlignVCenter
            text: MainWindow.trim_range_text
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: Theme.text
        }
        Text {
            objectName: "TrimLength"
            Layout.fillHeight: true
            verticalAlignment: Text.AlignVCenter
            text: MainWindow.trim_length_text
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: Recipes.with_alpha(Theme.text, 0.75)
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: 0
            Text {
                objectName: "TrimHintWhole"
                anchors.fill: parent
                opacity: panel.full ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.BezierSpline; easing.bezierCurve: panel.ease_in_out } }
                verticalAlignment: Text.AlignVCenter
                text: "Drag the handles to select a part of the sample"
                textFormat: Text.PlainText
                font.pixelSize: 11; font.italic: true
                color: Recipes.with_alpha(Theme.text, 0.65)
                elide: Text.ElideRight
                wrapMode: Text.NoWrap
            }
            Text {
                objectName: "TrimHintPart"
                anchors.fill: parent
                opacity: panel.full ? 0 : 1
                Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.BezierSpline; easing.bezierCurve: panel.ease_in_out } }
                verticalAlignment: Text.AlignVCenter
                text: "Vantelo weaves moments from your selection — each generation picks different ones"
                textFormat: Text.PlainText
                font.pixelSize: 11; font.italic: true
                color: Recipes.with_alpha(Theme.text, 0.65)
                elide: Text.ElideRight
                wrapMode: Text.NoWrap
            }
        }
        Item {
            Layout.preferredWidth: 52; Layout.minimumWidth: 52; Layout.maximumWidth: 52
            Layout.fillHeight: true
            Rectangle {
                objectName: "TrimReset"
                y: 11; width: 52; height: 22; radius: 11
                opacity: panel.full ? 0 : 1
                Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.BezierSpline; easing.bezierCurve: panel.ease_in_out } }
                border.width: 1
                border.color: Recipes.with_alpha(Theme.warning, 0.35)
                color: Recipes.with_alpha(Theme.warning, reset_area.containsMouse ? 0.20 : 0.12)
                Text {
                    anchors.centerIn: parent
                    text: "Reset"
                    textFormat: Text.PlainText
                    font.pixelSize: 11; font.weight: 600
                    color: Theme.warning
                }
                MouseArea {
                    id: reset_area
                    anchors.fill: parent
                    enabled: !panel.full && !MainWindow.is_generating
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: MainWindow.invoke_trim_reset_clicked()
                }
            }
        }
    }
}
