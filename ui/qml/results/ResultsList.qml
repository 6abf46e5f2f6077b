pragma ComponentBehavior: Bound
import QtQuick
import Vantelo

// The "GENERATIONS" list: a header with the number of results over a vertically scrolling
// column of result cards, newest first. Cards keep their identity while rows are inserted
// or removed around them, and nothing moves the scroll position by itself.
Item {
    id: list
    objectName: "ResultsList"
    implicitHeight: 0

    Item {
        id: box
        x: 16
        width: list.width - 32
        height: list.height

        Row {
            id: header
            objectName: "ResultsHeader"
            x: 4
            spacing: 4
            Text {
                objectName: "ResultsTitle"
                text: "GENERATIONS"
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: 600
                font.letterSpacing: 1.2
                color: Theme.text_subtle
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                objectName: "ResultsCount"
                text: "(" + MainWindow.result_count + ")"
                textFormat: Text.PlainText
                font.family: "Inter Tabular"
                font.pixelSize: 11
                color: Theme.text_muted
                anchors.verticalCenter: parent.verticalCenter
            }
        }

        Flickable {
            id: scroller
            objectName: "ResultsScroller"
            y: header.height + 12
            width: box.width
            height: Math.max(0, box.height - y)
            contentWidth: width
            contentHeight: Math.max(cards.height, height)
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            WheelScroll { view: scroller }

            Column {
                id: cards
                objectName: "ResultsCards"
                width: scroller.width
                spacing: 12
                Repeater {
                    model: MainWindow.results
                    delegate: ResultRow {
                        width: cards.width
                        in_view: y + height > scroller.contentY && y < scroller.contentY + scroller.height
                    }
                }
            }
        }
    }
}
