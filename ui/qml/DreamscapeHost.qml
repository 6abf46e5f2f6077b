import QtQuick
import Vantelo

// Holds the Dreamscape page while its mode is selected: fades it in on every creation and
// links each of its members to the MainWindow member of the same name, so every value
// that must outlive a mode switch lives in the window.
Item {
    id: host
    objectName: "DreamscapeHost"
    property real reveal: 0
    opacity: reveal
    layer.enabled: reveal < 1   // the page fades as one picture, not element by element

    NumberAnimation on reveal {
        from: 0; to: 1; duration: 300
        easing.type: Easing.BezierSpline; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
    }

    AmbientView {
        id: page
        x: 0
        y: (1 - host.reveal) * 8
        width: host.width
        height: host.height

        active_chain_preset_id: MainWindow.active_chain_preset_id
        active_chain_preset_name: MainWindow.active_chain_preset_name
        active_chain_seed: MainWindow.active_chain_seed
        custom_presets: MainWindow.custom_presets
        gen_pulse_phase: MainWindow.gen_pulse_phase
        has_input_file: MainWindow.has_input_file
        is_generating: MainWindow.is_generating
        presets: MainWindow.presets
        preview_chain: MainWindow.preview_chain
        preview_is_random: MainWindow.preview_is_random
        progress: MainWindow.progress
        progress_stage: MainWindow.progress_stage
        stretch_label: MainWindow.stretch_label
        stretch_unit: MainWindow.stretch_unit
        styles: MainWindow.styles

        // Two-way links: the window's value is pushed in (also after the page wrote its
        // own), and every change on the page is written back.
        onBrightnessChanged: MainWindow.brightness = brightness
        onChaosChanged: MainWindow.chaos = chaos
        onPreset_grid_modeChanged: MainWindow.preset_grid_mode = preset_grid_mode
        onSeed_textChanged: MainWindow.seed_text = seed_text
        onStretch_intensityChanged: MainWindow.stretch_intensity = stretch_intensity
        onTarget_durationChanged: MainWindow.target_duration = target_duration

        onCancel_clicked: MainWindow.invoke_cancel_clicked()
        onClear_chain_preset: MainWindow.invoke_clear_chain_preset()
        onCustom_preset_selected: (index) => MainWindow.invoke_custom_preset_selected(index)
        onDelete_custom_preset: (index) => MainWindow.invoke_delete_custom_preset(index)
        onGenerate_clicked: MainWindow.invoke_generate_clicked()
        onOpen_file_clicked: MainWindow.invoke_open_file_clicked()
        onOpen_chain_seed_in_custom: MainWindow.invoke_open_chain_seed_in_custom()
        onOpen_save_preset_modal: MainWindow.invoke_open_save_preset_modal()
        onAmbient_param_changed: MainWindow.invoke_ambient_param_changed()
        onPreset_selected: (index) => MainWindow.invoke_preset_selected(index)
        onRequest_delete_custom_preset: (index) => MainWindow.invoke_request_delete_custom_preset(index)
        onAmbient_slider_changed: MainWindow.invoke_ambient_slider_changed()
        onStyle_selected: (index) => MainWindow.invoke_style_selected(index)
    }
    Binding { target: page; property: "brightness"; value: MainWindow.brightness }
    Binding { target: page; property: "chaos"; value: MainWindow.chaos }
    Binding { target: page; property: "preset_grid_mode"; value: MainWindow.preset_grid_mode }
    Binding { target: page; property: "seed_text"; value: MainWindow.seed_text }
    Binding { target: page; property: "stretch_intensity"; value: MainWindow.stretch_intensity }
    Binding { target: page; property: "target_duration"; value: MainWindow.target_duration }
}
