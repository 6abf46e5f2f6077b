import QtQuick
import Vantelo

// The chain list of the Custom page: one ModuleRow per chain item, and the ghost that follows
// the pointer through a reorder. Every action leaves with chain positions.
ChainList {
    id: chain_list
    row_column: rows

    implicitHeight: rows.implicitHeight
    height: implicitHeight

    Column {
        id: rows
        objectName: "ChainRows"
        width: chain_list.width
        spacing: 8
        Repeater {
            model: chain_list.chain
            // A row sits in the column `rows`, which sits in the builder.
            ModuleRow {
                builder: parent.parent as ChainBuilder
            }
        }
    }

    HostLoader {
        id: ghost
        objectName: "DragGhost"
        active: chain_list.drag_index >= 0 && chain_list.chain !== null && chain_list.drag_index < chain_list.chain.count
        host: chain_list
        sourceComponent: DragGhost {
            readonly property ChainBuilder host: (parent as HostLoader).host as ChainBuilder
            width: host.width
            y: host.ghost_y
            item: host.chain.get(host.drag_index)
        }
    }
}
