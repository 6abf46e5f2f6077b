import QtQuick
import Vantelo

// An audio waveform as a row of capsule bars, one per peak, with the play position, click
// and drag seeking, the bars' rise from left to right, and (while trimming) the trim
// overlay with the bars outside the selection dimmed. Shared by the loaded-input card and
// the result cards; it keeps no state of its own. The bars exist only while the view is
// visible, so a hidden view (a result card scrolled out of sight) holds none.
WaveformBase {
    id: view

    Loader {
        objectName: "WaveformPlaceholder"
        anchors.fill: parent
        active: view.count === 0
        sourceComponent: Item {
            Text {
                anchors.centerIn: parent
                text: "No audio loaded"
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: Theme.text_muted
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    HostLoader {
        objectName: "WaveformSeekArea"
        anchors.fill: parent
        active: view.count > 0
        host: view
        sourceComponent: WaveformBars { wave: (parent as HostLoader).host as WaveformBase }
    }
}
