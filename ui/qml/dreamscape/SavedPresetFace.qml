import QtQuick
import Vantelo

// The face of a Saved grid tile, made by the tile only while it is in view: the gradient,
// border, icon, badge, name, description and delete button, all drawn from `tile`, to which
// it reports its pointer state.
Item {
    id: face
    objectName: "SavedPresetFace"
    required property SavedPresetTile tile
    readonly property color glow: Recipes.with_alpha(tile.accent, 0.3)

    width: tile.width; height: tile.height
    // The border's two stops, each moving over 200 ms like the background.
    property color edge_top: tile.active ? Theme.edge_selected_top : Recipes.with_alpha(tile.accent, 0.2)
    property color edge_bottom: tile.active ? Theme.edge_active_bottom : Recipes.with_alpha(Theme.border, 0.1)
    Behavior on edge_top { ColorAnimation { duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: Readouts.ease_out } }
    Behavior on edge_bottom { ColorAnimation { duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: Readouts.ease_out } }
    readonly property Item card_body: body
    readonly property MouseArea card_area: area
    HostLoader {
        active: face.tile.active
        host: face
        sourceComponent: BoxShadow {
            readonly property SavedPresetFace host: (parent as HostLoader).host as SavedPresetFace
            shape: host.card_body; corner_radius: 10; blur: 8; color: host.glow
        }
    }
    Rectangle {
        id: body
        objectName: "CardBody"
        width: face.tile.width; height: face.tile.height
        radius: 10
        gradient: Gradient {
            GradientStop { position: 0; color: face.tile.top_color; Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: Readouts.ease_out } } }
            GradientStop { position: 1; color: face.tile.bottom_color; Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: Readouts.ease_out } } }
        }
        GradientBorder {
            objectName: "CardBorder"
            anchors.fill: parent; radius: 10
            // Diagonal on the active card, top to bottom on the others.
            brush: ({ angle: face.tile.active ? 135 : 180, stops: [[face.edge_top, 0], [face.edge_bottom, 1]] })
        }
        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: face.tile.clicked()
        }
        // Back to false when the face goes.
        Binding { target: face.tile; property: "pressed"; value: area.pressed }
        Binding { target: face.tile; property: "hovered"; value: area.containsMouse }
        Icon {
            objectName: "CardIcon"
            x: 12; y: 12; width: 16; height: 16
            name: face.tile.has_chain && face.tile.icon !== "" ? CustomIcons.icon(face.tile.icon) : StyleIcons.icon(face.tile.style_id)
            tint: face.tile.active ? Theme.text_bright : face.tile.has_chain ? face.tile.seed_c1 : StyleGradients.style_icon_color(face.tile.style_id)
        }
        HostLoader {
            x: 12 + 16 + 6; y: 12
            active: face.tile.has_chain && face.tile.module_count > 0
            host: face
            sourceComponent: ChainLinkBadge {
                readonly property SavedPresetTile tile: ((parent as HostLoader).host as SavedPresetFace).tile
                module_count: tile.module_count; active: tile.active; accent: tile.accent
            }
        }
        HostLoader {
            x: 12 + 16 + 6; y: 12
            active: face.tile.has_seed && !face.tile.has_chain
            host: face
            sourceComponent: CustomTag { active: ((parent as HostLoader).host as SavedPresetFace).tile.active }
        }
        ShownName {
            id: title
            objectName: "CardTitle"
            x: 12; y: 34; width: face.tile.width - 24
            name: face.tile.name
            font.pixelSize: 12; font.weight: 700
            color: face.tile.active ? Theme.text_bright : Theme.text
        }
        UserText {
            objectName: "CardDescription"
            x: 12; y: title.y + title.height + 6
            width: face.tile.width - 24; height: face.tile.height - 12 - y
            // Only whole lines: a short card drops the lines it has no room for.
            visible: height >= 14
            text: Typeset.shown(face.tile.description !== "" ? face.tile.description : face.tile.date)
            wrapMode: Text.WordWrap
            elide: Text.ElideRight
            font.pixelSize: 11; font.weight: 600
            color: face.tile.active ? Theme.ink_soft : Theme.text_secondary
        }
        // The whole name while the pointer rests on the card, below the card: a tip over it
        // would take the click meant for the card. Made only while wanted.
        HostLoader {
            anchors.fill: parent
            active: title.truncated && (area.containsMouse || face.tile.activeFocus)
            host: face
            sourceComponent: NameTip {
                readonly property SavedPresetFace face: (parent as HostLoader).host as SavedPresetFace
                area: face.card_area
                focus_item: face.tile
                name: face.tile.name
                elided: true
            }
        }
        Item {
            objectName: "DeleteButton"
            x: face.tile.width - 26; y: 6; width: 22; height: 22
            MouseArea {
                id: delete_area
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: face.tile.delete_clicked()
            }
            Icon {
                x: 5; y: 5; width: 12; height: 12
                name: "trash"; tint: face.tile.active ? Theme.background : Theme.text_muted
            }
            // Made only while hovered: a long list would otherwise carry a popup per card.
            HostLoader {
                active: delete_area.containsMouse
                host: delete_area
                sourceComponent: HoverTip {
                    objectName: "DeleteTip"; text: "Delete preset"; y: -height - 6
                    area: (parent as HostLoader).host as MouseArea
                }
            }
        }
    }
}
