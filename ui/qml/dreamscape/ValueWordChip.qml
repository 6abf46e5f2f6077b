import QtQuick
import Vantelo

// The word beside a slider readout ("Subtle", "Bright" …) in a small dark pill.
Rectangle {
    property string word: ""
    width: label.implicitWidth + 14
    height: 18
    radius: 9
    color: Theme.surface_teal_raised
    Text {
        id: label
        x: 7; height: 18
        text: parent.word; textFormat: Text.PlainText
        maximumLineCount: 1
        font.pixelSize: 11; font.weight: 500
        color: Theme.text_muted
        verticalAlignment: Text.AlignVCenter
    }
}
