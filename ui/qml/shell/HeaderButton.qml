import QtQuick
import Vantelo
import QtQuick.Controls

// A 36 x 36 icon button of the header with a tooltip.
Rectangle {
    id: button
    property string icon_name
    property color icon_tint
    property real icon_size: 16
    property string tooltip
    signal clicked()
    width: 36; height: 36
    radius: 8
    color: area.pressed ? Qt.rgba(1, 1, 1, 0.10) : area.containsMouse ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
    Icon {
        x: (36 - button.icon_size) / 2; y: x
        width: button.icon_size; height: button.icon_size
        name: button.icon_name; tint: button.icon_tint
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
    // Shown after the pointer rests 500 ms on the button, 8 px below it.
    ToolTip {
        objectName: "HeaderButtonToolTip"
        visible: area.containsMouse && button.tooltip !== ""
        delay: 500
        text: button.tooltip
        x: (button.width - width) / 2
        y: button.height + 8
        // A popup does not pick up the palette that force_dark_palette gives the window.
        palette.toolTipBase: button.Window.window ? button.Window.window.palette.toolTipBase : Theme.surface_raised
        palette.toolTipText: button.Window.window ? button.Window.window.palette.toolTipText : Theme.text
    }
}
