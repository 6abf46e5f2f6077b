import QtQuick
import Vantelo

// The parameter count in a capsule of the tier colour and a chevron: opens and closes the
// row's parameter panel.
Item {
    id: pill
    property int param_count: 0
    property color tier_color: "transparent"
    property bool expanded: false
    signal clicked()
    width: 46; height: 36
    implicitWidth: 46; implicitHeight: 36

    Rectangle {
        x: 0; y: 4
        width: pill.width; height: 28
        radius: 6
        color: touch.pressed ? Recipes.with_alpha(Theme.text_muted, 0.2)
             : touch.containsMouse ? Recipes.with_alpha(Theme.text_muted, 0.08) : "transparent"
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: pill.clicked()
    }
    Rectangle {
        x: 8; y: 8
        width: 24; height: 20
        radius: 10
        color: Recipes.with_alpha(pill.tier_color, 0.8)
        Text {
            textFormat: Text.PlainText
            anchors.fill: parent
            text: String(pill.param_count)
            font.pixelSize: 10
            font.weight: Font.Bold
            color: Theme.background
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
    Icon {
        x: 36; y: 13
        width: 10; height: 10
        name: pill.expanded ? "chevron_up" : "chevron_down"
        tint: touch.containsMouse ? Theme.text : Theme.text_secondary
    }
}
