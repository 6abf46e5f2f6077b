pragma Singleton
import QtQuick

// The window's colours, named by their role: views say which role a colour plays, not its
// value. The styles' own colours stay in StyleGradients and the gradient recipes in Recipes;
// a view keeps a literal only for a colour it alone draws once, with a word on why.
QtObject {
    // Text and icons, brightest first.
    readonly property color text_bright: "#FFFFFF"      // labels on filled or selected controls
    readonly property color text: "#F0F0F2"             // body text and icons
    readonly property color text_pale: "#E8F0ED"        // waveform bars and the seed code
    readonly property color text_secondary: "#AEC3BE"   // titles, labels, readouts
    readonly property color text_subtle: "#A9C0BB"      // menu entries and quiet icons
    readonly property color text_muted: "#90A39F"       // captions, hints, close crosses

    // Surfaces, from the window's floor up.
    readonly property color background: "#0A1A1F"       // the window; dark labels on light faces
    readonly property color backdrop: "#16071D"         // under the rendered backdrop picture
    readonly property color surface: "#171418"          // panels and overlays
    readonly property color surface_raised: "#232025"   // toasts, tool tips, dialog tops
    readonly property color surface_field: "#272429"    // fields and boxes inside dialogs
    readonly property color surface_teal: "#12292F"     // rows and wells of the Custom page
    readonly property color surface_teal_raised: "#1A3640" // pressed cards, chips
    readonly property color card: "#1A1B2E"             // preset and module cards at rest
    readonly property color border: "#2D4A52"           // dividers and control edges

    // Accents.
    readonly property color accent: "#4FD1C5"
    readonly property color accent_light: "#81E6D9"
    readonly property color accent_violet: "#A78BFA"
    readonly property color control_face: "#E4E0D4"     // call-to-action buttons and thumbs
    readonly property color glow_violet: "#8B5CF6"      // glows and edges of call-to-action buttons

    // Overlays: white washed over whatever lies below, and black shades.
    readonly property color overlay_hover: Qt.rgba(1, 1, 1, 0.06)   // hovered plates, scroll tracks
    readonly property color overlay_press: Qt.rgba(1, 1, 1, 0.10)   // pressed plates
    readonly property color overlay_track: Qt.rgba(1, 1, 1, 0.12)   // slider and volume tracks
    readonly property color overlay_line: Qt.rgba(1, 1, 1, 0.14)    // hairlines and pill edges
    readonly property color ink_soft: Qt.rgba(1, 1, 1, 0.8)         // second lines on filled faces
    readonly property color scrim: Qt.rgba(0, 0, 0, 0.6)            // dims behind overlays
    readonly property color shadow: Qt.rgba(0, 0, 0, 76 / 255)      // drop shadows

    // States.
    readonly property color danger: "#F87171"           // errors, delete
    readonly property color warning: "#EBB34B"          // warnings and the trim mode
    readonly property color notice: "#FF9F0A"           // the generate hint
}
