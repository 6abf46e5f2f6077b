import QtQuick
import Vantelo

// The header line of a catalog category: its icon and name in its colour, and the subtitle.
Item {
    id: header
    objectName: "CatalogHeaderLine"
    required property CatalogRowData data_row

    Icon { x: 3; y: 5; width: 14; height: 14; name: ModuleIcons.category_icon(header.data_row.title); tint: header.data_row.color }
    Text {
        id: header_title
        x: 30; height: 24
        text: header.data_row.title; textFormat: Text.PlainText
        font.pixelSize: 12; font.weight: 700
        color: header.data_row.color
        verticalAlignment: Text.AlignVCenter
    }
    Text {
        id: header_subtitle
        x: 30 + header_title.width + 10; height: 24
        text: header.data_row.subtitle; textFormat: Text.PlainText
        font.pixelSize: 12
        color: Theme.text_muted
        verticalAlignment: Text.AlignVCenter
    }
}
