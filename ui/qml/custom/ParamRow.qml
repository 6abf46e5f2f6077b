// Components in this file read its ids. "pragma ComponentBehavior: Bound" would declare
// that, but it binds every component of the file and Qt 6.4's Loader cannot create bound
// components, so each line that reads an id from inside a component, and only that line,
// is marked for qmllint.
import QtQuick
import QtQuick.Layouts
import Vantelo

// One parameter of the open module: its label, and the editor its kind calls for (switch,
// option text and buttons or dropdown, readout and slider, phase seed, fixed value).
ColumnLayout {
    id: param_row
    required property var model
    required property int index
    property Item row_item: null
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
        Loader {
            objectName: "SwitchEditor"
            active: param_row.param.is_toggle
            visible: active
            Layout.preferredWidth: 60; Layout.preferredHeight: 26
            sourceComponent: ParamSwitch {
                value: param_row.param.value // qmllint disable unqualified
                onChanged: value => param_row.send(value)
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
        Loader {
            objectName: "ReadoutEditor"
            active: param_row.is_number && !param_row.is_phase_seed
            visible: active
            Layout.fillHeight: true
            sourceComponent: ParamReadout { param: param_row.param } // qmllint disable unqualified
        }
    }
    Loader {
        objectName: "PhaseSeedEditor"
        active: param_row.is_phase_seed
        visible: active
        Layout.fillWidth: true
        Layout.preferredHeight: 32
        sourceComponent: PhaseSeedEditor {
            value: param_row.param.value // qmllint disable unqualified
            onChanged: value => param_row.send(value)
            onRoll: param_row.roll() // qmllint disable unqualified
        }
    }
    Loader {
        objectName: "OptionButtons"
        active: param_row.param.option_count > 0 && param_row.param.option_count <= 6
        visible: active
        Layout.fillWidth: true
        Layout.preferredHeight: 26
        sourceComponent: EnumButtonRow {
            param: param_row.param // qmllint disable unqualified
            onChosen: value => param_row.send(value)
        }
    }
    Loader {
        objectName: "EnumDropdown"
        active: param_row.param.option_count > 6
        visible: active
        Layout.fillWidth: true
        Layout.preferredHeight: 26
        sourceComponent: EnumDropdown {
            param: param_row.param // qmllint disable unqualified
            onChosen: value => param_row.send(value)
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
    Loader {
        objectName: "SliderEditor"
        active: param_row.is_number && param_row.param.max > param_row.param.min && !param_row.is_phase_seed
        visible: active
        Layout.fillWidth: true
        Layout.preferredHeight: 20
        sourceComponent: ParamSlider {
            value: param_row.param.value // qmllint disable unqualified
            minimum: param_row.param.min // qmllint disable unqualified
            maximum: param_row.param.max // qmllint disable unqualified
            onChanged: value => param_row.send(value)
        }
    }
}
