import QtQuick
import Vantelo

// The module pills of a chain preview, in one row that can be dragged sideways when it is
// wider than the bar.
Flickable {
    id: pill_row
    objectName: "PillRow"
    property var chain: null
    height: 24
    contentWidth: pills.width + 8
    contentHeight: 24
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds

    // A chain wider than the bar shortens its longest names first, so every
    // pill stays in the bar; only names cut to a few letters still overflow,
    // and the row can then be dragged as before.
    property real label_cap: 1e9
    // The largest c such that the widths, each cut to c, fit in `room`: the widest
    // give way first. 1e9 when all fit already; never below `least`.
    function fair_cap(widths, room, least) {
        const sorted = widths.slice().sort((a, b) => a - b)
        let left = room
        for (let k = 0; k < sorted.length; ++k) {
            const share = left / (sorted.length - k)
            if (sorted[k] > share)
                return Math.max(least, Math.floor(share))
            left -= sorted[k]
        }
        return 1e9
    }
    function refit() {
        const widths = []
        let fixed = 8 + 4 * Math.max(0, pill_repeater.count - 1)
        for (let i = 0; i < pill_repeater.count; ++i) {
            const p = pill_repeater.itemAt(i)
            if (!p)
                return
            widths.push(p.natural_label_width)
            fixed += p.caret_width + p.fixed_width
        }
        label_cap = fair_cap(widths, width - fixed, 24)
    }
    onWidthChanged: refit()
    Row {
        id: pills
        x: 4; y: 2
        spacing: 4
        Repeater {
            id: pill_repeater
            model: pill_row.chain
            // A pill sits in the row `pills`, which the flickable keeps in its content item.
            ModulePill {
                readonly property PillRow host: parent.parent.parent as PillRow
                label_cap: host.label_cap
                onNatural_label_widthChanged: Qt.callLater(host.refit)
            }
            onCountChanged: Qt.callLater(pill_row.refit)
        }
    }
}
