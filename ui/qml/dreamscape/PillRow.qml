import QtQuick
import Vantelo

// The module pills of a chain preview, in one row that scrolls sideways when it is wider
// than the bar: every name is shown whole, however narrow the window, and the row is
// dragged, flicked or turned with the wheel to reach the rest.
Flickable {
    id: pill_row
    objectName: "PillRow"
    property var chain: null
    height: 24
    contentWidth: pills.width + 8
    contentHeight: 24
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds
    readonly property bool overflows: contentWidth > width

    Row {
        id: pills
        x: 4; y: 2
        spacing: 4
        Repeater {
            model: pill_row.chain
            ModulePill {}
        }
    }
    // A row that fits leaves the wheel to whatever lies behind it.
    WheelScroll { view: pill_row; sideways: true; enabled: pill_row.overflows }
}
