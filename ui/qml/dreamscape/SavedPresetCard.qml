import QtQuick
import Vantelo

// A tile of the Saved grid: icon, kind badge, name and description (or date), and a round
// delete button. A click reports the row; the controller applies the preset and marks it.
// Its face is made only while the tile is in view (as the results list makes its cards): a
// grid of ten thousand presets would otherwise build ten thousand faces before it shows.
SavedPresetTile {
    id: card
    objectName: "SavedPresetCard"

    HostLoader {
        objectName: "CardFace"
        active: card.in_view
        host: card
        sourceComponent: SavedPresetFace { tile: (parent as HostLoader).host as SavedPresetTile }
    }
}
