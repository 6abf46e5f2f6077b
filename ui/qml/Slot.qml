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
    Layout.preferredHeight: fixed_height >= 0 ? fixed_height : (item ? item.implicitHeight : 0)
    Layout.minimumHeight: fixed_height >= 0 ? fixed_height : 0
    Layout.maximumHeight: fixed_height >= 0 ? fixed_height : Number.POSITIVE_INFINITY
}
