pragma ComponentBehavior: Bound
import QtQuick
import Vantelo

// Ten small glowing dots drifting over the splash, each a pure function of the shared
// animation clock, the layer's size and its row of the table.
Item {
    id: orbs
    objectName: "FloatingOrbs"
    // start delay (s), period (s), x and y home as fractions of the layer, radius (px)
    readonly property var table: [
        [0, 25, 0.12, 0.15, 2], [1, 30, 0.85, 0.08, 1.5], [2.5, 28, 0.3, 0.72, 2.5],
        [4, 32, 0.7, 0.85, 2], [5.5, 26, 0.5, 0.05, 1.5], [3, 34, 0.08, 0.5, 2],
        [6, 29, 0.92, 0.55, 1.5], [7, 31, 0.4, 0.9, 2], [8, 27, 0.65, 0.35, 1.5],
        [9, 33, 0.2, 0.4, 2]
    ]
    readonly property real clock_seconds: AnimationClock.time / 1000

    Repeater {
        model: orbs.table.length
        Item {
            id: orb
            required property int index
            readonly property var row: orbs.table[index]
            readonly property real radius: row[4]
            readonly property real phase: Platform.reduce_motion ? 0
                                        : Math.fround(Math.max(0, Math.fround((orbs.clock_seconds - row[0]) / row[1])))
            objectName: "Orb" + index
            x: Math.fround(orbs.width * row[2] + 8 * Math.sin(2 * Math.PI * phase))
            y: Math.fround(orbs.height * row[3] + 6 * Math.cos(2 * Math.PI * 0.7 * phase))
            width: 2 * radius; height: 2 * radius
            opacity: Platform.reduce_motion ? 0.2 : Math.fround(0.1 + 0.2 * (0.5 + 0.5 * Math.sin(Math.PI * phase)))

            BoxShadow { shape: dot; corner_radius: orb.radius; blur: 6 * orb.radius; color: Recipes.with_alpha(Theme.accent, 0.5) }
            Rectangle { id: dot; width: orb.width; height: orb.height; radius: orb.radius; color: Theme.accent_light }
        }
    }
}
