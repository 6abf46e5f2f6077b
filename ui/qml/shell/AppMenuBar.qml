pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Vantelo

// The window's menu bar: File, Edit, View and Help, each item firing one MainWindow
// callback. An item with a shortcut takes its label and its action from the menu's one list
// of keys (MenuKeys), which the window's key dispatcher answers, so the two cannot part.
MenuBar {
    id: bar
    objectName: "AppMenuBar"
    height: 40
    focusPolicy: Qt.NoFocus
    // The menu that a click on its own title is closing, for the moment it hides.
    property var closing_by_title: null

    background: Rectangle { implicitHeight: 40; color: Theme.background }
    delegate: MenuBarItem {
        id: bar_item
        focusPolicy: Qt.NoFocus
        // Runs before the bar's own handling of the click, which closes an open menu.
        onTriggered: bar.closing_by_title = menu && menu.visible ? menu : null
        height: 40
        leftPadding: 12
        rightPadding: 12
        contentItem: Text {
            text: bar_item.text; textFormat: Text.PlainText
            font.pixelSize: 13; color: Theme.text
            verticalAlignment: Text.AlignVCenter; horizontalAlignment: Text.AlignHCenter
        }
        background: Rectangle { color: bar_item.highlighted ? Theme.wash_highlight : "transparent" }
    }

    component Entry: MenuItem {
        id: entry
        // The item's entry in MenuKeys; none for an item without a shortcut.
        property var command: null
        readonly property string shortcut_text: command ? MenuKeys.label(command) : ""
        onTriggered: if (command) command.act()
        focusPolicy: Qt.NoFocus
        implicitWidth: 290
        implicitHeight: 30
        leftPadding: 12
        rightPadding: 12
        contentItem: Item {
            Text {
                anchors.left: parent.left; anchors.verticalCenter: parent.verticalCenter
                text: entry.text; textFormat: Text.PlainText
                font.pixelSize: 13; color: Theme.text
            }
            Text {
                anchors.right: parent.right; anchors.verticalCenter: parent.verticalCenter
                text: entry.shortcut_text; textFormat: Text.PlainText
                font.pixelSize: 13; color: Theme.text_subtle
            }
        }
        background: Rectangle { color: entry.highlighted ? Theme.wash_highlight : "transparent" }
    }
    component AppMenu: Menu {
        id: menu
        // A menu closed with Escape while the pointer rests on its
        // title leaves the bar believing a menu is still open: the next title the pointer
        // touches would open on hover and its click close it again. Clicking the resting
        // title once more, as the bar sees it, takes the bar out of that mode.
        onAboutToHide: {
            if (bar.closing_by_title === menu) {
                bar.closing_by_title = null
                return
            }
            const title = bar.title_of(menu)
            if (title && title.hovered)
                Qt.callLater(function() {
                    title.triggered()
                    MainWindow.invoke_focus()
                })
        }
        // A closed menu (chosen, cancelled with Escape or clicked away) hands the keys
        // back to the window, so its shortcuts work at once.
        onClosed: MainWindow.invoke_focus()
        background: Rectangle {
            implicitWidth: 290
            color: "#0F2329"; radius: 6   // the menu's own fill: a one-off, no role
            border.width: 1; border.color: Theme.overlay_press
        }
    }
    function title_of(menu) {
        for (let i = 0; i < count; ++i) {
            const item = itemAt(i)
            if (item && item.menu === menu)
                return item
        }
        return null
    }

    component Divider: MenuSeparator {
        contentItem: Rectangle { implicitHeight: 1; color: Theme.overlay_press }
    }

    AppMenu {
        title: "File"
        Entry { text: "Open Audio File..."; command: MenuKeys.open_file }
        Divider {}
        Entry { text: "Generate"; command: MenuKeys.generate }
        Entry { text: "Generate New Variant"; command: MenuKeys.generate_variant }
        Divider {}
        Entry { text: "Export..."; command: MenuKeys.export_result }
    }
    AppMenu {
        title: "Edit"
        Entry { text: "Undo"; command: MenuKeys.undo }
        Entry { text: "Redo"; command: MenuKeys.redo }
    }
    AppMenu {
        title: "View"
        Entry { text: "Dreamscape Mode"; command: MenuKeys.dreamscape_mode }
        Entry { text: "Custom Mode"; command: MenuKeys.custom_mode }
        Divider {}
        Entry { text: "Settings"; command: MenuKeys.settings }
    }
    AppMenu {
        title: "Help"
        Entry { text: "About Vantelo"; onTriggered: MainWindow.invoke_menu_about() }
    }
}
