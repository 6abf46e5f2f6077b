// Components in this file read its ids. "pragma ComponentBehavior: Bound" would declare
// that, but it binds every component of the file and Qt 6.4's Loader cannot create bound
// components, so each line that reads an id from inside a component, and only that line,
// is marked for qmllint.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantelo

// The Custom page: seed toolbar, the chain with its "Add Module" and duration rows in a
// scroll view, and the generate bar. It shows what its host binds in and fires its
// callbacks out; every decision is the controller's.
Rectangle {
    id: page
    objectName: "ProModeView"
    color: "transparent"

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
    signal pro_move_item(int from_index, int to_index)
    signal pro_param_changed(int item_index, int param_index, real value)
    signal pro_remove_item(int item_index)
    signal pro_roll_phase_seed(int item_index, int param_index)
    signal pro_roll_seed()
    signal open_save_preset_modal()
    signal pro_seed_clear()
    signal pro_seed_random()
    signal pro_stereo_spread_changed(int item_index, real value)
    signal pro_toggle_bypass(int item_index)
    signal pro_toggle_expand(int item_index)

    readonly property bool has_chain: chain !== null && chain !== undefined && chain.count > 0
    readonly property bool needs_source: has_chain && !pro_has_source
    readonly property bool show_generate_hint: has_chain && (!has_input_file || needs_source)
    readonly property string generate_hint_text: has_input_file ? "Add a source module to generate"
                                                                : "Import an audio file to generate"

    ColumnLayout {
        id: pro_body
        anchors.fill: parent
        spacing: 0

        // Seed toolbar
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 62
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                anchors.topMargin: 13
                anchors.bottomMargin: 13
                spacing: 10
                Item { Layout.preferredWidth: 0 }
                Loader {
                    objectName: "CopySeedButton"
                    active: page.has_chain
                    visible: active
                    sourceComponent: CopySeedButton { onActivated: page.copy_pro_seed_clicked() } // qmllint disable unqualified
                }
                SeedPill {
                    objectName: "EditSeedButton"
                    icon_name: "pencil"
                    label: "Edit Seed"
                    onActivated: page.open_seed_modal()
                }
                SeedToolButton {
                    objectName: "RollSeedButton"
                    icon_name: "die"; icon_size: 22; tint: Theme.text
                    tooltip: "Roll a random seed"
                    onActivated: page.pro_seed_random()
                }
                Loader {
                    objectName: "SaveChainButton"
                    active: page.has_chain
                    visible: active
                    sourceComponent: SeedToolButton {
                        icon_name: "download_tray"; icon_size: 18; tint: Theme.text
                        tooltip: "Save chain as preset"
                        onActivated: page.open_save_preset_modal() // qmllint disable unqualified
                    }
                }
                Loader {
                    objectName: "ClearChainButton"
                    active: page.pro_seed_text !== ""
                    visible: active
                    sourceComponent: SeedToolButton {
                        icon_name: "close"; icon_size: 16
                        tint: hovered ? Theme.danger : Theme.text_muted
                        animate_tint: true
                        hover_color: Recipes.with_alpha(Theme.text_muted, 0.12)
                        press_color: Recipes.with_alpha(Theme.text_muted, 0.2)
                        tooltip: "Clear seed and chain"
                        onActivated: page.pro_seed_clear() // qmllint disable unqualified
                    }
                }
                Item { Layout.fillWidth: true }
            }
        }

        // Chain scroll view: wheel and scroll bar scroll it, a mouse drag does not pan it.
        Flickable {
            id: chain_view
            objectName: "ChainScrollView"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 50
            clip: true
            interactive: false
            boundsBehavior: Flickable.StopAtBounds
            contentWidth: width
            // The column sits 16 down and keeps 16 below itself.
            contentHeight: Math.max(16 + chain_column.implicitHeight + 16, height)
            // The bar shows whenever the chain is taller than the view, before any
            // scrolling, so a long or opened chain says that more lies below.
            ScrollBar.vertical: ScrollBar {
                id: chain_scroll_bar
                objectName: "ChainScrollBar"
                policy: chain_view.contentHeight > chain_view.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }
            WheelHandler {
                acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
                onWheel: event => {
                    const dy = event.pixelDelta.y !== 0 ? event.pixelDelta.y : event.angleDelta.y / 120 * 48
                    chain_view.contentY = Math.max(0, Math.min(chain_view.contentHeight - chain_view.height, chain_view.contentY - dy))
                }
            }

            ColumnLayout {
                id: chain_column
                x: 16
                y: 16
                width: chain_view.width - 32
                // Only the empty-chain card stretches; a chain's cells stack from the top.
                height: page.has_chain ? implicitHeight : Math.max(implicitHeight, chain_view.height - 32)
                spacing: 16
                Loader {
                    id: chain_host
                    objectName: "ChainHost"
                    active: page.has_chain
                    visible: active
                    Layout.fillWidth: true
                    Layout.preferredHeight: item ? item.implicitHeight : 0
                    sourceComponent: ChainBuilder {
                        width: chain_column.width // qmllint disable unqualified
                        chain: page.chain // qmllint disable unqualified
                        chain_params: page.chain_params // qmllint disable unqualified
                        visible_top: chain_view.contentY - chain_column.y - chain_host.y // qmllint disable unqualified
                        visible_bottom: visible_top + chain_view.height // qmllint disable unqualified
                        onMove_item: (from_index, to_index) => page.pro_move_item(from_index, to_index)
                        onParam_changed: (item_index, param_index, value) => page.pro_param_changed(item_index, param_index, value)
                        onRemove_item: item_index => page.pro_remove_item(item_index)
                        onRoll_phase_seed: (item_index, param_index) => page.pro_roll_phase_seed(item_index, param_index)
                        onStereo_spread_changed: (item_index, value) => page.pro_stereo_spread_changed(item_index, value)
                        onToggle_bypass: item_index => page.pro_toggle_bypass(item_index)
                        onToggle_expand: item_index => page.pro_toggle_expand(item_index)
                    }
                }
                Loader {
                    objectName: "EmptyChainCard"
                    active: !page.has_chain
                    visible: active
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumHeight: item ? item.implicitHeight : 0
                    sourceComponent: EmptyChainCard {
                        onRoll_seed: page.pro_roll_seed() // qmllint disable unqualified
                        onAdd_manually: page.showing_catalog = true // qmllint disable unqualified
                    }
                }
                Loader {
                    objectName: "AddModuleRow"
                    active: page.has_chain
                    visible: active
                    Layout.fillWidth: true
                    Layout.preferredHeight: 44
                    sourceComponent: AddModuleRow { onToggled: page.showing_catalog = !page.showing_catalog } // qmllint disable unqualified
                }
                Loader {
                    objectName: "DurationRow"
                    active: page.has_chain
                    visible: active
                    Layout.fillWidth: true
                    Layout.preferredHeight: 56
                    sourceComponent: DurationRow {
                        duration: page.pro_duration // qmllint disable unqualified
                        onDuration_changed: value => page.pro_duration = value
                    }
                }
                Item { Layout.preferredHeight: 16 }
            }
        }

        Rectangle {
            objectName: "ChainDivider"
            visible: page.has_chain
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Theme.border
        }
        Loader {
            objectName: "GenerateHintChip"
            active: page.show_generate_hint
            visible: active
            Layout.fillWidth: true
            Layout.preferredHeight: 28
            sourceComponent: GenerateHintChip { text: page.generate_hint_text } // qmllint disable unqualified
        }
        Loader {
            objectName: "GenerateBar"
            active: page.has_chain
            visible: active
            Layout.fillWidth: true
            Layout.preferredHeight: item ? item.bar_height : 0
            sourceComponent: GenerateBar {
                page_width: page.width // qmllint disable unqualified
                is_generating: page.is_generating // qmllint disable unqualified
                has_input_file: page.has_input_file // qmllint disable unqualified
                needs_source: page.needs_source // qmllint disable unqualified
                progress: page.progress // qmllint disable unqualified
                progress_stage: page.progress_stage // qmllint disable unqualified
                gen_pulse_phase: page.gen_pulse_phase // qmllint disable unqualified
                onGenerate: page.generate_pro_clicked() // qmllint disable unqualified
                onCancel: page.cancel_clicked() // qmllint disable unqualified
            }
        }
    }
}
