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
    readonly property color text_unavailable: Qt.rgba(0xFC / 255, 0x81 / 255, 0x81 / 255, 0.7) // why a module cannot be added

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

    // Shadows under raised things and shades inside sunk ones.
    readonly property color shadow_card: Qt.rgba(0, 0, 0, 0.34)          // the cards of the two columns
    readonly property color shadow_dialog: Qt.rgba(0, 0, 0, 0.5)         // dialogs and the settings panel
    readonly property color shadow_catalog: Qt.rgba(0, 0, 0, 0x7F / 255) // the module catalog's panel
    readonly property color shadow_lifted: Qt.rgba(0, 0, 0, 0.35)        // a dragged chain card, a live Apply button
    readonly property color shadow_header: Qt.rgba(0, 0, 0, 0.15)        // under the window's header
    readonly property color shade_inset: Qt.rgba(0, 0, 0, 0.3)           // inside the tab tracks
    readonly property color shade_slider_inset: Qt.rgba(0, 0, 0, 0.35)   // inside the plain slider's track
    readonly property color shade_selected: Qt.rgba(0, 0, 0, 0.1)        // over the selected preset card
    readonly property color thumb_shadow_wide: Qt.rgba(0, 0, 0, 0.10)    // the parameter thumb's two soft shadows
    readonly property color thumb_shadow_close: Qt.rgba(0, 0, 0, 0.14)

    // Black laid under controls: wells, plates and veils.
    readonly property color well: Qt.rgba(0, 0, 0, 0.22)                 // settings sections, module cards, the import button
    readonly property color tab_well: Qt.rgba(0, 0, 0, 0.28)             // the tab tracks
    readonly property color plate_dark: Qt.rgba(0, 0, 0, 0.25)           // dark buttons and badges at rest
    readonly property color plate_dark_hover: Qt.rgba(0, 0, 0, 0.30)
    readonly property color plate_dark_press: Qt.rgba(0, 0, 0, 0.38)     // Cancel and Close pressed
    readonly property color pill_dark_press: Qt.rgba(0, 0, 0, 0.35)      // the seed dialog's pills pressed
    readonly property color prompt_button_hover: Qt.rgba(0, 0, 0, 0.27)  // the import button (at rest: well)
    readonly property color prompt_button_press: Qt.rgba(0, 0, 0, 0.32)
    readonly property color progress_track: Qt.rgba(0, 0, 0, 0.2)
    readonly property color progress_sweep: Qt.rgba(0, 0, 0, 0.25)       // the band that sweeps along the fill
    readonly property color progress_fill: Qt.rgba(1, 1, 1, 0.95)
    readonly property color veil_busy: Qt.rgba(0, 0, 0, 0.14)            // over the generate buttons during a run
    readonly property color veil_clear: Qt.rgba(0, 0, 0, 0)              // the same veil lifted

    // White over what lies below: sheens, lips, edges and highlights.
    readonly property color wash: "#FFFFFF"                             // white of a strength worked out on the spot
    readonly property color wash_highlight: Qt.rgba(1, 1, 1, 0.08)       // highlighted menu entries
    readonly property color wash_selected: Qt.rgba(1, 1, 1, 0.2)         // selected options and cards, the active link badge
    readonly property color sheen: Qt.rgba(1, 1, 1, 0.07)                // the top of a result card
    readonly property color sheen_faint: Qt.rgba(1, 1, 1, 0.035)         // the top of the parameters card
    readonly property color sheen_end: Qt.rgba(1, 1, 1, 0)               // where a sheen fades out (white, not black)
    readonly property color lip_light: Qt.rgba(1, 1, 1, 0.35)            // lit tops of thumbs, the active Custom tag
    readonly property color lip_dark: Qt.rgba(0, 0, 0, 0.18)             // shaded feet of thumbs
    readonly property color lip_option: Qt.rgba(1, 1, 1, 0.3)            // the lit top of a selected option button
    readonly property color edge_selected_top: Qt.rgba(1, 1, 1, 0.4)     // upper edge of a selected preset card
    readonly property color edge_active_bottom: Qt.rgba(1, 1, 1, 0.15)   // lower edge of the active saved preset
    readonly property color edge_trimming: Qt.rgba(1, 1, 1, 229 / 255)  // the input card's edge while trimming
    readonly property color dialog_edge: Qt.rgba(1, 1, 1, 0x19 / 255)   // the seed dialog's outline
    readonly property color pill_edge: Qt.rgba(1, 1, 1, 0x23 / 255)     // outlines of the seed dialog's pills
    readonly property color focus_ring: Qt.rgba(0xE4 / 255, 0xE0 / 255, 0xD4 / 255, 0.5) // control_face, half through
    readonly property color play_plate_hover: Qt.rgba(1, 1, 1, 0.18)     // round play buttons (at rest: overlay_track)
    readonly property color play_plate_press: Qt.rgba(1, 1, 1, 0.22)
    readonly property color scroll_thumb: Qt.rgba(1, 1, 1, 0.22)         // the preset grid's scroll thumb
    readonly property color scroll_thumb_active: Qt.rgba(1, 1, 1, 0.35)  // hovered or dragged

    // Translucent faces of the shell.
    readonly property color header: Qt.rgba(0x10 / 255, 0x0D / 255, 0x1B / 255, 0.70)        // the window's header
    readonly property color column_left: Qt.rgba(0x0D / 255, 0x1F / 255, 0x25 / 255, 0.30)   // behind the input column
    readonly property color card_result: Qt.rgba(0x1F / 255, 0x1C / 255, 0x21 / 255, 0.55)   // a result card's body
    readonly property color update_banner_end: Qt.rgba(0x4B / 255, 0x13 / 255, 0x4F / 255, 0.10) // the update banner's right end
    readonly property color row_hover: Qt.rgba(0x1A / 255, 0x36 / 255, 0x40 / 255, 0.4)      // hovered settings rows

    // States.
    readonly property color danger: "#F87171"           // errors, delete
    readonly property color error_face: Qt.rgba(1, 0x45 / 255, 0x3A / 255, 0.15) // the error banner
    readonly property color error_edge: Qt.rgba(1, 0x45 / 255, 0x3A / 255, 0.40)
    readonly property color warning: "#EBB34B"          // warnings and the trim mode
    readonly property color notice: "#FF9F0A"           // the generate hint
}
