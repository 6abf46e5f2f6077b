import QtQuick
import Vantelo

// Asks before a saved preset is deleted. Cancel, or a click anywhere but the buttons,
// closes it; Delete hands the decision to the controller, which closes it and deletes.
Rectangle {
    id: dialog
    objectName: "ConfirmDeleteModal"
    property string preset_name: MainWindow.delete_confirm_preset_name
    readonly property string message: "Are you sure you want to delete \"" + Typeset.name(preset_name) + "\"? This cannot be undone."
    signal cancel()
    signal confirm()
    onCancel: {
        MainWindow.show_delete_confirm = false
        MainWindow.delete_confirm_preset_name = ""
    }
    onConfirm: MainWindow.invoke_confirm_delete_custom_preset()

    color: Theme.scrim

    // The backdrop takes hover and wheel as well as clicks: nothing under the dialog
    // lights up, shows a tooltip or scrolls.
    MouseArea {
        objectName: "ScrimArea"
        anchors.fill: parent
        hoverEnabled: true
        onWheel: wheel => wheel.accepted = true
        onClicked: dialog.cancel()
    }
    BoxShadow { shape: card; corner_radius: 16; blur: 30; offset_y: 8; color: Theme.shadow_dialog }
    Rectangle {
        id: card
        objectName: "ConfirmCard"
        x: (dialog.width - 360) / 2; y: (dialog.height - 190) / 2
        width: 360; height: 190
        radius: 16
        color: Theme.surface
        border.width: 1
        border.color: Recipes.with_alpha(Theme.border, 0.5)

        Text {
            id: title
            x: 20; y: 20; width: 320
            text: "Delete Preset"; textFormat: Text.PlainText
            maximumLineCount: 1
            font.pixelSize: 15; font.weight: 800; color: Theme.text
        }
        // A message too long for the card ends in an ellipsis on the last line above the buttons.
        UserText {
            objectName: "ConfirmMessage"
            x: 20; y: title.y + title.height + 10; width: 320
            height: Math.min(implicitHeight, 170 - 34 - 10 - y)
            text: dialog.message
            wrapMode: Text.WordWrap
            elide: Text.ElideRight
            font.pixelSize: 12; font.weight: 500; color: Theme.text_secondary
        }
        Rectangle {
            objectName: "ConfirmCancel"
            x: 164; y: 136; width: 84; height: 34; radius: 8
            color: cancel_area.containsMouse ? Theme.surface_teal_raised : Theme.surface_teal
            MouseArea {
                id: cancel_area
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: dialog.cancel()
            }
            Text {
                anchors.fill: parent
                text: "Cancel"; textFormat: Text.PlainText
                font.pixelSize: 12; font.weight: 600; color: Theme.text_secondary
                horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
            }
        }
        Rectangle {
            objectName: "ConfirmDelete"
            x: 256; y: 136; width: 84; height: 34; radius: 8
            color: delete_area.pressed ? Readouts.darker(Theme.danger, 0.25)
                 : delete_area.containsMouse ? Readouts.darker(Theme.danger, 0.1) : Theme.danger
            Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.BezierSpline; easing.bezierCurve: Readouts.ease_out } }
            MouseArea {
                id: delete_area
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: dialog.confirm()
            }
            Text {
                anchors.fill: parent
                text: "Delete"; textFormat: Text.PlainText
                font.pixelSize: 12; font.weight: 700; color: Theme.text_bright
                horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
