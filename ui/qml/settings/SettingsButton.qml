import QtQuick
import QtQuick.Layouts
import Vantelo

// A full-width action of a settings card: icon and label flush left, tinted with its accent
// under the pointer and when pressed; inactive it is grey, keeps the arrow and ignores clicks.
Rectangle {
    id: button
    property string icon_name
    property string label
    property color accent
    property bool active: true
    // The icon stays a little faded until the pointer is over the button.
    property bool icon_fades: false
    property string hint
    signal clicked()

    Layout.fillWidth: true
    implicitHeight: 24
    radius: 6
    color: !active ? "transparent"
         : area.pressed ? Recipes.with_alpha(accent, 0.15)
         : area.containsMouse ? Recipes.with_alpha(accent, 0.08) : "transparent"

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: button.active ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: if (button.active) button.clicked()
    }
    RowLayout {
        anchors.fill: parent
        spacing: 10
        Item {
            Layout.preferredWidth: 13; Layout.fillHeight: true
            Icon {
                y: 5.5; width: 13; height: 13
                name: button.icon_name
                tint: !button.active ? Recipes.with_alpha(Theme.text_muted, 0.3)
                    : button.icon_fades && !area.containsMouse ? Recipes.with_alpha(button.accent, 0.8)
                    : button.accent
            }
        }
        Text {
            Layout.fillWidth: true; Layout.fillHeight: true
            text: button.label; textFormat: Text.PlainText
            font.pixelSize: 13
            color: button.active ? button.accent : Theme.text_muted
            verticalAlignment: Text.AlignVCenter
        }
        Text {
            objectName: "SettingsButtonHint"
            visible: button.hint !== ""
            Layout.fillHeight: true
            text: button.hint; textFormat: Text.PlainText
            font.pixelSize: 12; color: Theme.text_muted
            verticalAlignment: Text.AlignVCenter
        }
    }
}
