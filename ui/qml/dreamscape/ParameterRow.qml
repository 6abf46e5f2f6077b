import QtQuick
import QtQuick.Layouts
import Vantelo

// One Dreamscape control: icon, name, readout and optional word chip over a slider. The
// row shows `value` and reports the user's moves through `changed`; it never writes
// `value` itself, so a value set from outside (a preset spring) is never taken for the user's.
Item {
    id: row
    property string label: ""
    property string icon: "ring"
    property real value: 0
    property real minimum: 0
    property real maximum: 100
    property string value_text: ""
    property string prefix: ""
    property string suffix: ""
    property string word: ""
    property bool disabled: false
    signal changed(real value)

    readonly property string readout: prefix + value_text + suffix

    implicitHeight: 56
    Layout.fillWidth: true
    Layout.minimumHeight: 56
    Layout.maximumHeight: 56
    opacity: disabled ? 0.4 : 1.0
    Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: Readouts.ease_out } }
    layer.enabled: opacity < 1

    // The header takes the height the slider leaves (56 - 8 - 22).
    Item {
        id: header
        width: row.width
        height: 26
        Icon {
            objectName: "RowIcon"
            x: 4; y: (header.height - 14) / 2; width: 14; height: 14
            name: row.icon; tint: Theme.accent
        }
        Text {
            id: name_text
            objectName: "RowName"
            x: 4 + 14 + 6; height: header.height
            text: row.label; textFormat: Text.PlainText
            maximumLineCount: 1
            font.pixelSize: 12; font.weight: 700
            color: Theme.text
            verticalAlignment: Text.AlignVCenter
        }
        Text {
            id: readout_text
            objectName: "RowReadout"
            x: chip.active ? chip.x - 6 - width : header.width - 4 - width
            height: header.height
            text: row.readout; textFormat: Text.PlainText
            maximumLineCount: 1
            font.family: "Inter Tabular"; font.pixelSize: 12; font.weight: 600
            color: Theme.text
            verticalAlignment: Text.AlignVCenter
        }
        HostLoader {
            id: chip
            objectName: "RowChip"
            active: row.word !== ""
            host: row
            x: header.width - 4 - (item ? (item as Item).width : 0)
            y: (header.height - 18) / 2
            sourceComponent: Component { ValueWordChip { word: ((parent as HostLoader).host as ParameterRow).word } }
        }
    }
    BareSlider {
        id: slider
        objectName: "RowSlider"
        x: 0; y: 34
        width: row.width; height: 22
        minimum: row.minimum
        maximum: row.maximum
        disabled: row.disabled
        Binding on value { value: row.value }
        onChanged: v => row.changed(v)
    }
}
