import QtQuick
import Vantelo

// What a result card is to its rows: the inputs the results list binds, the callbacks it
// reports through (always with its row index first), and the state and colours the rows
// derive from them. The card that draws them (ResultPanel) is one; the rows name this type,
// so every read they make of their card is checked without the card and its rows needing
// each other.
Item {
    id: card

    // Inputs (bound by the results list).
    property var result: ({})
    property int result_index: 0
    property real appear_progress: 1.0
    property real wave_progress: 1.0
    property bool is_newest: false
    property bool is_playing: false
    property bool is_loading: false
    property bool is_exporting: false
    property real playback_progress: -1.0
    property string elapsed_text: "0:00"
    property real volume: 1.0
    // False while the list has the card scrolled out of sight: its decoration, drawn
    // through a texture of the card's size, its rows' drawing and its waveform's bars are
    // then let go.
    property bool in_view: true

    signal play_clicked(int index)
    signal stop_clicked(int index)
    signal seek(int index, real position)
    signal volume_changed(int index, real volume)
    signal loop_toggled(int index)
    signal close_clicked(int index)
    signal export_clicked(int index)
    signal use_seed_clicked(int index)

    // State shared by the rows.
    readonly property bool has_result: (result.title || "") !== ""
    readonly property bool is_busy: is_exporting || is_loading
    // The result's file is gone or damaged and its audio is no longer in memory: nothing
    // can play or save it any more (Use Seed still makes it again).
    readonly property bool is_lost: result.lost === true
    property bool show_volume: false
    property real spinner_angle: 0

    // A colour of all four channels 0 means "use the style's colour".
    function own_or(c, fallback) {
        return (c === undefined || (c.r === 0 && c.g === 0 && c.b === 0 && c.a === 0)) ? fallback : c
    }
    readonly property string style_id: result.style_id || ""
    readonly property color fill_color_1: own_or(result.fill_c1, StyleGradients.preset_top(style_id))
    readonly property color fill_color_2: own_or(result.fill_c2, StyleGradients.preset_bottom(style_id))
    readonly property color wave_color_1: own_or(result.wave_c1, StyleGradients.waveform_0(style_id))
    readonly property color wave_color_2: own_or(result.wave_c2, StyleGradients.waveform_1(style_id))
}
