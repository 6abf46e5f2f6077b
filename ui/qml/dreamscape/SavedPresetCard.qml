import QtQuick
import Vantelo

// A tile of the Saved grid: icon, kind badge, name and description (or date), and a round
// delete button. A click reports the row; the controller applies the preset and marks it.
// Its face is made only while the tile is in view (as the results list makes its cards): a
// grid of ten thousand presets would otherwise build ten thousand faces before it shows.
SavedPresetTile {
    id: card
    objectName: "SavedPresetCard"

    Loader {
        objectName: "CardFace"
        active: card.in_view
        // Qt 6.4's Loader cannot create a component bound to this file, so the face is handed
        // its tile on this one marked line.
        sourceComponent: SavedPresetFace { tile: card } // qmllint disable unqualified
    }
}
