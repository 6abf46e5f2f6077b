import QtQuick
import Vantelo

// The open module's editors: the stereo spread of a spatial module, then one row per
// parameter. Rows are as wide as the chain list less 44 px.
Column {
    id: panel
    property ChainRow row_item: null
    readonly property real row_width: row_item ? row_item.list_width - 44 : 0
    leftPadding: 14
    rightPadding: 14
    topPadding: 12
    bottomPadding: 4
    spacing: 12

    HostLoader {
        active: panel.row_item !== null && panel.row_item.model.is_spatial
        visible: active
        host: panel
        width: panel.row_width
        sourceComponent: StereoSpreadRow {
            readonly property ParamPanel host: (parent as HostLoader).host as ParamPanel
            width: host.row_width
            spread: host.row_item.model.stereo_spread
            onChanged: value => host.row_item.builder && host.row_item.builder.stereo_spread_changed(host.row_item.index, value)
        }
    }
    Repeater {
        model: panel.row_item ? panel.row_item.params : null
        // A row sits in the panel itself.
        ParamRow {
            readonly property ParamPanel host: parent as ParamPanel
            width: host.row_width
            row_item: host.row_item
        }
    }
}
