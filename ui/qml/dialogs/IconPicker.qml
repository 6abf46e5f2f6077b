pragma ComponentBehavior: Bound
import QtQuick
import Vantelo

// The save dialog's icon strip: one cell per key; releasing the left button over a cell
// chooses it. Dragging does not move the strip; the wheel does.
WheelStrip {
    id: picker
    objectName: "IconPicker"
    property var keys: []
    property string selected_icon: ""
    signal picked(string key)

    width: 432; height: 44
    interactive: false
    contentWidth: keys.length * 46 - 6

    Repeater {
        model: picker.keys
        Rectangle {
            id: cell
            required property int index
            required property string modelData
            readonly property bool selected: modelData === picker.selected_icon
            objectName: "IconCell_" + modelData
            x: 46 * index; y: 0; width: 40; height: 40
            radius: 10
            border.width: 1
            color: selected ? Theme.control_face : cell_area.containsMouse ? Readouts.brighter(Theme.surface_field, 0.3) : Theme.surface_field
            border.color: selected ? Theme.control_face : Theme.overlay_press
            Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.BezierSpline; easing.bezierCurve: Readouts.ease_out } }
            Behavior on border.color { ColorAnimation { duration: 150; easing.type: Easing.BezierSpline; easing.bezierCurve: Readouts.ease_out } }
            Icon {
                x: 11; y: 11; width: 18; height: 18
                name: CustomIcons.icon(cell.modelData)
                tint: cell.selected ? Theme.background : Theme.text_secondary
            }
            MouseArea {
                id: cell_area
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                acceptedButtons: Qt.AllButtons
                onReleased: mouse => { if (mouse.button === Qt.LeftButton) picker.picked(cell.modelData) }
            }
        }
    }
}
