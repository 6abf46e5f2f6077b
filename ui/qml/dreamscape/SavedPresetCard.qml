// Components in this file read its ids. "pragma ComponentBehavior: Bound" would declare
// that, but it binds every component of the file and Qt 6.4's Loader cannot create bound
// components, so each line that reads an id from inside a component, and only that line,
// is marked for qmllint.
import QtQuick
import Vantelo

// A tile of the Saved grid: icon, kind badge, name and description (or date), and a round
// delete button. A click reports the row; the controller applies the preset and marks it.
// Its face is made only while the tile is in view (as the results list makes its cards): a
// grid of ten thousand presets would otherwise build ten thousand faces before it shows.
Item {
    id: card
    objectName: "SavedPresetCard"
    // One row of `custom_presets`, handed over by the repeater.
    required property int index
    required property string name
    required property string style_id
    required property string date
    required property bool has_seed
    required property string icon
    required property string description
    required property bool has_chain
    required property int module_count
    required property bool active
    required property color seed_c1
    required property color seed_c2
    property real card_width: 150
    property real column_step: 0
    property int columns: 1
    // Set by the grid: shorter than 115 only in a grid too low for a whole card.
    property real card_height: 115
    property real row_pitch: 125
    property bool in_view: true
    signal clicked()
    signal delete_clicked()

    readonly property color accent: has_chain ? seed_c1 : StyleGradients.preset_top(style_id)
    // The face's pointer state, kept here so it reads the same with the face made or not.
    property bool pressed: false
    property bool hovered: false
    readonly property string state_name: active ? "active" : pressed ? "pressed" : hovered ? "hovered" : "idle"
    readonly property color top_color: active ? (has_chain ? seed_c1 : StyleGradients.preset_top(style_id))
                                     : state_name === "pressed" ? Theme.surface_teal_raised
                                     : state_name === "hovered" ? Readouts.brighter(Theme.card, 0.25) : Theme.card
    readonly property color bottom_color: active ? (has_chain ? seed_c2 : StyleGradients.preset_bottom(style_id)) : top_color

    // Slot 0 holds the Save Current card.
    readonly property int slot: index + 1

    x: (slot % columns) * column_step
    y: Math.floor(slot / columns) * row_pitch
    width: card_width
    height: card_height

    Loader {
        objectName: "CardFace"
        active: card.in_view
        sourceComponent: Component {
            Item {
                id: face
                width: card.width; height: card.height // qmllint disable unqualified
                // The border's two stops, each moving over 200 ms like the background.
                property color edge_top: card.active ? Qt.rgba(1, 1, 1, 0.4) : Qt.rgba(card.accent.r, card.accent.g, card.accent.b, 0.2) // qmllint disable unqualified
                property color edge_bottom: card.active ? Qt.rgba(1, 1, 1, 0.15) : Recipes.with_alpha(Theme.border, 0.1) // qmllint disable unqualified
                Behavior on edge_top { ColorAnimation { duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: Readouts.ease_out } }
                Behavior on edge_bottom { ColorAnimation { duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: Readouts.ease_out } }
                Loader {
                    active: card.active // qmllint disable unqualified
                    sourceComponent: Component {
                        BoxShadow { shape: body; corner_radius: 10; blur: 8; color: Qt.rgba(card.accent.r, card.accent.g, card.accent.b, 0.3) } // qmllint disable unqualified
                    }
                }
                Rectangle {
                    id: body
                    objectName: "CardBody"
                    width: card.width; height: card.height // qmllint disable unqualified
                    radius: 10
                    gradient: Gradient {
                        GradientStop { position: 0; color: card.top_color; Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: Readouts.ease_out } } } // qmllint disable unqualified
                        GradientStop { position: 1; color: card.bottom_color; Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: Readouts.ease_out } } } // qmllint disable unqualified
                    }
                    GradientBorder {
                        objectName: "CardBorder"
                        anchors.fill: parent; radius: 10
                        // Diagonal on the active card, top to bottom on the others.
                        brush: ({ angle: card.active ? 135 : 180, stops: [[face.edge_top, 0], [face.edge_bottom, 1]] }) // qmllint disable unqualified
                    }
                    MouseArea {
                        id: area
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: card.clicked() // qmllint disable unqualified
                    }
                    // Back to false when the face goes.
                    Binding { target: card; property: "pressed"; value: area.pressed } // qmllint disable unqualified
                    Binding { target: card; property: "hovered"; value: area.containsMouse } // qmllint disable unqualified
                    Icon {
                        objectName: "CardIcon"
                        x: 12; y: 12; width: 16; height: 16
                        name: card.has_chain && card.icon !== "" ? CustomIcons.icon(card.icon) : StyleIcons.icon(card.style_id) // qmllint disable unqualified
                        tint: card.active ? Theme.text_bright : card.has_chain ? card.seed_c1 : StyleGradients.style_icon_color(card.style_id) // qmllint disable unqualified
                    }
                    Loader {
                        x: 12 + 16 + 6; y: 12
                        active: card.has_chain && card.module_count > 0 // qmllint disable unqualified
                        sourceComponent: Component { ChainLinkBadge { module_count: card.module_count; active: card.active; accent: card.accent } } // qmllint disable unqualified
                    }
                    Loader {
                        x: 12 + 16 + 6; y: 12
                        active: card.has_seed && !card.has_chain // qmllint disable unqualified
                        sourceComponent: Component { CustomTag { active: card.active } } // qmllint disable unqualified
                    }
                    Text {
                        id: title
                        objectName: "CardTitle"
                        x: 12; y: 34; width: card.width - 24 // qmllint disable unqualified
                        text: card.name; textFormat: Text.PlainText // qmllint disable unqualified
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        font.pixelSize: 12; font.weight: 700
                        color: card.active ? Theme.text_bright : Theme.text // qmllint disable unqualified
                    }
                    Text {
                        objectName: "CardDescription"
                        x: 12; y: title.y + title.height + 6
                        width: card.width - 24; height: card.height - 12 - y // qmllint disable unqualified
                        // Only whole lines: a short card drops the lines it has no room for.
                        visible: height >= 14
                        text: card.description !== "" ? card.description : card.date; textFormat: Text.PlainText // qmllint disable unqualified
                        wrapMode: Text.WordWrap
                        elide: Text.ElideRight
                        font.pixelSize: 11; font.weight: 600
                        color: card.active ? Theme.ink_soft : Theme.text_secondary // qmllint disable unqualified
                    }
                    Item {
                        objectName: "DeleteButton"
                        x: card.width - 26; y: 6; width: 22; height: 22 // qmllint disable unqualified
                        MouseArea {
                            id: delete_area
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: card.delete_clicked() // qmllint disable unqualified
                        }
                        Icon {
                            x: 5; y: 5; width: 12; height: 12
                            name: "trash"; tint: card.active ? Theme.background : Theme.text_muted // qmllint disable unqualified
                        }
                        // Made only while hovered: a long list would otherwise carry a popup per card.
                        Loader {
                            active: delete_area.containsMouse
                            sourceComponent: HoverTip { objectName: "DeleteTip"; area: delete_area; text: "Delete preset"; y: -height - 6 } // qmllint disable unqualified
                        }
                    }
                }
            }
        }
    }
}
