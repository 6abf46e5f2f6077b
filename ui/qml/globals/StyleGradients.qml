pragma Singleton
import QtQuick
import Vantelo

// The colours of each built-in style: card gradient (top, bottom), accent and wave.
// Unknown ids take the "lumineux" row.
QtObject {
    // Read once from the style table the controller tints backdrops and results from.
    readonly property var table: StylePalette.table
    readonly property var fallback: StylePalette.fallback

    function row(id) {
        return Object.prototype.hasOwnProperty.call(table, String(id)) ? table[String(id)] : fallback
    }
    function preset_top_raw(id) { return Qt.color(row(id)[0]) }
    function preset_bottom_raw(id) { return Qt.color(row(id)[1]) }
    function waveform_0_raw(id) { return Qt.color(row(id)[2]) }
    function waveform_1_raw(id) { return Qt.color(row(id)[3]) }
    function preset_top(id) { return Recipes.cal(preset_top_raw(id)) }
    function preset_bottom(id) { return Recipes.cal(preset_bottom_raw(id)) }
    function style_icon_color(id) { return Recipes.cal(waveform_0_raw(id)) }
    function waveform_0(id) { return style_icon_color(id) }
    function waveform_1(id) { return Recipes.cal(waveform_1_raw(id)) }
}
