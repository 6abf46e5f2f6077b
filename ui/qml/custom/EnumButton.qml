import QtQuick
import QtQuick.Layouts
import Vantelo

// One option of a segmented choice; shows whether it is the current one.
Rectangle {
    id: button
    property string label: ""
    property bool selected: false
    signal clicked()
    height: 26
    implicitWidth: label_text.implicitWidth
    implicitHeight: 26
    radius: 6
    color: selected ? Theme.wash_selected : Theme.background
    border.width: selected ? 0 : 1
    border.color: Theme.border
    GradientBorder {
        anchors.fill: parent
        visible: button.selected
        radius: 6
        brush: ({ angle: 180, stops: [[Theme.lip_option, 0], [Theme.overlay_hover, 1]] })
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
    Text {
        id: label_text
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: button.label
        font.pixelSize: 10
        font.weight: button.selected ? Font.Bold : Font.Normal
        color: button.selected ? Theme.text : Theme.text_secondary
    }
}
