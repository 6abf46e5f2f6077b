import QtQuick
import QtQuick.Layouts
import Vantelo
import "chain_drag.js" as Drag

// "Stereo Spread" with its percentage and a thin slider: a press or a drag reports the
// spread under the pointer (0 to 1); the shown value follows the chain.
Column {
    id: spread_row
    property real spread: 0
    signal changed(real value)
    spacing: 4

    RowLayout {
        width: spread_row.width
        spacing: 0
        Text {
            textFormat: Text.PlainText
            text: "Stereo Spread"
            font.pixelSize: 11
            color: Theme.text_secondary
            Layout.alignment: Qt.AlignVCenter
        }
        Item { Layout.fillWidth: true }
        Text {
            objectName: "SpreadValue"
            textFormat: Text.PlainText
            text: Drag.percentText(spread_row.spread)
            font.family: "Inter Tabular"
            font.pixelSize: 11
            color: spread_row.spread > 0.001 ? Theme.text : Theme.text_muted
            Layout.alignment: Qt.AlignVCenter
        }
    }
    Item {
        width: spread_row.width
        height: 24
        Rectangle { x: 0; y: 10; width: parent.width; height: 4; radius: 2; color: Theme.overlay_track }
        Rectangle {
            x: 0; y: 10; height: 4; radius: 2
            width: parent.width * spread_row.spread
            color: Recipes.with_alpha(Theme.control_face, 0.45)
        }
        ThumbPill {
            x: parent.width * spread_row.spread - 7; y: 5
            width: 14; height: 14; radius: 7
        }
        MouseArea {
            objectName: "SpreadTouch"
            anchors.fill: parent
            preventStealing: true
            cursorShape: Qt.PointingHandCursor
            onPressed: mouse => spread_row.report(mouse.x)
            onPositionChanged: mouse => { if (pressed) spread_row.report(mouse.x) }
        }
    }

    function spread_at(x) {
        const f = x / width
        return f > 1 ? 1 : (f > 0 ? f : 0)
    }
    function report(x) { changed(spread_at(x)) }
}
