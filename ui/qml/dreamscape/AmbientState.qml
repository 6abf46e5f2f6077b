import QtQuick

// What the Dreamscape view is to the page it shows: the values it is handed and the signals
// it reports through. The view (AmbientView) is one; the page names this type, so every
// read it makes of its view is checked without the view and its page needing each other.
// The four sliders' values have no start of their own: the host links them to the window's,
// whose start values are the only ones.
Item {
    property string active_chain_preset_id: ""
    property string active_chain_preset_name: ""
    property string active_chain_seed: ""
    property real brightness
    property real chaos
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
    property real stretch_intensity
    property string stretch_label: "Stretch"
    property string stretch_unit: "x"
    property var styles: null
    property real target_duration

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
}
