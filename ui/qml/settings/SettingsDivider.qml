import QtQuick
import QtQuick.Layouts

// The thin line between two rows of a settings card, indented past the rows' icons.
Item {
    Layout.fillWidth: true
    implicitHeight: 13
    Rectangle {
        x: 30; y: 6
        width: parent.width - 30; height: 1
        color: Recipes.with_alpha(Theme.border, 0.3)
    }
}
