import QtQuick
import Vantelo

// The whole of a name from outside (a file's, a preset's) where it shows elided: in the face
// that draws it as typed, and only while it does not fit.
HoverTip {
    objectName: "NameTip"
    property string name: ""
    property bool elided: false
    text: elided ? Typeset.shown(name) : ""
    font.family: "Inter Plain"
}
