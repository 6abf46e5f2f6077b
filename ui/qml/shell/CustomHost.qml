import QtQuick
import Vantelo

// Holds the Custom page while its mode is selected: fades it in each time it is shown and
// links each of its members to the MainWindow member of the same name.
Item {
    id: host
    objectName: "CustomHost"
    property real reveal: 0
    opacity: reveal
    layer.enabled: reveal < 1

    Component.onCompleted: fade_in.start()
    onVisibleChanged: if (visible) fade_in.restart()
    NumberAnimation {
        id: fade_in
        target: host; property: "reveal"; from: 0; to: 1; duration: 300
        easing.type: Easing.BezierSpline; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
    }

    ProModeView {
        id: page
        x: 0
        y: (1 - host.reveal) * 8
        width: host.width
        height: host.height

        chain: MainWindow.chain
        chain_params: MainWindow.chain_params
        gen_pulse_phase: MainWindow.gen_pulse_phase
        has_input_file: MainWindow.has_input_file
        pro_has_source: MainWindow.pro_has_source
        is_generating: MainWindow.is_generating
        progress: MainWindow.progress
        progress_stage: MainWindow.progress_stage

        onPro_durationChanged: MainWindow.pro_duration = pro_duration
        onPro_seed_textChanged: MainWindow.pro_seed_text = pro_seed_text
        onShowing_catalogChanged: MainWindow.showing_catalog = showing_catalog

        onCancel_clicked: MainWindow.invoke_cancel_clicked()
        onCopy_pro_seed_clicked: MainWindow.invoke_copy_pro_seed_clicked()
        onOpen_seed_modal: MainWindow.invoke_open_seed_modal()
        onGenerate_pro_clicked: MainWindow.invoke_generate_pro_clicked()
        onPro_move_item: (from, to) => MainWindow.invoke_pro_move_item(from, to)
        onPro_param_changed: (item, parameter, value) => MainWindow.invoke_pro_param_changed(item, parameter, value)
        onPro_remove_item: (item) => MainWindow.invoke_pro_remove_item(item)
        onPro_roll_phase_seed: (item, parameter) => MainWindow.invoke_pro_roll_phase_seed(item, parameter)
        onPro_roll_seed: MainWindow.invoke_pro_roll_seed()
        onOpen_save_preset_modal: MainWindow.invoke_open_save_preset_modal()
        onPro_seed_clear: MainWindow.invoke_pro_seed_clear()
        onPro_seed_random: MainWindow.invoke_pro_seed_random()
        onPro_stereo_spread_changed: (item, spread) => MainWindow.invoke_pro_stereo_spread_changed(item, spread)
        onPro_toggle_bypass: (item) => MainWindow.invoke_pro_toggle_bypass(item)
        onPro_toggle_expand: (item) => MainWindow.invoke_pro_toggle_expand(item)
    }
    Binding { target: page; property: "pro_duration"; value: MainWindow.pro_duration }
    Binding { target: page; property: "pro_seed_text"; value: MainWindow.pro_seed_text }
    Binding { target: page; property: "showing_catalog"; value: MainWindow.showing_catalog }
}
