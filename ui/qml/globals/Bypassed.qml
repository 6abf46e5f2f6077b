pragma Singleton
import QtQuick

// How a module that will not run is drawn wherever a chain shows: the Custom page's rows,
// the Dreamscape page's preview pills and the save dialog's pills. The whole row or pill is
// dimmed, its coloured plate gives way to a flat one, its name turns grey, and the power
// glyph of the bypass button is shown unlit. A bypassed module keeps its place in the chain.
QtObject {
    readonly property real opacity: 0.6
    readonly property color plate: Recipes.with_alpha(Theme.background, 0.5)
    readonly property color plate_edge: Recipes.with_alpha(Theme.border, 0.2)
    readonly property color name_color: Theme.text_muted
    readonly property string glyph: "power"
    readonly property color glyph_tint: Theme.text_muted
}
