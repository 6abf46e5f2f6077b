import QtQuick
import Vantelo

// One module of the catalog overlay: icon, name and description with a "+" while it can be
// added; dimmed, with a cross and the reason, while it cannot. A click on an available card
// asks the controller to add the module; the overlay stays open.
Item {
    id: card
    objectName: "ModuleCard"
    property string module_id
    property string module_name
    property string description
    property bool available: false
    property string reason
    property color accent: "transparent"

    readonly property bool hovered: area.containsMouse
    readonly property bool pressed: (area.pressedButtons & Qt.LeftButton) !== 0
    readonly property real content_width: width - 24

    height: 110
    // Half opacity over the whole card at once, not per element.
    opacity: available ? 1.0 : 0.5
    layer.enabled: !available

    Rectangle {
        id: body
        anchors.fill: parent
        radius: 10
        border.width: 1
        clip: true
        color: !card.available ? Recipes.with_alpha(Theme.background, 0.5)
             : card.pressed ? Theme.surface_teal_raised
             : card.hovered ? Recipes.brighter(Theme.card, 0.25)
             : Theme.well
        border.color: !card.available ? Recipes.with_alpha(Theme.border, 0.2)
                    : Recipes.with_alpha(card.accent, card.hovered ? 0.45 : 0.25)

        MouseArea {
            id: area
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            cursorShape: card.available ? Qt.PointingHandCursor : Qt.ForbiddenCursor
            onClicked: mouse => {
                if (mouse.button === Qt.LeftButton && card.available)
                    MainWindow.invoke_pro_add_module(card.module_id)
            }
        }

        Icon {
            x: 12 + 5; y: 12 + 5; width: 18; height: 18
            name: ModuleIcons.icon(card.module_id)
            tint: card.available ? card.accent : Theme.text_muted
        }
        Text {
            objectName: "CardPlus"
            visible: card.available
            x: 12 + card.content_width - width; y: 12; height: 28
            text: "+"; textFormat: Text.PlainText
            font.pixelSize: 18; font.weight: 700
            color: Theme.control_face
            verticalAlignment: Text.AlignVCenter
        }
        Icon {
            objectName: "CardCross"
            visible: !card.available
            x: 12 + card.content_width - 12; y: 12; width: 12; height: 12
            name: "cross"; tint: Theme.text_muted
        }
        Text {
            id: name_text
            objectName: "CardName"
            x: 12; y: 12 + 28 + 4
            width: card.content_width
            text: card.module_name; textFormat: Text.PlainText
            font.pixelSize: 12; font.weight: 700
            color: card.available ? Theme.text : Theme.text_muted
            elide: Text.ElideRight
        }
        // Under the name: the description while the module can be added, else the reason,
        // in red on one line that the card's edge cuts. The height stays set in both cases:
        // a wrapped text is elided only against a set height, and one reset on the way
        // (a module that turns unavailable and back) would leave it unelided.
        Text {
            objectName: "CardNote"
            visible: card.available || card.reason !== ""
            x: 12; y: name_text.y + name_text.height + 4
            width: card.content_width
            height: Math.max(0, 110 - 12 - y)
            text: card.available ? card.description : card.reason
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: card.available ? Theme.text_secondary : Theme.text_unavailable
            wrapMode: card.available ? Text.WordWrap : Text.NoWrap
            elide: card.available ? Text.ElideRight : Text.ElideNone
        }
    }
}
