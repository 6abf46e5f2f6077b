pragma ComponentBehavior: Bound
import QtQuick
import Vantelo
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects

// The toast card at the top centre: slides in while toast_visible, coloured by toast_type.
Item {
    id: toast
    objectName: "Toast"
    property real shell_width: 0
    readonly property bool shown: MainWindow.toast_visible
    readonly property int kind: MainWindow.toast_type
    readonly property color accent: kind === 0 ? Theme.accent : kind === 1 ? Theme.danger : kind === 2 ? Theme.text_subtle : Theme.warning
    readonly property string icon_name: kind === 0 ? "check" : kind === 1 ? "warning" : kind === 2 ? "info" : "alert"
    readonly property bool tinted: kind === 1 || kind === 3

    // A long message (a cause with a whole path) wraps inside the window's width, less a
    // margin on each side, and the card grows to hold every line.
    readonly property real most_width: Math.max(0, shell_width - 2 * 32)
    height: Math.max(44, message.implicitHeight + 2 * 12)
    // The margins, the icon, the close button and the two gaps around the text.
    width: Math.min(16 + 14 + 10 + Math.ceil(one_line.advanceWidth) + 10 + 20 + 16, most_width)
    // The message's width on one line, read apart from the wrapped text, whose own width
    // follows the width the row gives it.
    TextMetrics { id: one_line; text: message.text; font: message.font }
    x: (shell_width - width) / 2
    y: shown ? 16 : -height - 6
    opacity: shown ? 1 : 0
    // While it slides away, and once hidden above the menu bar, the card takes no pointer.
    enabled: shown
    Behavior on y { NumberAnimation { duration: 400; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.34, 1.56, 0.64, 1, 1, 1] } }
    Behavior on opacity { NumberAnimation { duration: 300; easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }

    DropShadow {
        anchors.fill: card; source: card
        radius: 20; samples: 41; verticalOffset: 8; color: "#72000000"  // shadow: a one-off
    }
    Rectangle {
        id: card
        anchors.fill: parent
        radius: 14
        color: toast.tinted ? Qt.tint(Theme.surface_raised, Recipes.with_alpha(toast.accent, 0.08)) : Theme.surface_raised
        border.width: 1
        border.color: toast.tinted ? Recipes.with_alpha(toast.accent, 0.25) : Theme.overlay_line
        // A shown toast keeps every click, hover and wheel turn on its body: nothing under
        // it (the mode tabs) reacts. Its close button lies above and still takes its clicks.
        MouseArea {
            objectName: "ToastBody"
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onWheel: wheel => wheel.accepted = true
            // Unanswered, the second press of a double click would go on to the tabs.
            onDoubleClicked: mouse => mouse.accepted = true
        }
        // The accent strip follows the card's rounded corners.
        Item {
            anchors.fill: parent
            layer.enabled: true
            layer.effect: OpacityMask { maskSource: Rectangle { width: card.width; height: card.height; radius: 14 } }
            Rectangle { width: 3; height: parent.height; color: toast.accent }
        }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16; anchors.rightMargin: 16
            spacing: 10
            Item {
                Layout.preferredWidth: 14; Layout.preferredHeight: 20
                Icon {
                    id: toast_icon
                    anchors.centerIn: parent
                    width: toast.shown ? 14 : 5.6; height: width
                    name: toast.icon_name; tint: toast.accent
                    Behavior on width { SequentialAnimation { PauseAnimation { duration: 120 } NumberAnimation { duration: 300; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.34, 1.56, 0.64, 1, 1, 1] } } }
                }
            }
            UserText {
                id: message
                objectName: "ToastText"
                Layout.fillWidth: true; Layout.preferredHeight: Math.max(20, implicitHeight)
                text: Typeset.message(MainWindow.toast_message)
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 13; font.weight: 500; color: Theme.text
            }
            CloseButton {
                Layout.preferredWidth: 20; Layout.preferredHeight: 20
                size: 20; tint: Theme.text
                onClicked: { MainWindow.toast_visible = false; MainWindow.invoke_toast_dismissed() }
            }
        }
    }
}
