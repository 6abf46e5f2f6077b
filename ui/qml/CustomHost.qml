import QtQuick
import Vantelo

// Shows the Custom page bound to the window: its inputs one way, the duration, the seed
// text and the catalog flag both ways, and every callback forwarded unchanged.
Item {
    id: host
    objectName: "CustomHost"

    ProModeView {
        id: view
        anchors.fill: parent
        chain: MainWindow.chain
        chain_params: MainWindow.chain_params
        gen_pulse_phase: MainWindow.gen_pulse_phase
        has_input_file: MainWindow.has_input_file
        pro_has_source: MainWindow.pro_has_source
        is_generating: MainWindow.is_generating
        progress: MainWindow.progress
        progress_stage: MainWindow.progress_stage

        Binding on pro_duration { value: MainWindow.pro_duration; restoreMode: Binding.RestoreNone }
        Binding on pro_seed_text { value: MainWindow.pro_seed_text; restoreMode: Binding.RestoreNone }
        Binding on showing_catalog { value: MainWindow.showing_catalog; restoreMode: Binding.RestoreNone }
        onPro_durationChanged: MainWindow.pro_duration = pro_duration
        onPro_seed_textChanged: MainWindow.pro_seed_text = pro_seed_text
        onShowing_catalogChanged: MainWindow.showing_catalog = showing_catalog

        onCancel_clicked: MainWindow.invoke_cancel_clicked()
        onCopy_pro_seed_clicked: MainWindow.invoke_copy_pro_seed_clicked()
        onOpen_seed_modal: MainWindow.invoke_open_seed_modal()
        onGenerate_pro_clicked: MainWindow.invoke_generate_pro_clicked()
        onPro_move_item: (from_index, to_index) => MainWindow.invoke_pro_move_item(from_index, to_index)
        onPro_param_changed: (item_index, param_index, value) => MainWindow.invoke_pro_param_changed(item_index, param_index, value)
        onPro_remove_item: item_index => MainWindow.invoke_pro_remove_item(item_index)
        onPro_roll_phase_seed: (item_index, param_index) => MainWindow.invoke_pro_roll_phase_seed(item_index, param_index)
        onPro_roll_seed: MainWindow.invoke_pro_roll_seed()
        onOpen_save_preset_modal: MainWindow.invoke_open_save_preset_modal()
        onPro_seed_clear: MainWindow.invoke_pro_seed_clear()
        onPro_seed_random: MainWindow.invoke_pro_seed_random()
        onPro_stereo_spread_changed: (item_index, value) => MainWindow.invoke_pro_stereo_spread_changed(item_index, value)
        onPro_toggle_bypass: item_index => MainWindow.invoke_pro_toggle_bypass(item_index)
        onPro_toggle_expand: item_index => MainWindow.invoke_pro_toggle_expand(item_index)
    }
}
