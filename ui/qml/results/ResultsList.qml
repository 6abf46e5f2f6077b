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
            // Room below the cards for a list held in place over a newer card (below).
            contentHeight: Math.max(cards.height, height + held)
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            WheelScroll { view: scroller }

            // A card that arrives above the pointer (a finished generation comes in at the
            // top) must not push a control away from under a resting pointer: while one of
            // the cards' controls lies there, the view scrolls by the new card's height in the
            // same layout pass, so what the pointer rests on stays put and the new card lies
            // above. The hold ends as the pointer leaves, moves off the cards' controls, or
            // at the hold's limit; the view then goes back by that much and shows the newcomer.
            // Anywhere else (the empty space below the cards) the cards move down at once.
            // Any other scroll (the wheel, a drag) makes the position the user's own.
            property real held: 0
            property real pending: 0
            property bool shifting: false
            function hold_by(dy) {
                shifting = true
                held = Math.max(0, held + dy)
                contentY = Math.max(0, contentY + dy)
                shifting = false
            }
            onContentYChanged: if (!shifting) {
                held = 0
                pointer_hold.end()
            }
            HoverHandler { id: list_hover }
            PointerHold {
                id: pointer_hold
                objectName: "ResultsHold"
                moving: cards
                pointer_inside: list_hover.hovered
                pointer: list_hover.point.scenePosition
                // The hold's end takes back all it held, also a newcomer's shift still waiting
                // for the layout pass: applied after the end, nothing would ever undo it.
                onReleased: {
                    scroller.pending = 0
                    if (scroller.held > 0)
                        scroller.hold_by(-scroller.held)
                }
            }
            // The same when something above the list in its column (an error banner, the
            // input card taking the loading card's place) pushes the whole list down, or
            // lets it up again by what is held.
            readonly property real column_y: list.parent ? list.parent.y : 0
            property real seen_column_y: 0
            Component.onCompleted: seen_column_y = column_y
            onColumn_yChanged: {
                const dy = column_y - seen_column_y
                seen_column_y = column_y
                // The list has moved already: what lay under the pointer is dy lower now.
                if (dy > 0 ? !pointer_hold.begin(null, dy) : !pointer_hold.holding)
                    return
                const shift = dy > 0 ? dy : -Math.min(held, -dy)
                if (shift !== 0)
                    hold_by(shift)
            }
            function card_added(index, card) {
                const next = cards_repeater.itemAt(index + 1)
                if (next === null || !list_hover.hovered)
                    return
                const at = list_hover.point.scenePosition
                if (next.y <= cards.mapFromItem(null, at.x, at.y).y && pointer_hold.begin(card, 0))
                    pending += card.height + cards.spacing
            }

            Column {
                id: cards
                objectName: "ResultsCards"
                width: scroller.width
                spacing: 12
                // Positioned and measured in one pass: the held shift lands before the frame.
                onHeightChanged: if (scroller.pending !== 0) {
                    const dy = scroller.pending
                    scroller.pending = 0
                    scroller.hold_by(dy)
                }
                Repeater {
                    id: cards_repeater
                    model: MainWindow.results
                    onItemAdded: (index, card) => scroller.card_added(index, card)
                    delegate: ResultRow {
                        width: cards.width
                        in_view: y + height > scroller.contentY && y < scroller.contentY + scroller.height
                    }
                }
            }
        }
    }
}
