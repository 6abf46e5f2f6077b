import QtQuick
import Vantelo

// One module of the save dialog's chain summary: its icon in its colour and its name.
Item {
    id: pill
    required property string module_id
    required property string name
    required property color color
    width: Math.ceil(label.implicitWidth) + 30
    height: 22
    Rectangle { anchors.fill: parent; radius: 11; color: Theme.overlay_hover }
    Icon {
        x: 8; y: 6; width: 10; height: 10
        name: ModuleIcons.icon(pill.module_id); tint: pill.color
    }
    Text {
        id: label
        x: 22; height: 22
        text: pill.name; textFormat: Text.PlainText
        maximumLineCount: 1
        font.pixelSize: 11; color: Theme.text_secondary
        verticalAlignment: Text.AlignVCenter
    }
}
