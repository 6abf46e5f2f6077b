import QtQuick
import Vantelo

// A tile of the Presets and Styles grids: style icon, name and description. The selected
// card takes its style's gradient, a light border and a violet glow; the others are dark
// and answer hover and press. A click only reports the row: the controller marks it.
Item {
    id: card
    property string name: ""
    property string description: ""
    property bool selected: false
    property string style_id: ""
    property int index: 0
    property real card_width: 150
    property real column_step: 0
    property int columns: 1
    // Set by the grid: shorter than 115 only in a grid too low for a whole card.
    property real card_height: 115
    property real row_pitch: 125
    signal clicked()

    readonly property string state_name: selected ? "selected" : area.pressed ? "pressed" : area.containsMouse ? "hovered" : "idle"
    readonly property color top_color: selected ? StyleGradients.preset_top(style_id)
                                     : state_name === "pressed" ? Theme.surface_teal_raised
                                     : state_name === "hovered" ? Readouts.brighter(Theme.card, 0.25) : Theme.card
    readonly property color bottom_color: selected ? StyleGradients.preset_bottom(style_id) : top_color

    // The border's two stops, each moving over 200 ms like the background.
    property color edge_top: card.selected ? Theme.edge_selected_top : Recipes.with_alpha(Theme.glow_violet, 0.15)
    property color edge_bottom: card.selected ? Theme.wash_selected : Recipes.with_alpha(Theme.border, 0.1)
    Behavior on edge_top { ColorAnimation { duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: Readouts.ease_out } }
    Behavior on edge_bottom { ColorAnimation { duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: Readouts.ease_out } }

    x: (index % columns) * column_step
    y: Math.floor(index / columns) * row_pitch
    width: card_width
    height: card_height
    opacity: state_name === "pressed" ? 0.9 : 1.0
    Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.BezierSpline; easing.bezierCurve: Readouts.ease_out } }
    layer.enabled: opacity < 1

    HostLoader {
        active: card.selected
        host: body
        sourceComponent: Component {
            BoxShadow { shape: (parent as HostLoader).host; corner_radius: 10; blur: 8; color: Recipes.with_alpha(Theme.glow_violet, 0.3) }
        }
    }
    Rectangle {
        id: body
        objectName: "CardBody"
        width: card.width; height: card.height
        radius: 10
        gradient: Gradient {
            GradientStop { position: 0; color: card.top_color; Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: Readouts.ease_out } } }
            GradientStop { position: 1; color: card.bottom_color; Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: Readouts.ease_out } } }
        }
        GradientBorder {
            objectName: "CardBorder"
            anchors.fill: parent; radius: 10
            // Diagonal on the selected card, top to bottom on the others.
            brush: ({ angle: card.selected ? 135 : 180, stops: [[card.edge_top, 0], [card.edge_bottom, 1]] })
        }
        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: card.clicked()
        }
        Loader {
            active: card.selected
            anchors.fill: parent
            sourceComponent: Component { Rectangle { objectName: "CardShade"; radius: 10; color: Theme.shade_selected } }
        }
        Icon {
            objectName: "CardIcon"
            x: 12; y: 12; width: 16; height: 16
            name: StyleIcons.icon(card.style_id)
            tint: card.selected ? Theme.text_bright : StyleGradients.style_icon_color(card.style_id)
        }
        Text {
            id: title
            objectName: "CardTitle"
            x: 12; y: 34; width: card.width - 24
            text: card.name; textFormat: Text.PlainText
            maximumLineCount: 1
            elide: Text.ElideRight
            font.pixelSize: 12; font.weight: 700
            color: card.selected ? Theme.text_bright : Theme.text
        }
        Text {
            objectName: "CardDescription"
            x: 12; y: title.y + title.height + 6
            width: card.width - 24; height: card.height - 12 - y
            // Only whole lines: a short card drops the lines it has no room for.
            visible: height >= 14
            text: card.description; textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            elide: Text.ElideRight
            font.pixelSize: 11; font.weight: 600
            color: card.selected ? Theme.ink_soft : Recipes.with_alpha(Theme.text_muted, 0.65)
        }
    }
}
