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
    color: on ? "#E4E0D4" : "#0A1A1F"
    border.color: on ? "#E4E0D4" : "#2D4A52"
    Text {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: pill.on ? "ON" : "OFF"
        font.pixelSize: 11
        font.weight: Font.Bold
        color: pill.on ? "#0A1A1F" : "#90A39F"
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: pill.changed(pill.value > 0.5 ? 0 : 1)
    }
}
