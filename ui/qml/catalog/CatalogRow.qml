// Components in this file read its ids. "pragma ComponentBehavior: Bound" would declare
// that, but it binds every component of the file and Qt 6.4's Loader cannot create bound
// components, so each line that reads an id from inside a component, and only that line,
// is marked for qmllint.
import QtQuick
import Vantelo

// One row of the catalog overlay: a category header or a row of up to three module cards.
// The roles `color` and `count` would clash with Rectangle's and Repeater's own properties,
// hence a plain Item with required properties.
Item {
    id: row
    required property int index
    required property bool is_header
    required property string title
    required property color color
    required property string subtitle
    required property int count
    required property string m1_id
    required property string m1_name
    required property string m1_description
    required property bool m1_available
    required property string m1_reason
    required property color m1_color
    required property string m2_id
    required property string m2_name
    required property string m2_description
    required property bool m2_available
    required property string m2_reason
    required property color m2_color
    required property string m3_id
    required property string m3_name
    required property string m3_description
    required property bool m3_available
    required property string m3_reason
    required property color m3_color

    property real list_width: 0
    readonly property real card_width: (list_width - 64) / 3
    readonly property bool gap: index > 0

    height: is_header ? (gap ? 66 : 38) : 122

    // Only the branch the row shows is built: a header, or the cards the row holds.
    Loader {
        active: row.is_header
        y: row.gap ? 28 : 0
        width: row.width; height: 24
        sourceComponent: Item {
            objectName: "CatalogHeaderLine"
            Icon { x: 3; y: 5; width: 14; height: 14; name: ModuleIcons.category_icon(row.title); tint: row.color } // qmllint disable unqualified
            Text {
                id: header_title
                x: 30; height: 24
                text: row.title; textFormat: Text.PlainText // qmllint disable unqualified
                font.pixelSize: 12; font.weight: 700
                color: row.color // qmllint disable unqualified
                verticalAlignment: Text.AlignVCenter
            }
            Text {
                id: header_subtitle
                x: 30 + header_title.width + 10; height: 24
                text: row.subtitle; textFormat: Text.PlainText // qmllint disable unqualified
                font.pixelSize: 12
                color: Theme.text_muted
                verticalAlignment: Text.AlignVCenter
            }
        }
    }

    Loader {
        active: !row.is_header
        width: row.card_width; height: 110
        sourceComponent: ModuleCard {
            module_id: row.m1_id; module_name: row.m1_name; description: row.m1_description // qmllint disable unqualified
            available: row.m1_available; reason: row.m1_reason; accent: row.m1_color // qmllint disable unqualified
        }
    }
    Loader {
        active: !row.is_header && row.count > 1
        x: row.card_width + 12; width: row.card_width; height: 110
        sourceComponent: ModuleCard {
            module_id: row.m2_id; module_name: row.m2_name; description: row.m2_description // qmllint disable unqualified
            available: row.m2_available; reason: row.m2_reason; accent: row.m2_color // qmllint disable unqualified
        }
    }
    Loader {
        active: !row.is_header && row.count > 2
        x: 2 * (row.card_width + 12); width: row.card_width; height: 110
        sourceComponent: ModuleCard {
            module_id: row.m3_id; module_name: row.m3_name; description: row.m3_description // qmllint disable unqualified
            available: row.m3_available; reason: row.m3_reason; accent: row.m3_color // qmllint disable unqualified
        }
    }
}
