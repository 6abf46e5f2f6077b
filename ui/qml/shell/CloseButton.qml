import QtQuick
import Vantelo

// A round button with the close cross; a faint disc shows while hovered.
Rectangle {
    id: button
    property real size: 28
    property color tint: Theme.text_muted
    signal clicked()
    width: size; height: size
    radius: size / 2
    color: area.containsMouse ? Recipes.with_alpha(Theme.text_muted, 0.15) : "transparent"
    Behavior on color { ColorAnimation { duration: 120 } }
    Icon { anchors.centerIn: parent; width: 10; height: 10; name: "close"; tint: button.tint }
    MouseArea { id: area; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: button.clicked() }
}
