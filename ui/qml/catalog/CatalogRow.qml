import QtQuick
import Vantelo

// One row of the catalog overlay: a category header or a row of up to three module cards.
// Only the branch the row shows is built.
CatalogRowData {
    id: row

    HostLoader {
        host: row
        active: row.is_header
        y: row.gap ? 28 : 0
        width: row.width; height: 24
        sourceComponent: CatalogHeader { data_row: (parent as HostLoader).host as CatalogRowData }
    }

    HostLoader {
        host: row
        active: !row.is_header
        width: row.card_width; height: 110
        sourceComponent: CatalogRowCard { data_row: (parent as HostLoader).host as CatalogRowData; slot: 1 }
    }
    HostLoader {
        host: row
        active: !row.is_header && row.count > 1
        x: row.card_width + 12; width: row.card_width; height: 110
        sourceComponent: CatalogRowCard { data_row: (parent as HostLoader).host as CatalogRowData; slot: 2 }
    }
    HostLoader {
        host: row
        active: !row.is_header && row.count > 2
        x: 2 * (row.card_width + 12); width: row.card_width; height: 110
        sourceComponent: CatalogRowCard { data_row: (parent as HostLoader).host as CatalogRowData; slot: 3 }
    }
}
