import QtQuick
import Vantelo

// The Dreamscape page: the import prompt until an input is loaded, then the page. It shows
// only its own properties and reports only through its signals; `edit(name, value)` asks the
// host to write one of the two-way values (the host writes MainWindow, whose binding brings
// the value back).
Item {
    id: ambient
    objectName: "AmbientView"
    property string active_chain_preset_id: ""
    property string active_chain_preset_name: ""
    property string active_chain_seed: ""
    property real brightness: 0
    property real chaos: 35
    property var custom_presets: null
    property bool gen_pulse_phase: false
    property bool has_input_file: false
    property bool is_generating: false
    property int preset_grid_mode: 0
    property var presets: null
    property var preview_chain: null
    property bool preview_is_random: false
    property real progress: 0
    property string progress_stage: ""
    property string seed_text: ""
    property real stretch_intensity: 30
    property string stretch_label: "Stretch"
    property string stretch_unit: "x"
    property var styles: null
    property real target_duration: 3

    signal edit(string name, var value)
    signal cancel_clicked()
    signal clear_chain_preset()
    signal custom_preset_selected(int index)
    signal delete_custom_preset(int index)
    signal generate_clicked()
    signal open_file_clicked()
    signal open_chain_seed_in_custom()
    signal open_save_preset_modal()
    signal ambient_param_changed()
    signal preset_selected(int index)
    signal request_delete_custom_preset(int index)
    signal ambient_slider_changed()
    signal style_selected(int index)

    HostLoader {
        objectName: "PromptSlot"
        anchors.fill: parent
        active: !ambient.has_input_file
        host: ambient
        sourceComponent: Component {
            ImportPrompt { onImport_clicked: ((parent as HostLoader).host as AmbientView).open_file_clicked() }
        }
    }
    HostLoader {
        objectName: "PageSlot"
        anchors.fill: parent
        active: ambient.has_input_file
        host: ambient
        sourceComponent: Component { AmbientPage { view: (parent as HostLoader).host } }
    }
}
