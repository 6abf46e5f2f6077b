import QtQuick
import Vantelo

// A saved chain preset's badge: the link glyph and the number of modules.
Rectangle {
    id: badge
    objectName: "ChainLinkBadge"
    property int module_count: 0
    property bool active: false
    property color accent: Theme.accent
    readonly property color ink: active ? Theme.ink_soft : accent

    width: 34; height: 16; radius: 8
    color: active ? Theme.wash_selected : Recipes.with_alpha(accent, 0.15)
    Row {
        anchors.centerIn: parent
        spacing: 3
        Icon { y: 3.5; width: 9; height: 9; name: "link"; tint: badge.ink }
        Text {
            objectName: "BadgeCount"
            height: 16
            text: String(badge.module_count); textFormat: Text.PlainText
            maximumLineCount: 1
            font.pixelSize: 10; font.weight: 800; color: badge.ink
            horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
        }
    }
}
