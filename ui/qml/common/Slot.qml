import QtQuick
import Vantelo
import QtQuick.Layouts

// A conditional child of a column: it exists only while `when` holds (created fresh each
// time it turns true) and takes part in the layout only then.
Loader {
    property bool when: false
    property real fixed_height: -1
    active: when
    visible: active
    Layout.fillWidth: true
    // Without a fixed height the cell takes the child's own vertical constraints.
    Layout.preferredHeight: fixed_height >= 0 ? fixed_height
                          : !item ? 0
                          : item.Layout.preferredHeight >= 0 ? item.Layout.preferredHeight : item.implicitHeight
    Layout.minimumHeight: fixed_height >= 0 ? fixed_height : item ? item.Layout.minimumHeight : 0
    Layout.maximumHeight: fixed_height >= 0 ? fixed_height : item ? item.Layout.maximumHeight : Number.POSITIVE_INFINITY
}
