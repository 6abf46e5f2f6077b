import QtQuick
import QtQuick.Layouts

// The formatted value of a numeric parameter; "L" and "R" values where the module keeps a
// separate right channel.
RowLayout {
    id: readout
    property var param
    spacing: 6
    Text {
        textFormat: Text.PlainText
        text: readout.param.has_value_r ? "L" : ""
        font.pixelSize: 10
        color: Theme.text_muted
        Layout.fillHeight: true
        verticalAlignment: Text.AlignVCenter
    }
    Text {
        objectName: "ReadoutValue"
        textFormat: Text.PlainText
        text: readout.param.value_text
        font.family: "Inter Tabular"
        font.pixelSize: 11
        color: Theme.text
        Layout.fillHeight: true
        verticalAlignment: Text.AlignVCenter
    }
    Text {
        objectName: "ReadoutRight"
        textFormat: Text.PlainText
        visible: readout.param.has_value_r
        text: "R " + readout.param.value_r_text
        font.family: "Inter Tabular"
        font.pixelSize: 10
        color: Recipes.with_alpha(Theme.text, 0.55)
        Layout.fillHeight: true
        verticalAlignment: Text.AlignVCenter
    }
}
