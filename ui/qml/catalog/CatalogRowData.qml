import QtQuick

// What one row of the catalog overlay shows: a category header, or up to three modules
// (m1 to m3). CatalogRow adds what draws it. The roles `color` and `count` would clash with
// Rectangle's and Repeater's own properties, hence a plain Item with required properties.
Item {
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
}
