pragma ComponentBehavior: Bound
import QtQuick
import Vantelo

// The card's action row: the save button ("Save", "Saving…" while a conversion runs,
// "Saved" once exported, "Unavailable" once nothing is left to save) and "Use Seed". The two buttons split the row in equal halves
// whatever their labels say, so the row never shifts when "Save" becomes "Saved".
Item {
    id: actions
    property ResultCard card
    objectName: "ResultSaveRow"
    implicitHeight: 40
    height: 40

    readonly property bool saved: card.result.saved === true
    readonly property bool exporting: card.is_exporting
    readonly property bool lost: card.is_lost
    readonly property bool show_saved: saved && !exporting && !lost
    // A transparent accent (all four channels 0) falls back to the default teal.
    readonly property color accent: card.own_or(card.result.accent, Theme.accent)
    readonly property real save_width: Math.max(0, (width - 10) / 2)

    Rectangle {
        id: save_btn
        objectName: "SaveButton"
        width: actions.save_width
        height: 40
        radius: 10
        border.width: 1
        opacity: actions.lost ? 0.5 : 1.0
        color: actions.show_saved ? Theme.background : Recipes.with_alpha(actions.accent, save_area.containsMouse ? 0.25 : 0.15)
        border.color: actions.show_saved ? Recipes.with_alpha(actions.accent, save_area.containsMouse ? 0.75 : 0.6)
                                         : Recipes.with_alpha(actions.accent, 0.35)
        MouseArea {
            id: save_area
            anchors.fill: parent
            enabled: !actions.exporting && !actions.lost
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: actions.card.export_clicked(actions.card.result_index)
        }
        TabStop { enabled: save_area.enabled; radius: parent.radius; context: actions.card; onActivated: actions.card.export_clicked(actions.card.result_index) }
        Row {
            id: save_content
            anchors.centerIn: parent
            spacing: 6
            Icon {
                objectName: "SaveIcon"
                visible: !actions.exporting
                y: 13; width: 14; height: 14
                name: actions.show_saved ? "check" : "download_tray"
                tint: actions.show_saved ? actions.accent : Theme.text
            }
            Icon {
                objectName: "SaveSpinner"
                visible: actions.exporting
                y: 13; width: 14; height: 14
                name: "broken_ring"
                tint: Theme.accent
                rotation: actions.card.spinner_angle
            }
            Text {
                objectName: "SaveLabel"
                height: 40
                text: actions.exporting ? "Saving…" : actions.lost ? "Unavailable" : actions.show_saved ? "Saved" : "Save"
                textFormat: Text.PlainText
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 13
                font.weight: 700
                color: actions.show_saved ? actions.accent : Theme.text
            }
        }
    }

    Rectangle {
        objectName: "UseSeedButton"
        x: save_btn.width + 10
        width: actions.width - x
        height: 40
        radius: 10
        border.width: 1
        border.color: Theme.border
        color: seed_area.containsMouse ? Recipes.with_alpha(Theme.background, 0.7) : Theme.background
        MouseArea {
            id: seed_area
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: actions.card.use_seed_clicked(actions.card.result_index)
        }
        Row {
            id: seed_content
            anchors.centerIn: parent
            spacing: 6
            Icon {
                y: 13; width: 14; height: 14
                name: "u_turn_arrow"
                tint: Theme.text_secondary
                rotation: 90
            }
            Text {
                height: 40
                text: "Use Seed"
                textFormat: Text.PlainText
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 13
                font.weight: 700
                color: Theme.text_secondary
            }
        }
    }
}
