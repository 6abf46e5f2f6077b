import QtQuick

// The Custom page. Its interface (values in, two-way values, callbacks out) is fixed here;
// CustomHost links every member to the MainWindow member of the same name.
Item {
    id: view
    objectName: "ProModeView"

    property var chain: null
    property var chain_params: null
    property bool gen_pulse_phase: false
    property bool has_input_file: false
    property bool pro_has_source: false
    property bool is_generating: false
    property real progress: 0
    property string progress_stage: ""
    property real pro_duration: 5
    property string pro_seed_text: ""
    property bool showing_catalog: false

    signal cancel_clicked()
    signal copy_pro_seed_clicked()
    signal open_seed_modal()
    signal generate_pro_clicked()
    signal pro_move_item(int from, int to)
    signal pro_param_changed(int item, int parameter, real value)
    signal pro_remove_item(int item)
    signal pro_roll_phase_seed(int item, int parameter)
    signal pro_roll_seed()
    signal open_save_preset_modal()
    signal pro_seed_clear()
    signal pro_seed_random()
    signal pro_stereo_spread_changed(int item, real spread)
    signal pro_toggle_bypass(int item)
    signal pro_toggle_expand(int item)
}
