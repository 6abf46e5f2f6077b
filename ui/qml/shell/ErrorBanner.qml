import QtQuick
import QtQuick.Controls
import Vantelo

// The red banner of the left column that shows error_message while it is not empty. A
// message names a cause, often with a whole path, and the advice after it: it wraps inside
// the plate (a path with no space in it anywhere), and the plate grows to hold its lines,
// up to a bound. A longer message (a path under a very long home folder) scrolls inside the
// plate, by the wheel or by its bar, so the banner never pushes the results out of reach.
// A short message sits on one line in the middle of the plate.
Item {
    id: banner_slot
    objectName: "ErrorBanner"
    // One line of text in a 40 high plate, as the banners above the header.
    readonly property real padding: 12
    readonly property real sign_width: 12 + 6
    // The most lines shown at once: below them, an input card and a whole result card still
    // fit in the smallest window's column.
    readonly property int most_lines: 6
    implicitHeight: Math.max(40, lines.height + 2 * padding)

    Rectangle {
        objectName: "ErrorBannerCard"
        x: 16; width: banner_slot.width - 32; height: banner_slot.height
        radius: 10
        color: Theme.error_face
        border.width: 1
        border.color: Theme.error_edge

        Flickable {
            id: lines
            objectName: "ErrorBannerLines"
            readonly property real room: Math.max(0, parent.width - 2 * banner_slot.padding)
            readonly property bool overflows: message.lineCount > banner_slot.most_lines
            width: Math.min(room, banner_slot.sign_width + Math.ceil(one_line.advanceWidth))
            height: overflows ? Math.ceil(message.height / message.lineCount * banner_slot.most_lines) : message.height
            x: (parent.width - width) / 2
            y: (parent.height - height) / 2
            contentWidth: width
            contentHeight: message.height
            // As every list of the window: the wheel and the bar scroll it, a drag does not.
            interactive: false
            boundsBehavior: Flickable.StopAtBounds
            clip: overflows
            // In the plate's right margin, shown whenever more lies below.
            ScrollBar.vertical: ScrollBar {
                objectName: "ErrorBannerScrollBar"
                parent: lines.parent
                x: lines.x + lines.width + 1; y: lines.y
                width: banner_slot.padding - 2; height: lines.height
                policy: lines.overflows ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }
            WheelScroll { view: lines; enabled: lines.overflows }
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
                text: Typeset.message(MainWindow.error_message)
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                font.pixelSize: 12; color: Theme.text
            }
        }
    }
}
