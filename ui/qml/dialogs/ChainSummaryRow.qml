import QtQuick
import Vantelo

// One module of the save dialog's chain summary: its icon in its colour and its name. A
// bypassed module is drawn as everywhere else a chain shows (Bypassed).
Item {
    id: pill
    required property string module_id
    required property string name
    required property color color
    required property bool bypassed
    width: Math.ceil(label.implicitWidth) + 30 + (bypassed ? 14 : 0)
    height: 22
    opacity: bypassed ? Bypassed.opacity : 1
    Rectangle {
        anchors.fill: parent; radius: 11
        color: pill.bypassed ? Bypassed.plate : Theme.overlay_hover
        border.width: pill.bypassed ? 1 : 0
        border.color: Bypassed.plate_edge
    }
    Icon {
        x: 8; y: 6; width: 10; height: 10
        name: ModuleIcons.icon(pill.module_id); tint: pill.color
    }
    Text {
        id: label
        x: 22; height: 22
        text: pill.name; textFormat: Text.PlainText
        maximumLineCount: 1
        font.pixelSize: 11; color: pill.bypassed ? Bypassed.name_color : Theme.text_secondary
        verticalAlignment: Text.AlignVCenter
    }
    Icon {
        objectName: "BypassedGlyph"
        visible: pill.bypassed
        x: label.x + Math.ceil(label.implicitWidth) + 4; y: 6; width: 10; height: 10
        name: Bypassed.glyph; tint: Bypassed.glyph_tint
    }
}
