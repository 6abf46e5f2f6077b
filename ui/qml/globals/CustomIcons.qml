pragma Singleton
import QtQuick

// The pictures a user can give a saved preset; unknown keys show the link.
QtObject {
    // Key order is the picker's order.
    readonly property var keys: ["link", "waveform", "sparkle", "cloud", "moon", "sun", "flame", "leaf",
                                 "drop", "bolt", "star", "heart", "tornado", "snowflake", "globe", "music"]
    readonly property var table: ({
        "link": "link", "waveform": "waveform", "sparkle": "sparkle", "cloud": "cloud",
        "moon": "moon", "sun": "sun", "flame": "flame", "leaf": "leaf", "drop": "drop",
        "bolt": "bolt", "star": "star", "heart": "heart", "tornado": "tornado",
        "snowflake": "snowflake", "globe": "globe", "music": "music_note"
    })
    function icon(key) {
        return Object.prototype.hasOwnProperty.call(table, String(key)) ? table[String(key)] : "link"
    }
}
