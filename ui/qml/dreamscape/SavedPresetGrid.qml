pragma ComponentBehavior: Bound
import QtQuick
import Vantelo

// The Saved grid of the preset panel: the Save Current card, then a tile per row of the
// list model `entries`, placed by the panel's column layout. Clicks leave through the
// signals.
CardGrid {
    id: grid
    objectName: "SavedPresetGrid"
    property var entries: null
    property real card_width: 150
    property real column_step: 0
    property int columns: 1
    signal picked(int index)
    signal delete_requested(int index)
    signal save_current()

    row_count: Math.ceil(((entries ? entries.count : 0) + 1) / columns)
    SaveCurrentCard {
        card_width: grid.card_width
        card_height: grid.card_height
        onClicked: grid.save_current()
    }
    Repeater {
        model: grid.entries
        SavedPresetCard {
            card_width: grid.card_width; column_step: grid.column_step; columns: grid.columns
            card_height: grid.card_height; row_pitch: grid.row_pitch
            // One row beyond each edge is made ahead of the scroll.
            in_view: y + height > grid.scroll_y - row_pitch
                     && y < grid.scroll_y + grid.height + row_pitch
            onClicked: grid.picked(index)
            onDelete_clicked: grid.delete_requested(index)
        }
    }
}
