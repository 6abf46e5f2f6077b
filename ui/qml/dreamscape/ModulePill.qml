import QtQuick
import Vantelo

// One module of the chain preview: a caret from the previous module (not before the
// first), then a pill with the module's icon in its colour and its name. A bypassed module
// keeps its pill, drawn as the Custom page draws a bypassed row, with the unlit power glyph.
Item {
    id: pill
    // One row of `preview_chain`, handed over by the repeater.
    required property string module_id
    required property string name
    required property color color
    required property bool bypassed
    required property int index

    readonly property real caret_width: index > 0 ? 7 + 4 : 0
    // Padding, icon and gaps around the name, and the power glyph of a bypassed module.
    readonly property real fixed_width: 29 + (bypassed ? 13 : 0)
    // The name is never cut: the row scrolls instead.
    readonly property real body_width: label.implicitWidth + fixed_width
    implicitWidth: caret_width + body_width
    width: implicitWidth
    height: 20

    Loader {
        active: pill.index > 0
        sourceComponent: Component {
            Icon {
                objectName: "PillCaret"
                y: 6.5; width: 7; height: 7
                name: "chevron_right"; tint: Recipes.with_alpha(Theme.text_muted, 0.4)
            }
        }
    }
    Rectangle {
        objectName: "PillBody"
        x: pill.caret_width
        width: pill.body_width; height: 20; radius: 10
        opacity: pill.bypassed ? Bypassed.opacity : 1
        color: pill.bypassed ? Bypassed.plate : Theme.overlay_hover
        border.width: pill.bypassed ? 1 : 0
        border.color: Bypassed.plate_edge
        Icon {
            x: 8; y: 5.5; width: 9; height: 9
            name: ModuleIcons.icon(pill.module_id); tint: pill.color
        }
        Text {
            id: label
            objectName: "PillLabel"
            x: 21; height: 20
            text: pill.name; textFormat: Text.PlainText
            wrapMode: Text.NoWrap
            font.pixelSize: 11; color: pill.bypassed ? Bypassed.name_color : Theme.text_secondary
            verticalAlignment: Text.AlignVCenter
        }
        Icon {
            objectName: "BypassedGlyph"
            visible: pill.bypassed
            x: label.x + label.width + 4; y: 5.5; width: 9; height: 9
            name: Bypassed.glyph; tint: Bypassed.glyph_tint
        }
    }
}
