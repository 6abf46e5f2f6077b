import QtQuick
import Vantelo

// What a tile of the Saved grid shows and where it stands: its row of `custom_presets`, its
// colours, pointer state and place in the grid. SavedPresetCard adds the face that draws it.
Item {
    // One row of `custom_presets`, handed over by the repeater.
    required property int index
    required property string name
    required property string style_id
    required property string date
    required property bool has_seed
    required property string icon
    required property string description
    required property bool has_chain
    required property int module_count
    required property bool active
    required property color seed_c1
    required property color seed_c2
    property real card_width: 150
    property real column_step: 0
    property int columns: 1
    // Set by the grid: shorter than 115 only in a grid too low for a whole card.
    property real card_height: 115
    property real row_pitch: 125
    property bool in_view: true
    signal clicked()
    signal delete_clicked()

    readonly property color accent: has_chain ? seed_c1 : StyleGradients.preset_top(style_id)
    // The face's pointer state, kept here so it reads the same with the face made or not.
    property bool pressed: false
    property bool hovered: false
    readonly property string state_name: active ? "active" : pressed ? "pressed" : hovered ? "hovered" : "idle"
    readonly property color top_color: active ? (has_chain ? seed_c1 : StyleGradients.preset_top(style_id))
                                     : state_name === "pressed" ? Theme.surface_teal_raised
                                     : state_name === "hovered" ? Readouts.brighter(Theme.card, 0.25) : Theme.card
    readonly property color bottom_color: active ? (has_chain ? seed_c2 : StyleGradients.preset_bottom(style_id)) : top_color

    // Slot 0 holds the Save Current card.
    readonly property int slot: index + 1

    x: (slot % columns) * column_step
    y: Math.floor(slot / columns) * row_pitch
    width: card_width
    height: card_height
}
