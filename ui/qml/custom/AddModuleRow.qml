import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import Vantelo

// The dashed "+ Add Module" row under the chain: a click opens (or closes) the catalog.
Rectangle {
    id: add_row
    signal toggled()
    implicitHeight: 44
    radius: 10
    color: touch.pressed ? Recipes.with_alpha(Theme.control_face, 0.12) : touch.containsMouse ? Recipes.with_alpha(Theme.control_face, 0.06) : "transparent"
    // The frame is drawn for 700 x 44 and stretched with the row, dashes and corners alike.
    Shape {
        width: 700; height: 44
        transform: Scale { xScale: add_row.width / 700 }
        ShapePath {
            strokeWidth: 1.5
            strokeColor: Recipes.with_alpha(Theme.control_face, touch.containsMouse ? 0.55 : 0.35)
            fillColor: "transparent"
            strokeStyle: ShapePath.DashLine
            dashPattern: [4, 2.6667]
            capStyle: ShapePath.RoundCap
            PathSvg { path: "M10.75 0.75 H689.25 A10 10 0 0 1 699.25 10.75 V33.25 A10 10 0 0 1 689.25 43.25 H10.75 A10 10 0 0 1 0.75 33.25 V10.75 A10 10 0 0 1 10.75 0.75 Z" }
        }
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: add_row.toggled()
    }
    RowLayout {
        anchors.centerIn: parent
        spacing: 8
        Text { textFormat: Text.PlainText; text: "+"; font.pixelSize: 18; font.weight: Font.Bold; color: Theme.control_face; Layout.preferredHeight: 44; verticalAlignment: Text.AlignVCenter }
        Text { textFormat: Text.PlainText; text: "Add Module"; font.pixelSize: 12; font.weight: Font.DemiBold; color: Theme.control_face; Layout.preferredHeight: 44; verticalAlignment: Text.AlignVCenter }
    }
}
