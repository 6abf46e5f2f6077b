import QtQuick
import QtQuick.Layouts
import Vantelo

// The length of the next Custom generation, in minutes.
Rectangle {
    id: duration_row
    property real duration
    signal duration_changed(real value)
    implicitHeight: 56
    radius: 10
    color: Recipes.with_alpha(Theme.surface_teal, 0.6)
    border.width: 1
    border.color: Recipes.with_alpha(Theme.border, 0.3)
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        spacing: 8
        Icon { Layout.preferredWidth: 14; Layout.preferredHeight: 14; Layout.alignment: Qt.AlignVCenter; name: "clock"; tint: Theme.text_subtle }
        Text {
            textFormat: Text.PlainText
            text: "Duration"
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: Theme.text_secondary
            Layout.preferredHeight: 56
            verticalAlignment: Text.AlignVCenter
        }
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            BareSlider {
                objectName: "DurationSlider"
                x: 0; y: 17
                width: parent.width
                minimum: SliderRanges.custom_low
                maximum: SliderRanges.custom_high
                Binding on value { value: duration_row.duration; restoreMode: Binding.RestoreNone }
                onChanged: value => duration_row.duration_changed(value)
            }
        }
        Text {
            objectName: "DurationText"
            textFormat: Text.PlainText
            text: Readouts.minutes_text(duration_row.duration) + " min"
            font.family: "Inter Tabular"
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: Theme.text
            horizontalAlignment: Text.AlignRight
            verticalAlignment: Text.AlignVCenter
            Layout.preferredWidth: 60
            Layout.preferredHeight: 56
        }
    }
}
