pragma Singleton
import QtQuick
import Vantelo

// What covers the window and owns the keyboard while it is open: the dialogs, the settings
// panel and the module catalog. The key dispatcher swallows the window's shortcuts under it
// and every Tab stop gives the focus back, so both read this one list.
QtObject {
    readonly property bool dialog_open: MainWindow.show_save_preset_modal || MainWindow.show_delete_confirm
        || MainWindow.show_seed_modal || MainWindow.showing_catalog
    readonly property bool any: dialog_open || MainWindow.show_settings
}
