pragma Singleton
import QtQuick

// The colours of each built-in style: card gradient (top, bottom), accent and wave.
// Unknown ids take the "lumineux" row.
QtObject {
    readonly property var table: ({
        "lumineux":      ["#00615B", "#00998F", "#00C7A1", "#00F1FB"],
        "nuage":         ["#005F6D", "#0095AB", "#00C2C8", "#97E0FF"],
        "aquatique":     ["#32529C", "#5983E1", "#61B0FF", "#CAD1FF"],
        "alien":         ["#005B8B", "#218ED0", "#00BBF2", "#B9D7FF"],
        "organique":     ["#006336", "#009D58", "#43CB20", "#00F8BF"],
        "evolutif":      ["#00614E", "#00997C", "#00CA81", "#00F4E4"],
        "chimera":       ["#326100", "#5A962B", "#9DBA00", "#5EF882"],
        "spatial":       ["#5944B0", "#8872F9", "#8FA4FF", "#DCC9FF"],
        "choral":        ["#4149B7", "#6A79FF", "#79AAFF", "#D2CEFF"],
        "drone_profond": ["#773AA0", "#B065E5", "#B296FF", "#F8BCFF"],
        "spectral":      ["#663CB5", "#996AFF", "#9BA0FF", "#E4C6FF"],
        "retro":         ["#AA0468", "#F3399C", "#FF67D7", "#FFC1CC"],
        "resonant":      ["#B0151E", "#FA4342", "#FF7A90", "#FFC5B1"],
        "chaud":         ["#9F3112", "#E45C38", "#FF7D7D", "#FFC6A7"],
        "pulsant":       ["#8C4200", "#D56800", "#FF815A", "#FFC892"],
        "vintage":       ["#7E4A0B", "#BA7833", "#F88943", "#FFCB76"],
        "sacred":        ["#734F00", "#B27C00", "#F19000", "#FDCF00"],
        "cristallin":    ["#665400", "#9F8400", "#DD9E00", "#E1DC00"],
        "sombre":        ["#26456F", "#4C74A8", "#6FB2E7", "#C5D3FF"],
        "minimal":       ["#3A5E6E", "#6E97AB", "#90AFC7", "#C7D4F5"],
        "brumeux":       ["#4E4968", "#7F7AA0", "#A2ABBC", "#D4D2E5"]
    })
    readonly property var fallback: ["#00615B", "#00998F", "#00C7A1", "#00F1FB"]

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
