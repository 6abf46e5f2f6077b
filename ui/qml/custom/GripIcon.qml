pragma ComponentBehavior: Bound
import QtQuick

// Three short horizontal bars (16 x 12): the handle by which a chain row is dragged.
Item {
    id: grip
    property color tint: Theme.text_muted
    width: 16; height: 12
    Repeater {
        model: [1, 5.25, 9.5]
        Rectangle {
            required property real modelData
            x: 2; y: modelData
            width: 12; height: 1.5
            radius: 0.75
            color: grip.tint
        }
    }
}
