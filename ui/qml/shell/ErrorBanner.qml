import QtQuick
import Vantelo

// The red banner of the left column that shows error_message while it is not empty. A
// message names a cause, often with a whole path, and the advice after it: it wraps inside
// the plate (a path with no space in it anywhere), and the plate grows to hold every line.
// A short message sits on one line in the middle of the plate.
Item {
    id: banner_slot
    objectName: "ErrorBanner"
    // One line of text in a 40 high plate, as the banners above the header.
    readonly property real padding: 12
    readonly property real sign_width: 12 + 6
    implicitHeight: Math.max(40, message.height + 2 * padding)

    Rectangle {
        objectName: "ErrorBannerCard"
        x: 16; width: banner_slot.width - 32; height: banner_slot.height
        radius: 10
        color: Theme.error_face
        border.width: 1
        border.color: Theme.error_edge

        Item {
            id: lines
            readonly property real room: Math.max(0, parent.width - 2 * banner_slot.padding)
            width: Math.min(room, banner_slot.sign_width + Math.ceil(one_line.advanceWidth))
            height: message.height
            x: (parent.width - width) / 2
            y: (parent.height - height) / 2
            Text {
                width: 12
                height: message.lineCount > 1 ? 15 : message.height
                text: "⚠"; textFormat: Text.PlainText
                font.pixelSize: 12; color: "#FFD60A"  // the warning sign's own yellow: a one-off
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            // The message's width on one line, read apart from the wrapped text, whose own
            // width follows the width it is given.
            TextMetrics { id: one_line; text: message.text; font: message.font }
            UserText {
                id: message
                objectName: "ErrorBannerText"
                x: banner_slot.sign_width
                width: lines.width - x
                text: Typeset.shown(MainWindow.error_message)
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                font.pixelSize: 12; color: Theme.text
            }
        }
    }
}
