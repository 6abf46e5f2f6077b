import QtQuick
import Vantelo

// A 36 x 36 icon button of the header with a tooltip.
Rectangle {
    id: button
    property string icon_name
    property color icon_tint
    property real icon_size: 16
    property string tooltip
    // The popup this button opens is shown: the tooltip would cover it.
    property bool popup_open: false
    signal clicked()
    width: 36; height: 36
    radius: 8
    color: area.pressed ? Theme.overlay_press : area.containsMouse ? Theme.overlay_hover : "transparent"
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
    TabStop { radius: 8; onActivated: button.clicked() }
    // Below the button; none while the popup the button opened is shown.
    HoverTip {
        objectName: "HeaderButtonToolTip"
        area: area
        suppressed: button.popup_open
        text: button.tooltip
        y: button.height + 8
    }
}
