import QtQuick
import Vantelo

// Moves a Flickable by the wheel at once, to a position inside its bounds. A Flickable
// left to itself coasts after each wheel turn (and past its ends), and a press while it
// coasts only stops it: the click the user aimed at the row now under the pointer would be
// lost. With this handler the view stands still the moment the wheel does.
WheelHandler {
    property Flickable view
    property real step: 48  // pixels per notch of a mouse wheel
    acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
    onWheel: event => {
        const dy = event.pixelDelta.y !== 0 ? event.pixelDelta.y : event.angleDelta.y / 120 * step
        view.contentY = Math.max(0, Math.min(view.contentHeight - view.height, view.contentY - dy))
    }
}
