import QtQuick
import Vantelo
import QtQuick.Window

// One embedded icon tinted with a colour: every view shows its pictures through this.
Image {
    property string name: "ring"
    property color tint: "black"
    source: "image://vicon/" + name + "/" + tint
    sourceSize: Qt.size(Math.max(1, Math.ceil(width * Screen.devicePixelRatio)),
                        Math.max(1, Math.ceil(height * Screen.devicePixelRatio)))
    fillMode: Image.PreserveAspectFit
    smooth: true
    asynchronous: false
}
