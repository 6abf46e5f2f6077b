import QtQuick
import QtQuick.Controls

// A control's tooltip that stays out of the way. It shows after the pointer has rested
// 500 ms on the control's touch area `area`, but only once the pointer has moved there:
// an overlay that closes under a resting pointer brings no tooltip. A press hides it until
// the pointer leaves, and `suppressed` (the popup the control opened, say) keeps it away.
// It sits below its parent, centred; a control whose tip would cover something sets y.
// It also shows while `focus_item` has the keyboard focus. A long text wraps within the window.
ToolTip {
    id: tip
    property MouseArea area
    property Item focus_item: null
    property bool suppressed: false

    // The pointer's place on entering; the window re-sends that place when what lies under
    // a resting pointer changes, so only a different place counts as a move.
    property point entry_point: Qt.point(-1, -1)
    property bool moved: false
    property bool pressed_since_entry: false

    readonly property bool wanted: (area !== null && area.containsMouse && moved && !pressed_since_entry
                                    || focus_item !== null && focus_item.activeFocus)
                                   && !suppressed && text !== ""
    visible: wanted
    delay: 500
    width: Math.min(implicitWidth, Math.max(120, Math.min(480, (parent ? parent.Window.width : 480) - 24)))
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height + 6 : 0

    // Made while the pointer is already there (in a Loader, say): that place is the entry.
    Component.onCompleted: if (area && area.containsMouse) entry_point = Qt.point(area.mouseX, area.mouseY)

    Connections {
        target: tip.area
        function onEntered() {
            tip.entry_point = Qt.point(tip.area.mouseX, tip.area.mouseY)
            tip.moved = false
            tip.pressed_since_entry = false
        }
        function onPositionChanged(mouse) {
            if (mouse.x !== tip.entry_point.x || mouse.y !== tip.entry_point.y)
                tip.moved = true
        }
        function onPressed(mouse) { tip.pressed_since_entry = true }
        function onExited() {
            tip.moved = false
            tip.pressed_since_entry = false
        }
    }

    contentItem: Text {
        text: tip.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: tip.font
        color: tip.palette.toolTipText
    }
    // A popup does not pick up the palette that force_dark_palette gives the window.
    palette.toolTipBase: parent && parent.Window.window ? parent.Window.window.palette.toolTipBase : Theme.surface_raised
    palette.toolTipText: parent && parent.Window.window ? parent.Window.window.palette.toolTipText : Theme.text
}
