pragma Singleton
import QtQuick

// The picture of each built-in style; any other id gets the ring.
QtObject {
    readonly property var table: ({
        "random": "die",
        "lumineux": "sun",
        "sombre": "moon",
        "chaud": "flame",
        "spatial": "sparkle",
        "vintage": "cassette",
        "choral": "people",
        "minimal": "ring",
        "aquatique": "drop",
        "spectral": "heartbeat",
        "evolutif": "cycle_arrows",
        "resonant": "metronome",
        "retro": "television",
        "brumeux": "cloud_fog",
        "pulsant": "heart",
        "alien": "broadcast",
        "nuage": "cloud",
        "organique": "leaf",
        "drone_profond": "waveform",
        "cristallin": "diamond",
        "chimera": "merge_arrow",
        "sacred": "star"
    })
    function icon(id) {
        return Object.prototype.hasOwnProperty.call(table, String(id)) ? table[String(id)] : "ring"
    }
}
