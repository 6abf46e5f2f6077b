import QtQuick
import QtTest
import QtQuick.Layouts
import Vantelo

// The shell's own controls, each on the window interface of this test's engine.
Item {
    id: top
    width: 600; height: 200

    ModeTabs { id: tabs; x: 10; y: 10 }
    ColumnLayout {
        x: 300; width: 200; height: 300
        Slot {
            id: free_slot
            when: true
            sourceComponent: Component { Item { implicitHeight: 50; Layout.minimumHeight: 30; Layout.maximumHeight: 80 } }
        }
        Slot {
            id: fixed_slot
            when: true; fixed_height: 200
            sourceComponent: Component { Item { implicitHeight: 50 } }
        }
    }
    Toast { id: toast; shell_width: 600 }
    AppMenuBar { id: menu_bar; x: 0; y: 120; width: 600 }

    TestCase {
        name: "Shell"
        when: windowShown

        function test_tabs_set_the_mode_and_move_the_indicator() {
            MainWindow.selected_mode = WindowMode.Dreamscape
            const indicator = findChild(tabs, "ModeIndicator")
            // The indicator covers the selected tab exactly: 3 px inside the track's left
            // rim under "Dreamscape", 3 px inside its right rim under "Custom".
            tryCompare(indicator, "x", 3)
            mouseClick(tabs, 120 + 58, 18)          // the "Custom" tab
            compare(MainWindow.selected_mode, WindowMode.Custom)
            tryCompare(indicator, "x", 120)
            compare(tabs.width - (indicator.x + indicator.width), 3)
            mouseClick(tabs, 120 + 58, 18)          // clicking the selected tab keeps it
            compare(MainWindow.selected_mode, WindowMode.Custom)
            mouseClick(tabs, 3 + 58, 18)
            compare(MainWindow.selected_mode, WindowMode.Dreamscape)
            tryCompare(indicator, "x", 3)
            // Any other mode selects no tab; the indicator still follows the mode.
            MainWindow.selected_mode = 2
            tryCompare(indicator, "x", 3 + 2 * 117)
            verify(indicator.visible)
            MainWindow.selected_mode = WindowMode.Dreamscape
        }

        function test_slots_take_the_childs_constraints_unless_fixed() {
            compare(free_slot.Layout.preferredHeight, 50)
            compare(free_slot.Layout.minimumHeight, 30)
            compare(free_slot.Layout.maximumHeight, 80)
            compare(fixed_slot.Layout.minimumHeight, 200)
            compare(fixed_slot.Layout.maximumHeight, 200)
            free_slot.when = false                  // gone from the column
            verify(!free_slot.visible)
            free_slot.when = true
        }

        function test_toast_close_hides_it() {
            MainWindow.toast_message = "Saved"
            MainWindow.toast_visible = true
            tryCompare(toast, "opacity", 1)
            // The close button sits at the right end of the card.
            mouseClick(toast, toast.width - 16 - 10, 22)
            compare(MainWindow.toast_visible, false)
            tryCompare(toast, "y", -50)
        }

        function test_a_hidden_toast_takes_no_clicks() {
            MainWindow.toast_message = "Saved"
            MainWindow.toast_visible = true
            tryCompare(toast, "opacity", 1)
            MainWindow.toast_visible = false
            Recorder.clear()
            // Where the close button was, and where it passes while sliding away.
            mouseClick(toast, toast.width - 16 - 10, 22)
            tryCompare(toast, "y", -50)
            mouseClick(toast, toast.width - 16 - 10, 22)
            compare(Recorder.calls, [])
            compare(MainWindow.toast_visible, false)
        }

        function test_one_click_opens_a_menu_after_escape() {
            const file = menu_bar.itemAt(0), edit = menu_bar.itemAt(1)
            // Offscreen the style turns hover off; a desktop pointer hovers the titles.
            file.hoverEnabled = true
            edit.hoverEnabled = true
            mouseMove(file, 10, 10)
            mouseClick(file, 10, 10)
            tryCompare(file.menu, "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(file.menu, "visible", false)
            verify(Fixture.settle())
            mouseMove(edit, 10, 10)
            mouseClick(edit, 10, 10)
            tryCompare(edit.menu, "opened", true)
            // A click on the open menu's own title still closes it, and the next opens it.
            mouseClick(edit, 10, 10)
            tryCompare(edit.menu, "visible", false)
            verify(Fixture.settle())
            mouseClick(edit, 10, 10)
            tryCompare(edit.menu, "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(edit.menu, "visible", false)
        }
    }
}
