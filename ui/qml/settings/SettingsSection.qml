import QtQuick
import QtQuick.Layouts
import Vantelo

// One section of the settings panel: a small icon and a caption in capitals over a
// rounded card whose rows stack top to bottom, 16 in from its sides and 12 from its ends.
ColumnLayout {
    id: section
    property string caption
    property string icon_name
    default property alias rows: card_rows.data
    Layout.fillWidth: true
    spacing: 8

    Item {
        Layout.fillWidth: true
        implicitHeight: Math.max(10, caption_text.implicitHeight)
        Icon { width: 10; height: 10; name: section.icon_name; tint: Theme.text_subtle }
        Text {
            id: caption_text
            x: 16; width: parent.width - 16; height: parent.height
            text: section.caption; textFormat: Text.PlainText
            font.pixelSize: 12; font.weight: 600; font.letterSpacing: 1.5
            color: Theme.text_secondary
        }
    }
    Rectangle {
        objectName: "SettingsSectionCard"
        Layout.fillWidth: true
        implicitHeight: card_rows.implicitHeight + 24
        color: Theme.well
        border.width: 1
        border.color: Recipes.with_alpha(Theme.border, 0.3)
        radius: 10
        ColumnLayout {
            id: card_rows
            x: 16; y: 12
            width: parent.width - 32
            spacing: 0
        }
    }
}
