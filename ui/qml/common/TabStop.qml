import QtQuick
import Vantelo

// A stop of the window's Tab order over a control: it fills the control, takes the
// keyboard focus from Tab and Shift+Tab, draws a ring round the control while it holds it
// and answers Space, Return and Enter with `activated`. A click anywhere hands the focus
// back to the window, so the ring shows where the keyboard is, never where the pointer
// was. While a dialog, the settings panel or the catalog covers the window, no stop takes
// the focus or a key, and a stop that held the focus gives it back to the window.
Item {
    id: stop
    objectName: "TabStop"
    property real radius: 8
    signal activated()

    // The dialogs and panels that own the keyboard, as the window's key dispatcher names them.
    readonly property bool covered: MainWindow.show_save_preset_modal || MainWindow.show_delete_confirm
        || MainWindow.show_seed_modal || MainWindow.show_settings || MainWindow.showing_catalog

    anchors.fill: parent
    activeFocusOnTab: enabled && !covered
    onCoveredChanged: if (covered && activeFocus) MainWindow.invoke_focus()

    Keys.onPressed: event => {
        // Control with Return generates, wherever the focus is: only plain presses are ours.
        if (stop.covered || (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier)) !== 0)
            return
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            if (!event.isAutoRepeat)
                stop.activated()
        }
    }

    Rectangle {
        objectName: "FocusRing"
        visible: stop.activeFocus
        anchors.fill: parent
        anchors.margins: -3
        radius: stop.radius + 3
        color: "transparent"
        border.width: 2
        border.color: Theme.accent_light
    }
}
