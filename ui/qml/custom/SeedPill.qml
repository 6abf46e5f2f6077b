import QtQuick
import QtQuick.Layouts
import Vantelo

// A 26 px pill of the seed toolbar: icon and label; acts when the left button is released
// after a press on it.
Rectangle {
    id: pill
    property string icon_name
    property string label
    signal activated()
    implicitWidth: content.implicitWidth + 20
    implicitHeight: 26
    Layout.preferredWidth: implicitWidth
    Layout.preferredHeight: 26
    Layout.alignment: Qt.AlignVCenter
    radius: 13
    border.width: 1
    border.color: Theme.border
    color: touch.pressed ? Recipes.brighter(Theme.background, 0.5) : touch.containsMouse ? Recipes.brighter(Theme.background, 0.3) : Theme.background
    RowLayout {
        id: content
        x: 10
        height: 26
        spacing: 6
        Icon { Layout.preferredWidth: 12; Layout.preferredHeight: 12; Layout.alignment: Qt.AlignVCenter; name: pill.icon_name; tint: Theme.text_secondary }
        Text {
            textFormat: Text.PlainText
            text: pill.label
            font.pixelSize: 11
            font.weight: Font.Medium
            color: Theme.text_secondary
            Layout.preferredHeight: 26
            verticalAlignment: Text.AlignVCenter
        }
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onReleased: mouse => { if (mouse.button === Qt.LeftButton) pill.activated() }
    }
}
