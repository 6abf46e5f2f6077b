import QtQuick
import Vantelo

// A small icon button of a chain row: a rounded plate under the pointer, a tinted icon and
// the standard tooltip after 500 ms.
Item {
    id: button
    property real plate_x: 0
    property real plate_y: 0
    property real plate_size: 28
    property string icon_name
    property real icon_x: 0
    property real icon_y: 0
    property real icon_size: 14
    property color tint: Theme.text_muted
    property color plate_color: "transparent"
    property string tooltip
    readonly property bool hovered: touch.containsMouse
    readonly property bool pressed: touch.pressed
    readonly property MouseArea touch_area: touch
    signal clicked()

    Rectangle {
        x: button.plate_x; y: button.plate_y
        width: button.plate_size; height: button.plate_size
        radius: 6
        color: button.plate_color
    }
    Icon {
        x: button.icon_x; y: button.icon_y
        width: button.icon_size; height: button.icon_size
        name: button.icon_name
        tint: button.tint
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
    // Made only while hovered: a long chain would otherwise carry two popups per row.
    HostLoader {
        active: touch.containsMouse && button.tooltip !== ""
        host: button
        sourceComponent: HoverTip {
            readonly property ModuleRowButton host: (parent as HostLoader).host as ModuleRowButton
            area: host.touch_area
            text: host.tooltip
            y: host.height + 8
        }
    }
}
