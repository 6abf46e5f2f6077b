import QtQuick
import Vantelo
import QtQuick.Window

// One embedded icon tinted with a colour: every view shows its pictures through this.
Image {
    property string name: "ring"
    property color tint: "black"
    // The colour is spelled out from its channels: turning the colour value itself into
    // text calls its toString through a value-type wrapper, which can crash the compiled
    // binding while the tint is being written.
    source: "image://vicon/" + name + "/" + colourKey(tint.a, tint.r, tint.g, tint.b)

    function colourKey(a, r, g, b) {
        const hex = v => ("0" + Math.round(v * 255).toString(16)).slice(-2)
        return "#" + hex(a) + hex(r) + hex(g) + hex(b)
    }
    // Its size is always its user's (a width and height, anchors or a layout's), never its
    // picture's: an image left to its own size takes the pixels it loaded, which at a scale
    // above 1 outnumber its points, asks for that many more, and grows until a layout sizes it.
    width: 0
    height: 0
    sourceSize: Qt.size(Math.max(1, Math.ceil(width * Screen.devicePixelRatio)),
                        Math.max(1, Math.ceil(height * Screen.devicePixelRatio)))
    fillMode: Image.PreserveAspectFit
    smooth: true
    asynchronous: false
}
