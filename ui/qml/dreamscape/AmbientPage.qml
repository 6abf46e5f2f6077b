import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantelo

// The loaded face of the Dreamscape view: preset panel and chain preview on top, the
// PARAMETERS card with the chain banner and the four rows, the Generate button at the foot.
Item {
    id: page
    objectName: "AmbientPage"
    required property AmbientState view
    readonly property string stage_text: view.progress_stage
    readonly property bool chain_active: view.active_chain_preset_id !== ""
    readonly property real generate_height: generate.generate_height
    readonly property real generate_inner_width: width - 32
    // The least the top section takes: its margins, the preset panel with one whole row of
    // cards, and the chain bar. A page too short for that and the PARAMETERS card scrolls.
    readonly property real least_top_height: 16 + panel.least_height + 10 + 24 + 4

    // A user move: write the value first, then tell the controller.
    function user_moved(name, value, is_slider) {
        view.edit(name, value)
        view.ambient_param_changed()
        if (is_slider)
            view.ambient_slider_changed()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The top section and the PARAMETERS card, which scroll together when the page is
        // too short for both (a chain's banner at the smallest window): the Generate button
        // below them stays where it is.
        Flickable {
            id: body
            objectName: "PageScroll"
            readonly property bool overflows: contentHeight > height
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 0
            contentWidth: width
            contentHeight: Math.max(height, page.least_top_height + parameters.Layout.minimumHeight)
            interactive: false
            boundsBehavior: Flickable.StopAtBounds
            clip: overflows
            // Shown whenever the page is taller than its place, so it says that more lies below.
            ScrollBar.vertical: ScrollBar {
                objectName: "PageScrollBar"
                policy: body.overflows ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }
            WheelScroll { view: body; enabled: body.overflows }

            ColumnLayout {
                width: body.width
                height: body.contentHeight
                spacing: 0

                // The top section takes what the card leaves, and never less than one whole
                // row of preset cards needs (the page scrolls instead).
                Item {
                    objectName: "TopSection"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumHeight: 0
                    clip: true
                    PresetPanel {
                        id: panel
                        x: 16; y: 16
                        width: page.width - 32
                        height: Math.max(0, parent.height - 16 - 10 - 24 - 4)
                        presets: page.view.presets
                        styles: page.view.styles
                        custom_presets: page.view.custom_presets
                        preset_grid_mode: page.view.preset_grid_mode
                        onMode_picked: mode => page.view.edit("preset_grid_mode", mode)
                        onPreset_selected: i => page.view.preset_selected(i)
                        onStyle_selected: i => page.view.style_selected(i)
                        onCustom_preset_selected: i => page.view.custom_preset_selected(i)
                        onRequest_delete_custom_preset: i => page.view.request_delete_custom_preset(i)
                        onOpen_save_preset_modal: page.view.open_save_preset_modal()
                    }
                    ChainPreviewBar {
                        x: 16; y: panel.y + panel.height + 10
                        width: page.width - 32; height: 24
                        preview_chain: page.view.preview_chain
                        preview_is_random: page.view.preview_is_random
                    }
                }

                Item {
                    id: parameters
                    objectName: "ParametersSection"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 16 + card.height + 16
                    Layout.minimumHeight: 16 + card.height + 16
                    BoxShadow { shape: card; corner_radius: 16; blur: 14; offset_y: 6; color: Theme.shadow_card }
                    Rectangle {
                        id: card
                        objectName: "ParametersCard"
                        x: 16; y: 16
                        width: page.width - 32
                        height: card_column.implicitHeight + 32
                        radius: 16
                        color: Recipes.with_alpha(Theme.card, 0.55)
                        // The sheen: only the top corners are rounded, so a taller rounded rectangle
                        // is cut to the top 24.
                        Item {
                            width: card.width; height: 24
                            clip: true
                            Rectangle {
                                width: card.width; height: 48
                                radius: 16
                                gradient: Gradient {
                                    GradientStop { position: 0; color: Theme.sheen_faint }
                                    GradientStop { position: 0.5; color: Theme.sheen_end }
                                }
                            }
                        }
                        ColumnLayout {
                            id: card_column
                            x: 16; y: 16
                            width: card.width - 32
                            spacing: 12
                            Text {
                                text: "PARAMETERS"; textFormat: Text.PlainText
                                maximumLineCount: 1
                                font.pixelSize: 11; font.weight: 600; font.letterSpacing: 1.2
                                color: Theme.text_subtle
                            }
                            HostLoader {
                                objectName: "BannerSlot"
                                active: page.chain_active
                                visible: active
                                host: page
                                Layout.fillWidth: true
                                Layout.preferredHeight: active ? 52 : 0
                                sourceComponent: Component {
                                    ChainBanner {
                                        readonly property AmbientPage host: (parent as HostLoader).host as AmbientPage
                                        preset_name: host.view.active_chain_preset_name
                                        seed: host.view.active_chain_seed
                                        onClear_clicked: host.view.clear_chain_preset()
                                        onSeed_clicked: host.view.open_chain_seed_in_custom()
                                    }
                                }
                            }
                            ParameterRow {
                                objectName: "VariationRow"
                                label: "Variation"; icon: "tornado"
                                value: page.view.chaos
                                minimum: SliderRanges.chaos_low; maximum: SliderRanges.chaos_high
                                value_text: Readouts.stored_whole_text(value)
                                word: Readouts.variation_word(value)
                                disabled: page.chain_active
                                onChanged: v => page.user_moved("chaos", v, true)
                            }
                            ParameterRow {
                                objectName: "BrightnessRow"
                                label: "Brightness"; icon: "sun"
                                value: page.view.brightness
                                minimum: SliderRanges.brightness_low; maximum: SliderRanges.brightness_high
                                value_text: Readouts.stored_whole_text(value)
                                prefix: value > 0 ? "+" : ""
                                word: Readouts.brightness_word(value)
                                disabled: page.chain_active
                                onChanged: v => page.user_moved("brightness", v, true)
                            }
                            ParameterRow {
                                objectName: "StretchRow"
                                label: page.view.stretch_label; icon: "arrows_left_right"
                                value: page.view.stretch_intensity
                                minimum: SliderRanges.stretch_low; maximum: SliderRanges.stretch_high
                                value_text: Readouts.stored_whole_text(value)
                                suffix: page.view.stretch_unit !== "" ? " " + page.view.stretch_unit : ""
                                disabled: page.chain_active
                                onChanged: v => page.user_moved("stretch_intensity", v, true)
                            }
                            ParameterRow {
                                objectName: "DurationRow"
                                label: "Duration"; icon: "clock"
                                value: page.view.target_duration
                                minimum: SliderRanges.dreamscape_low; maximum: SliderRanges.dreamscape_high
                                value_text: Readouts.minutes_text(value)
                                suffix: " min"
                                onChanged: v => page.user_moved("target_duration", v, false)
                            }
                        }
                    }
                }
            }
        }

        Item {
            objectName: "GenerateArea"
            Layout.fillWidth: true
            Layout.preferredHeight: generate.generate_height + 16
            Layout.minimumHeight: generate.generate_height + 16
            Layout.maximumHeight: generate.generate_height + 16
            GenerateButton {
                id: generate
                x: 16; y: 8
                width: page.width - 32
                is_generating: page.view.is_generating
                gen_pulse_phase: page.view.gen_pulse_phase
                progress: page.view.progress
                progress_stage: page.view.progress_stage
                onGenerate_clicked: page.view.generate_clicked()
                onCancel_clicked: page.view.cancel_clicked()
            }
        }
    }
}
