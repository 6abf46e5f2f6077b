import QtQuick
import Vantelo

// The applied chain preset's seed as "# <digits>"; a click opens the chain in Custom.
Rectangle {
    id: chip
    objectName: "SeedChip"
    property string seed: ""
    signal clicked()
    width: 72; height: 18; radius: 9
    color: Recipes.with_alpha(Theme.accent, area.containsMouse ? 0.25 : 0.15)
    Row {
        anchors.centerIn: parent
        spacing: 3
        Text {
            height: 18; text: "#"; textFormat: Text.PlainText
            font.pixelSize: 9; font.weight: 800; color: Theme.accent
            verticalAlignment: Text.AlignVCenter
        }
        Text {
            objectName: "SeedChipText"
            height: 18; text: chip.seed; textFormat: Text.PlainText
            maximumLineCount: 1
            font.pixelSize: 10; font.weight: 700; color: Theme.accent
            verticalAlignment: Text.AlignVCenter
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: chip.clicked()
    }
}
