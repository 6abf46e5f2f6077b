pragma Singleton
import QtQuick
import Vantelo

// The menu's shortcuts, each written once with what its item does: the menu bar labels its
// items from this list and the key dispatcher answers the same keys, so a label cannot name
// one key while another acts. Each entry is pressed with Control, never Alt or Meta; `shift`
// is true or false as the label says, or null where Shift does not matter, and then the key
// Shift makes of it on a US layout (`shifted`, "!" for 1) answers too.
QtObject {
    readonly property var open_file: ({ key: Qt.Key_O, shift: false, act: () => MainWindow.invoke_menu_open_file() })
    readonly property var generate: ({ key: Qt.Key_G, shift: false, act: () => MainWindow.invoke_menu_generate() })
    readonly property var generate_variant: ({ key: Qt.Key_G, shift: true, act: () => MainWindow.invoke_menu_generate_variant() })
    readonly property var export_result: ({ key: Qt.Key_E, shift: false, act: () => MainWindow.invoke_menu_export() })
    readonly property var undo: ({ key: Qt.Key_Z, shift: false, act: () => MainWindow.invoke_menu_undo() })
    readonly property var redo: ({ key: Qt.Key_Z, shift: true, act: () => MainWindow.invoke_menu_redo() })
    readonly property var dreamscape_mode: ({ key: Qt.Key_1, shift: null, shifted: Qt.Key_Exclam,
                                              act: () => MainWindow.invoke_menu_mode(WindowMode.Dreamscape) })
    readonly property var custom_mode: ({ key: Qt.Key_2, shift: null, shifted: Qt.Key_At,
                                          act: () => MainWindow.invoke_menu_mode(WindowMode.Custom) })
    readonly property var settings: ({ key: Qt.Key_Comma, shift: null, shifted: Qt.Key_Less,
                                       act: () => MainWindow.invoke_menu_settings() })

    readonly property var all: [open_file, generate, generate_variant, export_result, undo, redo,
                                dreamscape_mode, custom_mode, settings]

    // "Ctrl+Shift+G": Qt's codes of letters, digits and punctuation are their characters.
    function label(entry) {
        return "Ctrl+" + (entry.shift === true ? "Shift+" : "") + String.fromCharCode(entry.key)
    }
    // Whether a key with Control (and Shift as given, without Alt or Meta) is the entry's.
    function matches(entry, key, shift) {
        if (entry.shift === null)
            return key === entry.key || key === entry.shifted
        return key === entry.key && shift === entry.shift
    }
}
