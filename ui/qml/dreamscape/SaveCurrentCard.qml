import QtQuick
import QtQuick.Shapes
import Vantelo

// The first tile of the Saved grid: a dashed frame with "+ Save Current" that opens the
// save-preset dialog.
Rectangle {
    id: card
    objectName: "SaveCurrentCard"
    property real card_width: 150
    property real card_height: 115
    signal clicked()
    width: card_width; height: card_height
    radius: 10
    color: Recipes.with_alpha(Theme.card, area.containsMouse ? 0.7 : 0.5)
    Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: Readouts.ease_out } }

    // The frame is drawn for 150 x 115 and stretched to the card, dashes included.
    Shape {
        objectName: "DashedFrame"
        width: 150; height: 115
        transform: Scale { xScale: card.width / 150; yScale: card.height / 115 }
        ShapePath {
            strokeWidth: 2
            strokeColor: Recipes.with_alpha(Theme.control_face, area.containsMouse ? 0.55 : 0.35)
            fillColor: "transparent"
            strokeStyle: ShapePath.DashLine
            dashPattern: [3, 1.5]
            capStyle: ShapePath.RoundCap
            PathSvg { path: "M11 1 H139 A10 10 0 0 1 149 11 V104 A10 10 0 0 1 139 114 H11 A10 10 0 0 1 1 104 V11 A10 10 0 0 1 11 1 Z" }
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: card.clicked()
    }
    Column {
        width: card.width
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        Text {
            width: card.width
            text: "+"; textFormat: Text.PlainText
            font.pixelSize: 24; font.weight: 300; color: Theme.control_face
            horizontalAlignment: Text.AlignHCenter
        }
        Text {
            width: card.width
            text: "Save Current"; textFormat: Text.PlainText
            font.pixelSize: 12; font.weight: 700; color: Theme.text_secondary
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
