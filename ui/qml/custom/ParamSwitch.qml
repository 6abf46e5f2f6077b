import QtQuick

// ON/OFF pill of a switch parameter; a click asks for the other state.
Rectangle {
    id: pill
    property real value: 0
    readonly property bool on: value > 0.5
    signal changed(real value)
    width: 60; height: 26
    radius: 13
    border.width: 1
    color: on ? Theme.control_face : Theme.background
    border.color: on ? Theme.control_face : Theme.border
    Text {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: pill.on ? "ON" : "OFF"
        font.pixelSize: 11
        font.weight: Font.Bold
        color: pill.on ? Theme.background : Theme.text_muted
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: pill.changed(pill.value > 0.5 ? 0 : 1)
    }
}
