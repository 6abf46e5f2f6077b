import QtQuick
import QtQuick.Layouts
import Vantelo

// The name of a tier between two thin rules, all in the tier's colour.
RowLayout {
    id: header
    property string title: ""
    property color tier_color: "transparent"
    height: 28
    implicitHeight: 28
    spacing: 10
    // The rules run from 4 inside each edge to 10 before the title: the 4 are margins of
    // the rules, not cells of their own, which would add a spacing of 10 each.
    Rectangle {
        objectName: "TierRuleLeft"
        Layout.fillWidth: true
        Layout.leftMargin: 4
        Layout.preferredHeight: 1
        Layout.alignment: Qt.AlignVCenter
        color: Recipes.with_alpha(header.tier_color, 0.4)
    }
    Text {
        textFormat: Text.PlainText
        text: header.title
        font.pixelSize: 11
        font.weight: Font.Bold
        color: Recipes.with_alpha(header.tier_color, 0.7)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Layout.preferredHeight: 28
    }
    Rectangle {
        objectName: "TierRuleRight"
        Layout.fillWidth: true
        Layout.rightMargin: 4
        Layout.preferredHeight: 1
        Layout.alignment: Qt.AlignVCenter
        color: Recipes.with_alpha(header.tier_color, 0.4)
    }
}
