// Components in this file read its ids. "pragma ComponentBehavior: Bound" would declare
// that, but it binds every component of the file and Qt 6.4's Loader cannot create bound
// components, so each line that reads an id from inside a component, and only that line,
// is marked for qmllint.
import QtQuick
import QtQuick.Layouts
import Vantelo

// The chain the current Dreamscape choice will run: a row of module pills, or a note when
// the chain is drawn at random.
Item {
    id: bar
    objectName: "ChainPreviewBar"
    property var preview_chain: null
    property bool preview_is_random: false
    readonly property int row_count: preview_chain ? preview_chain.count : 0

    implicitHeight: 24
    Layout.fillWidth: true
    Layout.minimumHeight: 24
    Layout.maximumHeight: 24
    clip: true

    Loader {
        active: bar.preview_is_random
        sourceComponent: Component {
            Item {
                objectName: "RandomChainNote"
                width: bar.width; height: 24 // qmllint disable unqualified
                Icon {
                    x: 4; y: 2 + 5.5; width: 11; height: 11
                    name: "die"; tint: Theme.accent
                }
                Text {
                    x: 4 + 11 + 6; y: 2; height: 22
                    text: "Random chain \u2014 chaos controls module count"; textFormat: Text.PlainText
                    maximumLineCount: 1
                    font.pixelSize: 11; color: Theme.text_muted
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }
    Loader {
        active: !bar.preview_is_random && bar.row_count > 0
        sourceComponent: Component {
            Flickable {
                id: pill_row
                objectName: "PillRow"
                width: bar.width; height: 24 // qmllint disable unqualified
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
                        fixed += p.caret_width + 29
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
                        model: bar.preview_chain // qmllint disable unqualified
                        ModulePill {
                            label_cap: pill_row.label_cap // qmllint disable unqualified
                            onNatural_label_widthChanged: Qt.callLater(pill_row.refit) // qmllint disable unqualified
                        }
                        onCountChanged: Qt.callLater(pill_row.refit)
                    }
                }
            }
        }
    }
}
