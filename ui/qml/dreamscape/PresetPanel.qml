import QtQuick
import Vantelo

// The Presets / Styles / Saved chooser of the Dreamscape page: a tab bar and the grid of the
// open tab. Only the tab bar changes the open tab (through `mode_picked`); every other
// choice leaves as a callback with the card's row.
Item {
    id: panel
    objectName: "PresetPanel"
    property var presets: null
    property var styles: null
    property var custom_presets: null
    property int preset_grid_mode: 0
    signal mode_picked(int mode)
    signal preset_selected(int index)
    signal style_selected(int index)
    signal custom_preset_selected(int index)
    signal request_delete_custom_preset(int index)
    signal open_save_preset_modal()

    readonly property real avail: width - 8
    readonly property int columns: avail < 150 ? 1 : Math.max(1, Math.floor((avail + 10) / 160))
    readonly property real card_width: Math.min((Math.max(avail, 150) - (columns - 1) * 10) / columns, 190)
    readonly property real column_step: columns <= 1 ? 0 : (Math.max(avail, 150) - card_width * columns) / (columns - 1) + card_width
    readonly property real tab_width: width < 300 ? (width - 6) / 3 : 98

    implicitHeight: 164
    // The tab bar and one whole row of cards at their shortest (icon and name, as CardGrid
    // draws a card in a low grid): the least height the page gives the panel.
    readonly property real least_height: 32 + 12 + 56
    // A page too short for the panel's 164 gives it less: the grid shrinks and scrolls, and
    // nothing of the panel may draw (or take a click) outside the place it was given.
    clip: true

    PresetTabBar {
        width: Math.min(panel.width, 300)
        mode: panel.preset_grid_mode
        tab_width: panel.tab_width
        onMode_picked: mode => panel.mode_picked(mode)
    }

    // One grid at a time, created afresh (scrolled to the top) on each visit of its tab.
    HostLoader {
        id: grid_slot
        objectName: "GridSlot"
        host: panel
        y: 32 + 12
        width: panel.width; height: Math.max(0, panel.height - y)
        sourceComponent: panel.preset_grid_mode === 0 ? preset_grid
                       : panel.preset_grid_mode === 1 ? style_grid
                       : panel.preset_grid_mode === 2 ? saved_grid : null
    }

    Component {
        id: preset_grid
        PanelCardGrid {
            objectName: "PresetGrid"
            readonly property PresetPanel host: (parent as HostLoader).host as PresetPanel
            entries: host.presets; onPicked: index => host.preset_selected(index)
            card_width: host.card_width; column_step: host.column_step; columns: host.columns
        }
    }
    Component {
        id: style_grid
        PanelCardGrid {
            objectName: "StyleGrid"
            style_role: "id"
            readonly property PresetPanel host: (parent as HostLoader).host as PresetPanel
            entries: host.styles; onPicked: index => host.style_selected(index)
            card_width: host.card_width; column_step: host.column_step; columns: host.columns
        }
    }
    Component {
        id: saved_grid
        SavedPresetGrid {
            readonly property PresetPanel host: (parent as HostLoader).host as PresetPanel
            entries: host.custom_presets; onPicked: index => host.custom_preset_selected(index)
            onDelete_requested: index => host.request_delete_custom_preset(index)
            onSave_current: host.open_save_preset_modal()
            card_width: host.card_width; column_step: host.column_step; columns: host.columns
        }
    }
}
