import QtQuick
import QtQuick.Layouts
import Vantelo

// A row of a settings card: icon, label and a value at its natural width at the right end,
// optionally a caret. A clickable row is tinted under the pointer and shows the hand.
Item {
    id: row
    property string icon_name
    property color icon_tint: Theme.text_secondary
    property string label
    property color label_color: Theme.text
    property string value
    property bool has_value: true
    property color value_color: Theme.text_secondary
    property real value_size: 13
    property bool caret: false
    property bool clickable: false
    readonly property bool hovered: area.containsMouse
    signal clicked()

    Layout.fillWidth: true
    implicitHeight: 24

    Rectangle {
        objectName: "SettingsRowBackground"
        anchors.fill: parent
        radius: 4
        color: row.clickable && area.containsMouse ? Theme.row_hover : "transparent"
    }
    RowLayout {
        anchors.fill: parent
        anchors.rightMargin: row.caret ? 4 : 0
        spacing: 10
        Item {
            Layout.preferredWidth: 13; Layout.fillHeight: true
            Icon { y: 5.5; width: 13; height: 13; name: row.icon_name; tint: row.icon_tint }
        }
        Text {
            objectName: "SettingsRowLabel"
            Layout.fillWidth: true; Layout.fillHeight: true
            text: row.label; textFormat: Text.PlainText
            font.pixelSize: 13; color: row.label_color
            verticalAlignment: Text.AlignVCenter
        }
        Text {
            objectName: "SettingsRowValue"
            visible: row.has_value
            Layout.fillHeight: true
            text: row.value; textFormat: Text.PlainText
            font.pixelSize: row.value_size; color: row.value_color
            verticalAlignment: Text.AlignVCenter
        }
        Item {
            visible: row.caret
            Layout.preferredWidth: 10; Layout.fillHeight: true
            Icon { y: 7; width: 10; height: 10; name: "chevron"; tint: Theme.text_muted }
        }
    }
    MouseArea {
        id: area
        objectName: "SettingsRowArea"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: row.clickable ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: if (row.clickable) row.clicked()
    }
}
