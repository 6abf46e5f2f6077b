// Components in this file read its ids. "pragma ComponentBehavior: Bound" would declare
// that, but it binds every component of the file and Qt 6.4's Loader cannot create bound
// components, so each line that reads an id from inside a component, and only that line,
// is marked for qmllint.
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
            width: panel.row_width // qmllint disable unqualified
            spread: panel.row_item.model.stereo_spread // qmllint disable unqualified
            onChanged: value => panel.row_item.builder && panel.row_item.builder.stereo_spread_changed(panel.row_item.index, value)
        }
    }
    Repeater {
        model: panel.row_item ? panel.row_item.params : null
        ParamRow {
            width: panel.row_width // qmllint disable unqualified
            row_item: panel.row_item // qmllint disable unqualified
        }
    }
}
