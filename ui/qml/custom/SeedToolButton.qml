import QtQuick
import QtQuick.Layouts
import Vantelo

// A 36 x 36 icon button of the seed toolbar with a tooltip; acts on the left button's
// release after a press on it.
Rectangle {
    id: button
    property string icon_name
    property real icon_size: 18
    property color tint: Theme.text
    property bool animate_tint: false
    property color hover_color: Theme.overlay_hover
    property color press_color: Theme.overlay_press
    property string tooltip
    readonly property bool hovered: touch.containsMouse
    signal activated()
    implicitWidth: 36
    implicitHeight: 36
    Layout.preferredWidth: 36
    Layout.preferredHeight: 36
    radius: 8
    color: touch.pressed ? press_color : touch.containsMouse ? hover_color : "transparent"
    Icon {
        x: (36 - button.icon_size) / 2; y: x
        width: button.icon_size; height: button.icon_size
        name: button.icon_name
        tint: button.tint
        Behavior on tint {
            enabled: button.animate_tint
            ColorAnimation { duration: 150; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
        }
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onReleased: mouse => { if (mouse.button === Qt.LeftButton) button.activated() }
    }
    HoverTip {
        area: touch
        text: button.tooltip
        y: button.height + 8
    }
}
