import QtQuick
import QtQuick.Layouts

// One option of the dropdown list: its label, tinted and checked while it is the current one.
Rectangle {
    id: option_row
    property string label: ""
    property bool selected: false
    signal clicked()
    height: 28
    implicitHeight: 28
    radius: 4
    color: selected ? Qt.rgba(228 / 255, 224 / 255, 212 / 255, 0.15) : touch.containsMouse ? "#12292F" : "transparent"
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: option_row.clicked()
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        spacing: 0
        Text {
            textFormat: Text.PlainText
            text: option_row.label
            font.pixelSize: 11
            font.weight: option_row.selected ? Font.DemiBold : Font.Normal
            color: option_row.selected ? "#E4E0D4" : "#F0F0F2"
            Layout.fillHeight: true
            verticalAlignment: Text.AlignVCenter
        }
        Item { Layout.fillWidth: true }
        Text {
            textFormat: Text.PlainText
            visible: option_row.selected
            text: "✓"
            font.pixelSize: 11
            color: "#E4E0D4"
            Layout.fillHeight: true
            verticalAlignment: Text.AlignVCenter
        }
    }
}
