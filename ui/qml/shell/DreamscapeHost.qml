import QtQuick
import Vantelo

// Shows the Dreamscape page while the window is in Dreamscape mode: fades it in from 8 px
// below each time it is shown, ties its inputs to the window's properties and its actions
// to the window's callbacks.
Item {
    id: host
    objectName: "DreamscapeHost"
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

    AmbientView {
        x: 0; y: (1 - host.reveal) * 8
        width: host.width; height: host.height
        active_chain_preset_id: MainWindow.active_chain_preset_id
        active_chain_preset_name: MainWindow.active_chain_preset_name
        active_chain_seed: MainWindow.active_chain_seed
        brightness: MainWindow.brightness
        chaos: MainWindow.chaos
        custom_presets: MainWindow.custom_presets
        gen_pulse_phase: MainWindow.gen_pulse_phase
        has_input_file: MainWindow.has_input_file
        is_generating: MainWindow.is_generating
        preset_grid_mode: MainWindow.preset_grid_mode
        presets: MainWindow.presets
        preview_chain: MainWindow.preview_chain
        preview_is_random: MainWindow.preview_is_random
        progress: MainWindow.progress
        progress_stage: MainWindow.progress_stage
        seed_text: MainWindow.seed_text
        stretch_intensity: MainWindow.stretch_intensity
        stretch_label: MainWindow.stretch_label
        stretch_unit: MainWindow.stretch_unit
        styles: MainWindow.styles
        target_duration: MainWindow.target_duration

        onEdit: (name, value) => MainWindow[name] = value
        onCancel_clicked: MainWindow.invoke_cancel_clicked()
        onClear_chain_preset: MainWindow.invoke_clear_chain_preset()
        onCustom_preset_selected: i => MainWindow.invoke_custom_preset_selected(i)
        onDelete_custom_preset: i => MainWindow.invoke_delete_custom_preset(i)
        onGenerate_clicked: MainWindow.invoke_generate_clicked()
        onOpen_file_clicked: MainWindow.invoke_open_file_clicked()
        onOpen_chain_seed_in_custom: MainWindow.invoke_open_chain_seed_in_custom()
        onOpen_save_preset_modal: MainWindow.invoke_open_save_preset_modal()
        onAmbient_param_changed: MainWindow.invoke_ambient_param_changed()
        onPreset_selected: i => MainWindow.invoke_preset_selected(i)
        onRequest_delete_custom_preset: i => MainWindow.invoke_request_delete_custom_preset(i)
        onAmbient_slider_changed: MainWindow.invoke_ambient_slider_changed()
        onStyle_selected: i => MainWindow.invoke_style_selected(i)
    }
}
