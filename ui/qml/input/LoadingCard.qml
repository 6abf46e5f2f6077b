pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Vantelo
import "wave_math.js" as WaveMath

// The card shown while an input file loads: its name, a skeleton waveform that breathes
// with the controller's phase clock, and a status line with a circling dot. Everything
// that moves follows skeleton_phase; the card runs no timer of its own.
Item {
    id: loading
    objectName: "LoadingCard"
    implicitHeight: 172
    Layout.minimumHeight: 172
    Layout.maximumHeight: 172
    Layout.preferredHeight: 172

    readonly property real breath: WaveMath.breath(MainWindow.skeleton_phase)
    readonly property var bars: MainWindow.skeleton_bars
    readonly property int bar_count: bars ? bars.length : 0

    CardSurface { id: surface; x: 16; width: loading.width - 32; height: 172 }

    Item {
        x: 16 + 16; y: 16
        width: surface.width - 32; height: 24
        Icon {
            x: 0; y: 4; width: 16; height: 16
            opacity: 0.5
            name: "waveform_glyph"
            tint: Theme.text
            Accessible.role: Accessible.Graphic
        }
        ShownName {
            objectName: "LoadingTitle"
            x: 28
            width: parent.width - 28
            anchors.verticalCenter: parent.verticalCenter
            opacity: 0.5
            name: MainWindow.input_file_name === "" ? "Loading..." : MainWindow.input_file_name
            font.pixelSize: 13
            font.weight: 700
            color: Theme.text
        }
    }

    Item {
        id: bar_row
        objectName: "SkeletonRow"
        x: 16 + 16; y: 50
        width: surface.width - 32; height: 80
        readonly property real bar_slot: loading.bar_count > 0 ? width / loading.bar_count : 0
        Repeater {
            model: loading.bars
            delegate: Item {
                objectName: "SkeletonBar"
                required property int index
                required property var modelData
                x: index * bar_row.bar_slot
                width: Math.max(1, 0.6 * bar_row.bar_slot)
                height: WaveMath.skeletonHeight(modelData, loading.breath)
                y: (80 - height) / 2
                opacity: WaveMath.skeletonOpacity(index, loading.bar_count, loading.breath)
                Rectangle { anchors.fill: parent; color: Theme.text_pale; radius: Math.max(0.5, width / 2) }
            }
        }
    }

    Item {
        x: 16 + 16; y: 140
        width: surface.width - 32; height: 16
        Item {
            x: 2; y: 3; width: 10; height: 10
            readonly property real theta: 288 * MainWindow.skeleton_phase * Math.PI / 180
            Rectangle {
                objectName: "LoadingDot"
                x: 3.5 + 3 * Math.cos(parent.theta)
                y: 3.5 + 3 * Math.sin(parent.theta)
                width: 3; height: 3; radius: 1.5
                color: Theme.text_muted
            }
        }
        Text {
            x: 18; height: 16
            opacity: 0.8
            verticalAlignment: Text.AlignVCenter
            text: "Preparing audio..."
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: Theme.text_muted
        }
    }
}
