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

    HostLoader {
        active: bar.preview_is_random
        host: bar
        sourceComponent: Component {
            Item {
                objectName: "RandomChainNote"
                width: (parent as HostLoader).host.width; height: 24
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
    HostLoader {
        active: !bar.preview_is_random && bar.row_count > 0
        host: bar
        sourceComponent: PillRow {
            readonly property ChainPreviewBar host: (parent as HostLoader).host as ChainPreviewBar
            width: host.width
            chain: host.preview_chain
        }
    }
}
