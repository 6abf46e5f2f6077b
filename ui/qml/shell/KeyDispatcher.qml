import QtQuick
import Vantelo

// Every key press that no focused element consumed ends here, and does at most one thing:
// the window's own shortcuts are tried first, then the menu's (MenuKeys, the list the menu
// bar labels its items from). Matching is by key code, so the Shift variants of 1, 2 and the
// comma ("!", "@", "<" on a US layout) still reach the menu's entries that ignore Shift.
QtObject {
    // A dialog, the settings panel or the catalog owns the keyboard while it is open: no
    // shortcut changes the mode, the page, the chain, the input or the results behind it.
    readonly property bool modal_open: Covers.any

    function handle(key, modifiers) {
        const ctrl = (modifiers & Qt.ControlModifier) !== 0
        const shift = (modifiers & Qt.ShiftModifier) !== 0
        const alt_or_meta = (modifiers & (Qt.AltModifier | Qt.MetaModifier)) !== 0
        if (modal_open)
            return modal_rule(key, ctrl)
        return window_rule(key, ctrl, shift) || menu_rule(key, ctrl, shift, alt_or_meta)
    }

    // Only what closes the open panel or dialog: Escape for the settings panel and the
    // chain-seed dialog (never the trim behind them), Ctrl+, for the settings panel alone.
    // Every other shortcut is swallowed.
    function modal_rule(key, ctrl) {
        if (key === Qt.Key_Escape) {
            if (MainWindow.show_settings) { MainWindow.show_settings = false; return true }
            if (MainWindow.show_seed_modal) { MainWindow.show_seed_modal = false; MainWindow.seed_modal_error = ""; return true }
            return false
        }
        if (ctrl && key === MenuKeys.settings.key && MainWindow.show_settings && !Covers.dialog_open) {
            MainWindow.show_settings = false
            return true
        }
        return ctrl
    }

    // The window's shortcuts; Alt and Meta do not matter to them. Four answer a key the menu
    // labels before the menu does, each for the same job done the window's way; they read the
    // key from the menu's list, so the label still names the key that does it.
    function window_rule(key, ctrl, shift) {
        if (ctrl) {
            if (key === MenuKeys.open_file.key && !shift) { MainWindow.invoke_open_file_clicked(); return true }
            if (key === Qt.Key_Return || key === Qt.Key_Enter) {
                if (MainWindow.selected_mode === WindowMode.Dreamscape) MainWindow.invoke_generate_clicked()
                else MainWindow.invoke_generate_pro_clicked()
                return true
            }
            if (key === MenuKeys.dreamscape_mode.key) { MainWindow.selected_mode = WindowMode.Dreamscape; return true }
            if (key === MenuKeys.custom_mode.key) { MainWindow.selected_mode = WindowMode.Custom; return true }
            if (key === MenuKeys.settings.key) { MainWindow.show_settings = !MainWindow.show_settings; return true }
            if (key === Qt.Key_T && !shift && MainWindow.has_input_file && !MainWindow.is_loading_input && !MainWindow.is_generating) {
                MainWindow.invoke_trim_toggle_clicked()
                return true
            }
        }
        if (key === Qt.Key_Escape) {
            if (MainWindow.show_settings) { MainWindow.show_settings = false; return true }
            if (MainWindow.show_seed_modal) { MainWindow.show_seed_modal = false; MainWindow.seed_modal_error = ""; return true }
            if (MainWindow.is_trim_editing && !MainWindow.is_generating) { MainWindow.invoke_trim_toggle_clicked(); return true }
        }
        return false
    }

    // The menu's shortcuts: Control, never Alt or Meta; Shift as each entry says.
    function menu_rule(key, ctrl, shift, alt_or_meta) {
        if (!ctrl || alt_or_meta)
            return false
        for (const entry of MenuKeys.all) {
            if (MenuKeys.matches(entry, key, shift)) {
                entry.act()
                return true
            }
        }
        return false
    }
}
