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
    property real pro_duration // the window's, through the host's link: no start of its own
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
    // What the chain builder reads of the scroll view it sits in.
    readonly property real chain_column_width: chain_column.width
    readonly property real chain_visible_top: chain_view.contentY - chain_column.y - chain_host.y
    readonly property real chain_view_height: chain_view.height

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
                HostLoader {
                    objectName: "CopySeedButton"
                    active: page.has_chain
                    visible: active
                    host: page
                    sourceComponent: CopySeedButton {
                        readonly property ProModeView host: (parent as HostLoader).host as ProModeView
                        onActivated: host.copy_pro_seed_clicked()
                    }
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
                HostLoader {
                    objectName: "SaveChainButton"
                    active: page.has_chain
                    visible: active
                    host: page
                    sourceComponent: SeedToolButton {
                        readonly property ProModeView host: (parent as HostLoader).host as ProModeView
                        icon_name: "download_tray"; icon_size: 18; tint: Theme.text
                        tooltip: "Save chain as preset"
                        onActivated: host.open_save_preset_modal()
                    }
                }
                HostLoader {
                    objectName: "ClearChainButton"
                    active: page.pro_seed_text !== ""
                    visible: active
                    host: page
                    sourceComponent: SeedToolButton {
                        readonly property ProModeView host: (parent as HostLoader).host as ProModeView
                        icon_name: "close"; icon_size: 16
                        tint: hovered ? Theme.danger : Theme.text_muted
                        animate_tint: true
                        hover_color: Recipes.with_alpha(Theme.text_muted, 0.12)
                        press_color: Recipes.with_alpha(Theme.text_muted, 0.2)
                        tooltip: "Clear seed and chain"
                        onActivated: host.pro_seed_clear()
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
                HostLoader {
                    id: chain_host
                    objectName: "ChainHost"
                    active: page.has_chain
                    host: page
                    visible: active
                    Layout.fillWidth: true
                    Layout.preferredHeight: item ? (item as Item).implicitHeight : 0
                    sourceComponent: ChainBuilder {
                        readonly property ProModeView host: (parent as HostLoader).host as ProModeView
                        width: host.chain_column_width
                        chain: host.chain
                        chain_params: host.chain_params
                        visible_top: host.chain_visible_top
                        visible_bottom: visible_top + host.chain_view_height
                        onMove_item: (from_index, to_index) => host.pro_move_item(from_index, to_index)
                        onParam_changed: (item_index, param_index, value) => host.pro_param_changed(item_index, param_index, value)
                        onRemove_item: item_index => host.pro_remove_item(item_index)
                        onRoll_phase_seed: (item_index, param_index) => host.pro_roll_phase_seed(item_index, param_index)
                        onStereo_spread_changed: (item_index, value) => host.pro_stereo_spread_changed(item_index, value)
                        onToggle_bypass: item_index => host.pro_toggle_bypass(item_index)
                        onToggle_expand: item_index => host.pro_toggle_expand(item_index)
                    }
                }
                HostLoader {
                    objectName: "EmptyChainCard"
                    active: !page.has_chain
                    host: page
                    visible: active
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumHeight: item ? (item as Item).implicitHeight : 0
                    sourceComponent: EmptyChainCard {
                        readonly property ProModeView host: (parent as HostLoader).host as ProModeView
                        onRoll_seed: host.pro_roll_seed()
                        onAdd_manually: host.showing_catalog = true
                    }
                }
                HostLoader {
                    objectName: "AddModuleRow"
                    active: page.has_chain
                    visible: active
                    host: page
                    Layout.fillWidth: true
                    Layout.preferredHeight: 44
                    sourceComponent: AddModuleRow {
                        readonly property ProModeView host: (parent as HostLoader).host as ProModeView
                        onToggled: host.showing_catalog = !host.showing_catalog
                    }
                }
                HostLoader {
                    objectName: "DurationRow"
                    active: page.has_chain
                    visible: active
                    host: page
                    Layout.fillWidth: true
                    Layout.preferredHeight: 56
                    sourceComponent: DurationRow {
                        readonly property ProModeView host: (parent as HostLoader).host as ProModeView
                        duration: host.pro_duration
                        onDuration_changed: value => host.pro_duration = value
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
        HostLoader {
            objectName: "GenerateHintChip"
            active: page.show_generate_hint
            visible: active
            host: page
            Layout.fillWidth: true
            Layout.preferredHeight: 28
            sourceComponent: GenerateHintChip { text: ((parent as HostLoader).host as ProModeView).generate_hint_text }
        }
        HostLoader {
            objectName: "GenerateBar"
            active: page.has_chain
            visible: active
            host: page
            Layout.fillWidth: true
            Layout.preferredHeight: item ? (item as GenerateBar).bar_height : 0
            sourceComponent: GenerateBar {
                readonly property ProModeView host: (parent as HostLoader).host as ProModeView
                page_width: host.width
                is_generating: host.is_generating
                has_input_file: host.has_input_file
                needs_source: host.needs_source
                progress: host.progress
                progress_stage: host.progress_stage
                gen_pulse_phase: host.gen_pulse_phase
                onGenerate: host.generate_pro_clicked()
                onCancel: host.cancel_clicked()
            }
        }
    }
}
