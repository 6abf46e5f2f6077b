pragma ComponentBehavior: Bound
import QtQuick
import Vantelo

// The Presets or Styles grid of the preset panel: a card per row of the list model
// `entries`, placed by the panel's column layout. A click leaves through `picked` with the
// card's row.
CardGrid {
    id: grid
    property var entries: null
    // The role holding a card's style: "style_id" for presets, "id" for the styles.
    property string style_role: "style_id"
    property real card_width: 150
    property real column_step: 0
    property int columns: 1
    signal picked(int index)

    row_count: Math.ceil((entries ? entries.count : 0) / columns)
    Repeater {
        model: grid.entries
        PanelCard {
            required property var model
            required index
            name: model.name; description: model.description
            selected: model.selected; style_id: model[grid.style_role]
            card_width: grid.card_width; column_step: grid.column_step; columns: grid.columns
            card_height: grid.card_height; row_pitch: grid.row_pitch
            onClicked: grid.picked(index)
        }
    }
}
