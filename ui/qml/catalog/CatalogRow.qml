import QtQuick
import Vantelo

// One row of the catalog overlay: a category header or a row of up to three module cards.
// Only the branch the row shows is built. Qt 6.4's Loader cannot create components bound to
// this file ("pragma ComponentBehavior: Bound"), so each is handed the row on a marked line.
CatalogRowData {
    id: row

    Loader {
        active: row.is_header
        y: row.gap ? 28 : 0
        width: row.width; height: 24
        sourceComponent: CatalogHeader { data_row: row } // qmllint disable unqualified
    }

    Loader {
        active: !row.is_header
        width: row.card_width; height: 110
        sourceComponent: CatalogRowCard { data_row: row; slot: 1 } // qmllint disable unqualified
    }
    Loader {
        active: !row.is_header && row.count > 1
        x: row.card_width + 12; width: row.card_width; height: 110
        sourceComponent: CatalogRowCard { data_row: row; slot: 2 } // qmllint disable unqualified
    }
    Loader {
        active: !row.is_header && row.count > 2
        x: 2 * (row.card_width + 12); width: row.card_width; height: 110
        sourceComponent: CatalogRowCard { data_row: row; slot: 3 } // qmllint disable unqualified
    }
}
