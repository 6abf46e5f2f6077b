import QtQuick
import QtQuick.Layouts
import Vantelo

// The card that follows the pointer while a chain row is dragged. A bypassed module's card
// stays solid over the rows it passes, with its content drawn as bypassed (Bypassed).
Item {
    id: ghost
    property var item: ({})
    readonly property bool bypassed: item.bypassed === true
    readonly property color tier_color: item.tier_color !== undefined ? item.tier_color : "transparent"
    height: 56
    BoxShadow { shape: card; blur: 8; offset_x: 0; offset_y: 2; color: Theme.shadow_lifted }
    Rectangle {
        id: card
        anchors.fill: parent
        radius: 10
        color: Recipes.with_alpha(Theme.surface_teal, 0.95)
        border.width: 1
        border.color: Recipes.with_alpha(ghost.tier_color, 0.5)
        RowLayout {
            anchors.fill: parent
            opacity: ghost.bypassed ? Bypassed.opacity : 1
            anchors.leftMargin: 10
            anchors.rightMargin: 10
            spacing: 0
            Item {
                Layout.preferredWidth: 24; Layout.fillHeight: true
                GripIcon { x: 4; y: 22; tint: Recipes.with_alpha(Theme.control_face, 0.9) }
            }
            Item {
                Layout.preferredWidth: 4; Layout.fillHeight: true
                Rectangle { x: 0; y: 13; width: 4; height: 30; radius: 2; color: ghost.tier_color }
            }
            Item { Layout.preferredWidth: 10 }
            Item {
                Layout.preferredWidth: 22; Layout.fillHeight: true
                Icon { x: 3; y: 20; width: 16; height: 16; name: ModuleIcons.icon(ghost.item.module_id || ""); tint: ghost.tier_color }
            }
            Item { Layout.preferredWidth: 8 }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                Layout.fillHeight: true
                text: ghost.item.name || ""
                font.pixelSize: 12
                font.weight: Font.Bold
                color: ghost.bypassed ? Bypassed.name_color : Theme.text
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
