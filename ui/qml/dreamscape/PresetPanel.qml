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
    Loader {
        id: grid_slot
        objectName: "GridSlot"
        y: 32 + 12
        width: panel.width; height: Math.max(0, panel.height - y)
        sourceComponent: panel.preset_grid_mode === 0 ? preset_grid
                       : panel.preset_grid_mode === 1 ? style_grid
                       : panel.preset_grid_mode === 2 ? saved_grid : null
    }

    // Qt 6.4's Loader cannot create components bound to this file ("pragma ComponentBehavior:
    // Bound"), so each grid is handed the panel's rows, layout and callbacks on marked lines.
    Component {
        id: preset_grid
        PanelCardGrid {
            objectName: "PresetGrid"
            entries: panel.presets; onPicked: index => panel.preset_selected(index) // qmllint disable unqualified
            card_width: panel.card_width; column_step: panel.column_step; columns: panel.columns // qmllint disable unqualified
        }
    }
    Component {
        id: style_grid
        PanelCardGrid {
            objectName: "StyleGrid"
            style_role: "id"
            entries: panel.styles; onPicked: index => panel.style_selected(index) // qmllint disable unqualified
            card_width: panel.card_width; column_step: panel.column_step; columns: panel.columns // qmllint disable unqualified
        }
    }
    Component {
        id: saved_grid
        SavedPresetGrid {
            entries: panel.custom_presets; onPicked: index => panel.custom_preset_selected(index) // qmllint disable unqualified
            onDelete_requested: index => panel.request_delete_custom_preset(index) // qmllint disable unqualified
            onSave_current: panel.open_save_preset_modal() // qmllint disable unqualified
            card_width: panel.card_width; column_step: panel.column_step; columns: panel.columns // qmllint disable unqualified
        }
    }
}
