import QtQuick
import Vantelo

// The results column while there is no result: a heading and a two-line hint, centred as
// one block in the column.
Item {
    objectName: "EmptyResults"
    implicitHeight: 0

    Column {
        x: 16
        width: parent.width - 32
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12
        Text {
            objectName: "EmptyResultsHeading"
            width: parent.width
            text: "No Results Yet"
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 15
            font.weight: 700
            color: Theme.text_secondary
        }
        Text {
            objectName: "EmptyResultsHint"
            width: parent.width
            text: "Generate your first ambient soundscape\nand it will appear here"
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 11
            color: Theme.text_muted
        }
    }
}
