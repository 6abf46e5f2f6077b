// qmllint disable unqualified
// Loaded components here read ids of this file. That is what "pragma ComponentBehavior:
// Bound" declares, but Qt 6.4's Loader cannot create bound components, so the check of
// unqualified names is off for this file instead.
import QtQuick
import Vantelo

// The open module's editors: the stereo spread of a spatial module, then one row per
// parameter. Rows are as wide as the chain list less 44 px.
Column {
    id: panel
    property Item row_item: null
    readonly property real row_width: row_item ? row_item.list_width - 44 : 0
    leftPadding: 14
    rightPadding: 14
    topPadding: 12
    bottomPadding: 4
    spacing: 12

    Loader {
        active: panel.row_item !== null && panel.row_item.model.is_spatial
        visible: active
        width: panel.row_width
        sourceComponent: StereoSpreadRow {
            width: panel.row_width
            spread: panel.row_item.model.stereo_spread
            onChanged: value => panel.row_item.builder && panel.row_item.builder.stereo_spread_changed(panel.row_item.index, value)
        }
    }
    Repeater {
        model: panel.row_item ? panel.row_item.params : null
        ParamRow {
            width: panel.row_width
            row_item: panel.row_item
        }
    }
}
