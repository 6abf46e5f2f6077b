import QtQuick
import Vantelo

// A dark, rounded button of the chain-seed dialog (Clear, Paste, Cancel). It acts on the
// release of the left button only, or on Space, Return or Enter while it has the focus.
Rectangle {
    id: button
    property string caption
    property string icon_name: ""
    property int caption_size: 12
    signal activated()

    readonly property bool pressed: (area.pressedButtons & Qt.LeftButton) !== 0
    width: content.implicitWidth + 24
    height: 32
    radius: 16
    color: Qt.rgba(0, 0, 0, pressed ? 0.35 : area.containsMouse ? 0.30 : 0.25)
    border.width: activeFocus ? 2 : 1
    border.color: activeFocus ? Qt.rgba(0xE4 / 255, 0xE0 / 255, 0xD4 / 255, 0.5) : Qt.rgba(1, 1, 1, 0x23 / 255)
    // Reached with Tab; Space, Return and Enter act like a click.
    activeFocusOnTab: true
    Keys.onPressed: event => {
        if ((event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                && !(event.modifiers & Qt.ControlModifier)) {
            button.activated()
            event.accepted = true
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onReleased: mouse => { if (mouse.button === Qt.LeftButton) button.activated() }
    }
    Row {
        id: content
        anchors.centerIn: parent
        spacing: 6
        Icon {
            visible: button.icon_name !== ""
            anchors.verticalCenter: parent.verticalCenter
            width: 14; height: 14
            name: button.icon_name; tint: Theme.text_secondary
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.caption; textFormat: Text.PlainText
            font.pixelSize: button.caption_size; font.weight: 600
            color: Theme.text_secondary
        }
    }
}
