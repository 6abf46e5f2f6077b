pragma Singleton
import QtQuick

// The number texts of the Dreamscape page and the save dialog, so a value reads the same
// wherever it shows. Rounded texts round halves away from zero.
QtObject {
    function round_half_away(x) {
        const a = Math.floor(Math.abs(x) + 0.5)
        return x < 0 ? -a : a
    }
    // A whole number, rounded: "-0" never shows.
    function whole_text(v) {
        const r = round_half_away(v)
        return String(r === 0 ? 0 : r)
    }
    // The readout of a whole-number slider: the number a preset stores and a run takes,
    // which is the single-precision value cut toward zero (59.9 reads 59). "-0" never shows.
    function stored_whole_text(v) {
        const r = Math.trunc(Math.fround(v))
        return String(r === 0 ? 0 : r)
    }
    // Minutes with one decimal: the sign, then the absolute value (single precision, as the
    // property holds it) rounded to tenths.
    function minutes_text(v) {
        const t = round_half_away(Math.fround(Math.abs(v) * 10))
        return (v < 0 ? "-" : "") + Math.floor(t / 10) + "." + (t % 10)
    }
    function percent_text(p) { return whole_text(100 * p) + "%" }
    function variation_word(v) { return v < 30 ? "Subtle" : v < 70 ? "Expressive" : "Wild" }
    function brightness_word(v) { return v < -30 ? "Dark" : v > 30 ? "Bright" : "Neutral" }
    // Brightening in HSV: the value times 1 + f (at most 1), hue, saturation and alpha kept.
    function brighter(c, f) {
        const q = Qt.color(c)
        return Qt.hsva(q.hsvHue, q.hsvSaturation, Math.min(1, q.hsvValue * (1 + f)), q.a)
    }
    function darker(c, f) {
        const q = Qt.color(c)
        return Qt.hsva(q.hsvHue, q.hsvSaturation, q.hsvValue / (1 + f), q.a)
    }
    readonly property var ease_out: [0, 0, 0.58, 1, 1, 1]
    readonly property var ease_in_out: [0.42, 0, 0.58, 1, 1, 1]
    readonly property var ease_out_back: [0.34, 1.56, 0.64, 1, 1, 1]
}
