import QtQuick
import Vantelo

// The outlined "Custom" tag of a saved preset that carries a seed but no chain.
Rectangle {
    objectName: "CustomTag"
    property bool active: false
    width: 48; height: 16; radius: 8
    color: "transparent"
    border.width: 1
    border.color: active ? Theme.lip_light : Recipes.with_alpha(Theme.text_muted, 0.4)
    Text {
        anchors.fill: parent
        text: "Custom"; textFormat: Text.PlainText
        font.pixelSize: 10; font.weight: 800
        color: parent.active ? Theme.ink_soft : Theme.text_secondary
        horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
    }
}
