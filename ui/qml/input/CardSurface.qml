import QtQuick
import Vantelo

// The look the input column's cards share: a translucent dark rounded card with a soft
// shadow and a faint sheen across its top. Place it at the card's size; content goes on top.
Item {
    id: surface
    property real sheen_alpha: 0.07
    property real border_width: 0
    property color border_color: "transparent"
    readonly property Item card_item: card

    BoxShadow {
        shape: card
        corner_radius: 16
        blur: 14
        offset_y: 6
        color: Theme.shadow_card
    }
    Rectangle {
        id: card
        anchors.fill: parent
        radius: 16
        color: Recipes.with_alpha(Theme.card, 0.55)
        border.width: surface.border_width
        border.color: surface.border_color
    }
    // Rounded only at the top: a taller rounded rectangle whose lower half is clipped away.
    Item {
        width: parent.width; height: 24
        clip: true
        Rectangle {
            width: parent.width; height: 48
            radius: 16
            gradient: Gradient {
                GradientStop { position: 0; color: Recipes.with_alpha(Theme.wash, surface.sheen_alpha) }
                GradientStop { position: 0.5; color: Theme.sheen_end }
            }
        }
    }
}
