import QtQuick
import Vantelo
import QtQuick.Layouts

// The row inside the update banner and the undo strip: icon, text, one button, close.
RowLayout {
    id: row
    property string icon_name
    property color icon_tint
    property string text
    property string button_text
    property real button_width: 96
    property var button_brush
    property bool button_edge: false
    property color button_text_color: "white"
    signal button_clicked()
    signal close_clicked()

    // The strip's height for the whole text: one line in 40, more as the text wraps.
    readonly property real needed_height: Math.max(40, label.implicitHeight + 12 + 2 * 4)

    x: 16; y: 6
    width: parent.width - 16 - 8
    height: Math.max(0, parent.height - 12)
    spacing: 12

    Item {
        Layout.preferredWidth: 18; Layout.fillHeight: true
        Icon { x: 1; width: 16; height: 16; anchors.verticalCenter: parent.verticalCenter; name: row.icon_name; tint: row.icon_tint }
    }
    // Text from outside (a version the update host names) wraps, anywhere if it must.
    UserText {
        id: label
        objectName: "BannerText"
        Layout.fillWidth: true; Layout.fillHeight: true
        text: Typeset.shown(row.text)
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        verticalAlignment: Text.AlignVCenter
        clip: true
        font.pixelSize: 13; font.weight: 500; color: Theme.text
    }
    BrushRect {
        objectName: "BannerButton"
        // Every cell of the row starts at its top, so the button sits 6 below the strip's top.
        Layout.alignment: Qt.AlignTop
        Layout.preferredWidth: row.button_width; Layout.preferredHeight: 26
        radius: 13
        brush: row.button_brush
        opacity: button_area.containsMouse ? 0.85 : 1.0
        Behavior on opacity { NumberAnimation { duration: 120 } }
        GradientBorder { anchors.fill: parent; radius: 13; visible: row.button_edge; brush: Recipes.cta_edge() }
        Text {
            anchors.centerIn: parent
            text: row.button_text; textFormat: Text.PlainText
            font.pixelSize: 12; font.weight: 700; color: row.button_text_color
        }
        MouseArea { id: button_area; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: row.button_clicked() }
    }
    CloseButton {
        Layout.alignment: Qt.AlignTop
        Layout.preferredWidth: 28; Layout.preferredHeight: 28
        size: 28; tint: Theme.text_muted
        onClicked: row.close_clicked()
    }
}
