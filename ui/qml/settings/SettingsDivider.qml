import QtQuick
import QtQuick.Layouts

// The thin line between two rows of a settings card, indented past the rows' icons.
Item {
    Layout.fillWidth: true
    implicitHeight: 13
    Rectangle {
        x: 30; y: 6
        width: parent.width - 30; height: 1
        color: Qt.rgba(0x2D / 255, 0x4A / 255, 0x52 / 255, 0.3)
    }
}
