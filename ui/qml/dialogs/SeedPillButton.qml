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
    color: pressed ? Theme.pill_dark_press : area.containsMouse ? Theme.plate_dark_hover : Theme.plate_dark
    border.width: activeFocus ? 2 : 1
    border.color: activeFocus ? Theme.focus_ring : Theme.pill_edge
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
