pragma ComponentBehavior: Bound
import QtQuick
import Vantelo

// The style the result was made with: the style's icon and display name (its id when the
// name is empty), at the left of the row. No chip for a result without a style id.
Item {
    id: chip_row
    property ResultCard card
    objectName: "ResultStyleChip"
    readonly property bool has_chip: card.style_id !== ""
    readonly property string label: (card.result.style_name || "") !== "" ? card.result.style_name : card.style_id
    implicitHeight: has_chip ? Math.max(12, chip_text.implicitHeight) : 0
    height: implicitHeight

    Icon {
        objectName: "StyleChipIcon"
        visible: chip_row.has_chip
        width: 12
        height: 12
        name: StyleIcons.icon(chip_row.card.style_id)
        tint: Theme.text_secondary
    }
    Text {
        id: chip_text
        objectName: "StyleChipText"
        visible: chip_row.has_chip
        x: 16
        height: parent.height
        text: chip_row.label
        textFormat: Text.PlainText
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: 12
        color: Theme.text_secondary
    }
}
