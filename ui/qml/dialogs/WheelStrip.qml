import QtQuick
import Vantelo

// A sideways strip whose content a wheel, vertical or horizontal, moves within its ends
// (the dialog's strips would otherwise take no wheel at all).
Flickable {
    id: strip
    readonly property real max_x: Math.max(0, contentWidth - width)
    contentHeight: height
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    function wheel(dx, dy) {
        const d = dx !== 0 ? dx : dy
        contentX = Math.min(Math.max(contentX - d / 120 * 46, 0), max_x)
    }
    MouseArea {
        parent: strip
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        onWheel: wheel => strip.wheel(wheel.angleDelta.x, wheel.angleDelta.y)
    }
}
