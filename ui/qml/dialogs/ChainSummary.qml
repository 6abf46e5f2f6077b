import QtQuick
import Vantelo

// What the save dialog is about to store: "CHAIN", the module count and the duration, over a
// sideways strip of module pills.
Rectangle {
    id: box
    objectName: "ChainSummary"
    property var saved_chain: null
    property int module_count: 0
    property real duration: 0
    readonly property string count_text: module_count + " modules"
    readonly property string duration_text: Readouts.minutes_text(duration) + " min"

    width: 432; height: 78
    radius: 16
    color: Theme.surface_field

    Text {
        x: 12; y: 12; height: 18
        text: "CHAIN"; textFormat: Text.PlainText
        maximumLineCount: 1
        font.pixelSize: 10; font.weight: 700; font.letterSpacing: 1; color: Theme.text_muted
        verticalAlignment: Text.AlignVCenter
    }
    Repeater {
        model: [[box.count_text, 68, 12 + 278, "CountBadge"], [box.duration_text, 56, 12 + 352, "DurationBadge"]]
        Rectangle {
            required property var modelData
            objectName: modelData[3]
            x: modelData[2]; y: 12; width: modelData[1]; height: 18; radius: 9
            color: Theme.surface_teal_raised
            Text {
                anchors.fill: parent
                text: parent.modelData[0]; textFormat: Text.PlainText
                maximumLineCount: 1
                font.pixelSize: 10; font.weight: 700; color: Theme.text_secondary
                horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
            }
        }
    }
    WheelStrip {
        objectName: "SummaryStrip"
        x: 12; y: 40; width: 408; height: 26
        interactive: true
        contentWidth: pills.width
        Row {
            id: pills
            spacing: 4
            Repeater {
                model: box.saved_chain
                ChainSummaryRow {}
            }
        }
    }
}
