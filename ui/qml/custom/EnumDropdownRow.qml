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
    color: selected ? Recipes.with_alpha(Theme.control_face, 0.15) : touch.containsMouse ? Theme.surface_teal : "transparent"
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
            color: option_row.selected ? Theme.control_face : Theme.text
            Layout.fillHeight: true
            verticalAlignment: Text.AlignVCenter
        }
        Item { Layout.fillWidth: true }
        Text {
            textFormat: Text.PlainText
            visible: option_row.selected
            text: "✓"
            font.pixelSize: 11
            color: Theme.control_face
            Layout.fillHeight: true
            verticalAlignment: Text.AlignVCenter
        }
    }
}
