import QtQuick
import Vantelo

// Moves a Flickable by the wheel at once, to a position inside its bounds. A Flickable
// left to itself coasts after each wheel turn (and past its ends), and a press while it
// coasts only stops it: the click the user aimed at the row now under the pointer would be
// lost. With this handler the view stands still the moment the wheel does. A view that
// scrolls `sideways` takes a mouse wheel's turns too, since a mouse has no sideways wheel.
WheelHandler {
    property Flickable view
    property real step: 48  // pixels per notch of a mouse wheel
    property bool sideways: false
    acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
    onWheel: event => {
        const pixel = sideways && event.pixelDelta.x !== 0 ? event.pixelDelta.x : event.pixelDelta.y
        const angle = sideways && event.angleDelta.x !== 0 ? event.angleDelta.x : event.angleDelta.y
        const d = pixel !== 0 ? pixel : angle / 120 * step
        if (sideways)
            view.contentX = Math.max(0, Math.min(view.contentWidth - view.width, view.contentX - d))
        else
            view.contentY = Math.max(0, Math.min(view.contentHeight - view.height, view.contentY - d))
    }
}
