import QtQuick
import QtQuick.Layouts
import Vantelo

// One parameter of the open module: its label, and the editor its kind calls for (switch,
// option text and buttons or dropdown, readout and slider, phase seed, fixed value).
ColumnLayout {
    id: param_row
    required property var model
    required property int index
    property ChainRow row_item: null
    readonly property var param: model
    readonly property int param_index: index
    readonly property bool is_phase_seed: param.id === "phase_seed"
    readonly property bool is_number: !param.is_toggle && param.option_count === 0
    spacing: 4

    function send(value) {
        if (row_item && row_item.builder)
            row_item.builder.param_changed(row_item.index, param_index, value)
    }
    function roll() {
        if (row_item && row_item.builder)
            row_item.builder.roll_phase_seed(row_item.index, param_index)
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 0
        Text {
            textFormat: Text.PlainText
            text: param_row.param.label
            font.pixelSize: 11
            color: Theme.text_secondary
            Layout.fillHeight: true
            verticalAlignment: Text.AlignVCenter
        }
        Item { Layout.fillWidth: true }
        HostLoader {
            host: param_row
            objectName: "SwitchEditor"
            active: param_row.param.is_toggle
            visible: active
            Layout.preferredWidth: 60; Layout.preferredHeight: 26
            sourceComponent: ParamSwitch {
                readonly property ParamRow host: (parent as HostLoader).host as ParamRow
                value: host.param.value
                onChanged: value => host.send(value)
            }
        }
        Text {
            objectName: "OptionText"
            textFormat: Text.PlainText
            visible: param_row.param.option_count > 0
            text: param_row.param.option_label
            font.pixelSize: 11
            font.weight: Font.Medium
            color: Theme.text
            Layout.fillHeight: true
            verticalAlignment: Text.AlignVCenter
        }
        HostLoader {
            host: param_row
            objectName: "ReadoutEditor"
            active: param_row.is_number && !param_row.is_phase_seed
            visible: active
            Layout.fillHeight: true
            sourceComponent: ParamReadout { param: ((parent as HostLoader).host as ParamRow).param }
        }
    }
    HostLoader {
        host: param_row
        objectName: "PhaseSeedEditor"
        active: param_row.is_phase_seed
        visible: active
        Layout.fillWidth: true
        Layout.preferredHeight: 32
        sourceComponent: PhaseSeedEditor {
            readonly property ParamRow host: (parent as HostLoader).host as ParamRow
            value: host.param.value
            onChanged: value => host.send(value)
            onRoll: host.roll()
        }
    }
    HostLoader {
        host: param_row
        objectName: "OptionButtons"
        active: param_row.param.option_count > 0 && param_row.param.option_count <= 6
        visible: active
        Layout.fillWidth: true
        Layout.preferredHeight: 26
        sourceComponent: EnumButtonRow {
            readonly property ParamRow host: (parent as HostLoader).host as ParamRow
            param: host.param
            onChosen: value => host.send(value)
        }
    }
    HostLoader {
        host: param_row
        objectName: "EnumDropdown"
        active: param_row.param.option_count > 6
        visible: active
        Layout.fillWidth: true
        Layout.preferredHeight: 26
        sourceComponent: EnumDropdown {
            readonly property ParamRow host: (parent as HostLoader).host as ParamRow
            param: host.param
            onChosen: value => host.send(value)
        }
    }
    Text {
        objectName: "ValueText"
        textFormat: Text.PlainText
        visible: param_row.is_number && param_row.param.min >= param_row.param.max
        text: param_row.param.value_text
        font.pixelSize: 11
        color: Theme.text_muted
        Layout.fillWidth: true
    }
    HostLoader {
        host: param_row
        objectName: "SliderEditor"
        active: param_row.is_number && param_row.param.max > param_row.param.min && !param_row.is_phase_seed
        visible: active
        Layout.fillWidth: true
        Layout.preferredHeight: 20
        sourceComponent: ParamSlider {
            readonly property ParamRow host: (parent as HostLoader).host as ParamRow
            value: host.param.value
            minimum: host.param.min
            maximum: host.param.max
            onChanged: value => host.send(value)
        }
    }
}
