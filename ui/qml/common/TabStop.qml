import QtQuick
import Vantelo

// A stop of the window's Tab order over a control: it fills the control, takes the
// keyboard focus from Tab and Shift+Tab, draws a ring round the control while it holds it
// and answers Space, Return and Enter with `activated`. A click anywhere hands the focus
// back to the window, so the ring shows where the keyboard is, never where the pointer
// was. While a dialog, the settings panel or the catalog covers the window, or the page or
// view that holds the stop is hidden (the other mode's page, say), no stop takes the focus
// or a key, and a stop that held the focus gives it back to the window: a key acts only on
// what is on screen.
// A stop that takes the focus inside a list or page that scrolls is brought into sight with
// its ring (and what it acts on, as far as there is room), and a key never presses a stop
// the user cannot see: a press on one that was scrolled away only brings it back into sight,
// with what it acts on, as the focus coming to it would.
Item {
    id: stop
    objectName: "TabStop"
    property real radius: 8
    // What the control acts on (a result's card, say): when the focus comes, as much of it
    // as the view has room for comes into sight too, so the user sees what a key will act on.
    property Item context: null
    signal activated()
    // The ring's reach outside the control, kept in sight with it.
    readonly property real ring_reach: 3

    // The dialogs and panels that own the keyboard.
    readonly property bool covered: Covers.any

    // `visible` is false while any item round the stop is hidden, however it was hidden.
    readonly property bool shown: visible && !covered

    anchors.fill: parent
    // Kept while the stop holds the focus: Qt refuses to clear it from the focused item, and
    // the focus is handed back first.
    activeFocusOnTab: (enabled && shown) || activeFocus
    onShownChanged: if (!shown && activeFocus) MainWindow.invoke_focus()
    onActiveFocusChanged: if (activeFocus) {
        if (!stop.shown)
            MainWindow.invoke_focus()
        else
            stop.bring_whole_into_sight()
    }

    // The stop with its ring and, first, what it acts on. Returns whether any view ended
    // elsewhere: what it acts on may be longer than the view, and a view that goes to its
    // start and back to the stop has not moved.
    function bring_whole_into_sight() {
        const before = stop.view_positions()
        if (stop.context !== null)
            stop.bring_into_sight(stop.context, 0)
        stop.bring_into_sight(stop, stop.ring_reach)
        return stop.view_positions() !== before
    }
    function view_positions() {
        let at = ""
        for (let up = stop.parent; up !== null; up = up.parent) {
            const view = up as Flickable
            if (view !== null)
                at += view.contentX + "," + view.contentY + ";"
        }
        return at
    }

    // Scrolls every view that holds the item, innermost first, by as little as brings the
    // item and `reach` round it into sight (the start of one longer than the view). Returns
    // whether any view moved.
    function bring_into_sight(item, reach) {
        let moved = false
        for (let up = item.parent; up !== null; up = up.parent) {
            const view = up as Flickable
            if (view === null)
                continue
            const r = item.mapToItem(view.contentItem, -reach, -reach, item.width + 2 * reach, item.height + 2 * reach)
            const x = stop.in_sight(view.contentX, view.width, view.originX, view.contentWidth, r.x, r.width)
            const y = stop.in_sight(view.contentY, view.height, view.originY, view.contentHeight, r.y, r.height)
            if (x !== view.contentX || y !== view.contentY)
                moved = true
            view.contentX = x
            view.contentY = y
        }
        return moved
    }
    // The view's position along one axis that shows the span from..from+length: the same
    // position while the span is in sight, else the nearest one, inside the view's bounds.
    function in_sight(at, size, origin, extent, from, length) {
        if (from >= at && from + length <= at + size)
            return at
        const to = length > size || from < at ? from : from + length - size
        return Math.max(origin, Math.min(to, origin + extent - size))
    }

    Keys.onPressed: event => {
        // Control with Return generates, wherever the focus is: only plain presses are ours.
        if (!stop.shown || (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier)) !== 0)
            return
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            if (!event.isAutoRepeat && !stop.bring_whole_into_sight())
                stop.activated()
        }
    }

    Rectangle {
        objectName: "FocusRing"
        visible: stop.activeFocus
        anchors.fill: parent
        anchors.margins: -stop.ring_reach
        radius: stop.radius + stop.ring_reach
        color: "transparent"
        border.width: 2
        border.color: Theme.accent_light
    }
}
