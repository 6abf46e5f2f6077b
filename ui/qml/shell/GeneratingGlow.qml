import QtQuick
import Vantelo

// A soft teal glow along the bottom of the right column that breathes while a generation
// runs, on the shared animation clock.
Item {
    id: glow_layer
    objectName: "GeneratingGlow"
    readonly property real glow_pulse: Platform.reduce_motion ? 0.5
                                     : 0.5 * (1 + Math.sin(2 * Math.PI * AnimationClock.time / 1800))
    readonly property real bottom_alpha: glow_pulse * 0.06 + 0.02

    Rectangle {
        objectName: "GeneratingGlowBand"
        x: 0; y: glow_layer.height - 100
        width: glow_layer.width; height: 100
        gradient: Gradient {
            GradientStop { position: 0; color: Recipes.with_alpha(Theme.accent, 0) }
            GradientStop { position: 1; color: Recipes.with_alpha(Theme.accent, glow_layer.bottom_alpha) }
        }
    }
}
