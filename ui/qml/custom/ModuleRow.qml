import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantelo
import "chain_drag.js" as Drag

// One module of the chain list: a tier header where a run of one tier starts, the card
// with grip, stripe, icon, name, expand pill, bypass and remove, and the parameter panel
// while the module is open. Every action goes up with the row's chain position.
ChainRow {
    id: row
    readonly property int param_count: model.param_count
    readonly property bool can_reorder: model.tier_count > 1
    readonly property bool is_dragged: builder !== null && builder.drag_index === index
    // A header opens every run of one tier: the controller numbers each run from 0.
    readonly property bool opens_tier: index === 0 || model.tier_index === 0
    readonly property real card_height: Math.max(0, card_column.implicitHeight)
    readonly property real shift_y: builder ? builder.shift_of(index, model.tier) : 0
    readonly property color tier_color: model.tier_color

    width: list_width
    spacing: 8

    // Settling after a drop: the card starts where it was drawn when the button went up
    // (its make-room shift, or the ghost for the dragged row) and glides to its new place.
    // The offset is kept through the relayout that the move brings, so nothing jumps.
    readonly property real laid_y: y + body.y
    property real last_laid_y: 0
    property real settle_from: 0
    property real settle_t: 0
    onLaid_yChanged: {
        if (settle.running && Math.abs(settle_t) > 0.05)
            settle_from += (last_laid_y - laid_y) / settle_t
        last_laid_y = laid_y
    }
    // Where the card is drawn now, in the list's coordinates.
    function drawn_y() { return laid_y + shift_layer.y + settle_from * settle_t }
    function hold_place(drawn_y) {
        settle_from = drawn_y - laid_y
        last_laid_y = laid_y
        settle_t = 1
        settle.restart()
    }
    NumberAnimation {
        id: settle
        target: row; property: "settle_t"
        from: 1; to: 0
        duration: 150; easing.type: Easing.Bezier; easing.bezierCurve: [0.34, 1.56, 0.64, 1, 1, 1]
    }

    HostLoader {
        active: row.opens_tier
        visible: active
        host: row
        width: row.list_width
        height: active ? 28 : 0
        sourceComponent: TierHeader {
            readonly property ModuleRow host: (parent as HostLoader).host as ModuleRow
            width: host.list_width
            title: ModuleIcons.tier_label(host.model.tier)
            tier_color: host.tier_color
        }
    }

    Item {
        id: body
        width: row.list_width
        height: row.card_height

        Item {
            id: shift_layer
            objectName: "ShiftLayer"
            x: 0
            y: row.shift_y
            transform: Translate { y: row.settle_from * row.settle_t }
            width: row.list_width
            height: row.card_height
            opacity: row.is_dragged ? 0 : row.model.bypassed ? Bypassed.opacity : 1
            // Cards far outside the scroll view are not drawn (they keep their size).
            visible: row.builder === null
                     || (row.y + body.y + row.card_height + 100 >= row.builder.visible_top
                         && row.y + body.y - 100 <= row.builder.visible_bottom)
            Behavior on y {
                enabled: row.builder !== null && row.builder.animate_shifts
                NumberAnimation { duration: 150; easing.type: Easing.Bezier; easing.bezierCurve: [0.34, 1.56, 0.64, 1, 1, 1] }
            }

            Rectangle {
                anchors.fill: parent
                visible: row.model.bypassed
                radius: 10
                color: Bypassed.plate
                border.width: 1
                border.color: Bypassed.plate_edge
            }
            ChainCardFill {
                anchors.fill: parent
                visible: !row.model.bypassed
                radius: 10
                fill_stops: [[Recipes.with_alpha(row.tier_color, 0.12), 0], [Recipes.with_alpha(Theme.surface_teal, 0.85), 0.5],
                             [Recipes.with_alpha(Theme.background, 0.6), 1]]
                border_stops: [[Recipes.with_alpha(row.tier_color, 0.5), 0], [Recipes.with_alpha(row.tier_color, 0.1), 1]]
            }

            Column {
                id: card_column
                x: 10
                width: row.list_width - 16
                topPadding: 10
                bottomPadding: 10
                spacing: 8

                RowLayout {
                    width: parent.width
                    height: 36
                    spacing: 10
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.preferredHeight: 36
                        spacing: 0
                        HostLoader {
                            active: row.can_reorder || row.is_dragged
                            visible: active
                            host: row
                            Layout.preferredWidth: 24
                            Layout.preferredHeight: 36
                            sourceComponent: DragGrip {
                                readonly property ModuleRow host: (parent as HostLoader).host as ModuleRow
                                tier_count: host.model.tier_count || 0
                                is_dragged: host.is_dragged
                                onDrag_started: pointer_y => host.builder && host.builder.begin_drag(host.index, pointer_y)
                                onDrag_moved: (offset_y, pointer_y) => host.builder && host.builder.move_drag(offset_y, pointer_y)
                                onDrag_ended: host.builder && host.builder.end_drag()
                            }
                        }
                        Item {
                            Layout.preferredWidth: 4; Layout.preferredHeight: 36
                            Rectangle { x: 0; y: 3; width: 4; height: 30; radius: 2; color: row.tier_color }
                        }
                        Item { Layout.preferredWidth: 10 }
                        Item {
                            Layout.preferredWidth: 22; Layout.preferredHeight: 36
                            Icon { x: 3; y: 10; width: 16; height: 16; name: ModuleIcons.icon(row.model.module_id); tint: row.tier_color }
                        }
                        Item { Layout.preferredWidth: 8 }
                        Item {
                            Layout.fillWidth: true
                            Layout.preferredHeight: 36
                            Column {
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width
                                spacing: 2
                                Text {
                                    textFormat: Text.PlainText
                                    width: parent.width
                                    text: row.model.name
                                    font.pixelSize: 12
                                    font.weight: Font.Bold
                                    color: row.model.bypassed ? Bypassed.name_color : Theme.text
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    visible: !row.model.expanded
                                    width: parent.width
                                    text: row.model.description
                                    font.pixelSize: 11
                                    color: Theme.text_secondary
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                }
                            }
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: false
                        Layout.minimumWidth: 120
                        Layout.preferredWidth: 120
                        Layout.maximumWidth: 120
                        Layout.preferredHeight: 36
                        spacing: 2
                        Item { Layout.fillWidth: true }
                        HostLoader {
                            active: row.param_count > 0
                            visible: active
                            host: row
                            Layout.preferredWidth: 46; Layout.preferredHeight: 36
                            sourceComponent: ExpandPill {
                                readonly property ModuleRow host: (parent as HostLoader).host as ModuleRow
                                param_count: host.param_count
                                tier_color: host.tier_color
                                expanded: host.model.expanded
                                onClicked: host.builder && host.builder.toggle_expand(host.index)
                            }
                        }
                        ModuleRowButton {
                            objectName: "BypassButton"
                            Layout.preferredWidth: 32; Layout.preferredHeight: 36
                            plate_x: 2; plate_y: 4; plate_size: 28
                            icon_name: Bypassed.glyph; icon_x: 9; icon_y: 11; icon_size: 14
                            tint: !row.model.bypassed ? Theme.control_face : hovered ? Theme.text_secondary : Bypassed.glyph_tint
                            plate_color: pressed ? Theme.overlay_press : hovered ? Theme.overlay_hover : "transparent"
                            tooltip: row.model.bypassed ? "Enable module" : "Bypass module"
                            onClicked: row.builder && row.builder.toggle_bypass(row.index)
                        }
                        ModuleRowButton {
                            objectName: "RemoveButton"
                            Layout.preferredWidth: 28; Layout.preferredHeight: 36
                            plate_x: 2; plate_y: 6; plate_size: 24
                            icon_name: "close"; icon_x: 9; icon_y: 13; icon_size: 10
                            tint: hovered ? Theme.danger : Theme.text_muted
                            plate_color: pressed ? Recipes.with_alpha(Theme.danger, 0.15)
                                       : hovered ? Recipes.with_alpha(Theme.danger, 0.08) : "transparent"
                            tooltip: "Remove module"
                            onClicked: row.builder && row.builder.remove_item(row.index)
                        }
                    }
                }

                Rectangle {
                    visible: row.model.expanded && row.param_count > 0
                    width: parent.width
                    height: 1
                    color: Recipes.with_alpha(Theme.border, 0.3)
                }

                HostLoader {
                    id: panel
                    active: row.model.expanded && row.param_count > 0
                    visible: active
                    host: row
                    width: parent.width
                    sourceComponent: ParamPanel {
                        readonly property ModuleRow host: (parent as HostLoader).host as ModuleRow
                        width: host.list_width - 16
                        row_item: host
                    }
                }
            }
        }
    }
}
