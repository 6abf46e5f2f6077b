// Components in this file read its ids. "pragma ComponentBehavior: Bound" would declare
// that, but it binds every component of the file and Qt 6.4's Loader cannot create bound
// components, so each line that reads an id from inside a component, and only that line,
// is marked for qmllint.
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
    readonly property real indicator_x: 3 + tab_width * preset_grid_mode

    implicitHeight: 164
    // A page too short for the panel's 164 gives it less: the grid shrinks and scrolls, and
    // nothing of the panel may draw (or take a click) outside the place it was given.
    clip: true

    Item {
        id: tab_bar
        objectName: "TabBar"
        width: Math.min(panel.width, 300); height: 32
        Rectangle { id: tab_bg; anchors.fill: parent; radius: 16; color: Qt.rgba(0, 0, 0, 0.28) }
        InsetShadow { anchors.fill: parent; corner_radius: 16; blur: 5; offset_y: 1; color: Qt.rgba(0, 0, 0, 0.3) }
        GradientBorder { anchors.fill: parent; radius: 16; brush: Recipes.track_lip() }
        BrushRect {
            objectName: "TabIndicator"
            x: panel.indicator_x; y: 3
            width: panel.tab_width; height: 26; radius: 13
            brush: Recipes.brand_pill()
            Behavior on x { NumberAnimation { duration: 250; easing.type: Easing.BezierSpline; easing.bezierCurve: Readouts.ease_out } }
        }
        Repeater {
            model: ["Presets", "Styles", "Saved"]
            Rectangle {
                id: tab
                required property int index
                required property string modelData
                readonly property bool selected: panel.preset_grid_mode === index // qmllint disable unqualified
                objectName: "Tab" + index
                x: 3 + index * panel.tab_width; y: 3 // qmllint disable unqualified
                width: panel.tab_width; height: 26; radius: 13 // qmllint disable unqualified
                color: !selected && tab_area.containsMouse ? Theme.overlay_hover : "transparent"
                Text {
                    anchors.fill: parent
                    text: tab.modelData; textFormat: Text.PlainText
                    font.pixelSize: 11; font.weight: 600
                    color: parent.selected ? Theme.text_bright : tab_area.containsMouse ? Readouts.brighter(Theme.text_secondary, 0.3) : Theme.text_secondary
                    horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                }
                MouseArea {
                    id: tab_area
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: if (!parent.selected) panel.mode_picked(tab.index) // qmllint disable unqualified
                }
            }
        }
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

    Component {
        id: preset_grid
        CardGrid {
            id: presets_grid
            objectName: "PresetGrid"
            row_count: Math.ceil((panel.presets ? panel.presets.count : 0) / panel.columns) // qmllint disable unqualified
            Repeater {
                model: panel.presets // qmllint disable unqualified
                PanelCard {
                    required property var model
                    required index
                    name: model.name; description: model.description
                    selected: model.selected; style_id: model.style_id
                    card_width: panel.card_width; column_step: panel.column_step; columns: panel.columns // qmllint disable unqualified
                    card_height: presets_grid.card_height; row_pitch: presets_grid.row_pitch // qmllint disable unqualified
                    onClicked: panel.preset_selected(index) // qmllint disable unqualified
                }
            }
        }
    }
    Component {
        id: style_grid
        CardGrid {
            id: styles_grid
            objectName: "StyleGrid"
            row_count: Math.ceil((panel.styles ? panel.styles.count : 0) / panel.columns) // qmllint disable unqualified
            Repeater {
                model: panel.styles // qmllint disable unqualified
                PanelCard {
                    required property var model
                    required index
                    name: model.name; description: model.description
                    selected: model.selected; style_id: model.id
                    card_width: panel.card_width; column_step: panel.column_step; columns: panel.columns // qmllint disable unqualified
                    card_height: styles_grid.card_height; row_pitch: styles_grid.row_pitch // qmllint disable unqualified
                    onClicked: panel.style_selected(index) // qmllint disable unqualified
                }
            }
        }
    }
    Component {
        id: saved_grid
        CardGrid {
            id: saved_grid_view
            objectName: "SavedPresetGrid"
            row_count: Math.ceil(((panel.custom_presets ? panel.custom_presets.count : 0) + 1) / panel.columns) // qmllint disable unqualified
            SaveCurrentCard {
                card_width: panel.card_width // qmllint disable unqualified
                card_height: saved_grid_view.card_height
                onClicked: panel.open_save_preset_modal() // qmllint disable unqualified
            }
            Repeater {
                model: panel.custom_presets // qmllint disable unqualified
                SavedPresetCard {
                    card_width: panel.card_width; column_step: panel.column_step; columns: panel.columns // qmllint disable unqualified
                    card_height: saved_grid_view.card_height; row_pitch: saved_grid_view.row_pitch // qmllint disable unqualified
                    // One row beyond each edge is made ahead of the scroll.
                    in_view: y + height > saved_grid_view.scroll_y - row_pitch // qmllint disable unqualified
                             && y < saved_grid_view.scroll_y + saved_grid_view.height + row_pitch
                    onClicked: panel.custom_preset_selected(index) // qmllint disable unqualified
                    onDelete_clicked: panel.request_delete_custom_preset(index) // qmllint disable unqualified
                }
            }
        }
    }
}
