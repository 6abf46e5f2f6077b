import QtQuick
import Vantelo
import QtQuick.Layouts

// A conditional child of a column: it exists only while `when` holds (created fresh each
// time it turns true) and takes part in the layout only then.
Loader {
    property bool when: false
    property real fixed_height: -1
    // The child as the item it is (a Loader's `item` is only known as an object).
    readonly property Item shown: item as Item
    active: when
    visible: active
    Layout.fillWidth: true
    // Without a fixed height the cell takes the child's own vertical constraints.
    Layout.preferredHeight: fixed_height >= 0 ? fixed_height
                          : !shown ? 0
                          : shown.Layout.preferredHeight >= 0 ? shown.Layout.preferredHeight : shown.implicitHeight
    Layout.minimumHeight: fixed_height >= 0 ? fixed_height : shown ? shown.Layout.minimumHeight : 0
    Layout.maximumHeight: fixed_height >= 0 ? fixed_height : shown ? shown.Layout.maximumHeight : Number.POSITIVE_INFINITY
}
