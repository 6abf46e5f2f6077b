import QtQuick
import QtTest
import Vantelo

// The chain-seed dialog on its own, and its entrance inside the window.
Item {
    id: top
    width: 1000; height: 700

    Component { id: dialog_component; SeedModal {} }

    TestCase {
        name: "SeedModal"
        when: windowShown

        property var dialog: null

        function init() {
            MainWindow.seed_modal_text = ""
            MainWindow.seed_modal_error = ""
            MainWindow.show_seed_modal = true
            Fixtures.record_calls(MainWindow)
            Fixtures.clear_calls()
            dialog = createTemporaryObject(dialog_component, top, { width: 1000, height: 700, reveal: 1 })
            verify(dialog)
            dialog.focus_input()
        }

        function part(name) { return findChild(dialog, name) }

        // The card spans x 220 to 780 and y 120 to 580.
        function test_scrim_press_outside_the_card_closes_data() {
            return [
                { tag: "left edge", x: 220, y: 300, closes: false },
                { tag: "right edge", x: 780, y: 300, closes: false },
                { tag: "top edge", x: 300, y: 120, closes: false },
                { tag: "bottom edge", x: 300, y: 580, closes: false },
                { tag: "left of it", x: 219, y: 300, closes: true },
                { tag: "right of it", x: 781, y: 300, closes: true },
                { tag: "above it", x: 300, y: 119, closes: true },
                { tag: "below it", x: 300, y: 581, closes: true },
            ]
        }
        function test_scrim_press_outside_the_card_closes(data) {
            MainWindow.seed_modal_error = "Invalid chain code"
            mousePress(dialog, data.x, data.y, Qt.RightButton)
            mouseRelease(dialog, data.x, data.y, Qt.RightButton)
            compare(MainWindow.show_seed_modal, true)
            mousePress(dialog, data.x, data.y)
            compare(MainWindow.show_seed_modal, !data.closes)
            compare(MainWindow.seed_modal_error, data.closes ? "" : "Invalid chain code")
            mouseRelease(dialog, data.x, data.y)
        }

        function test_card_rises_with_the_entrance() {
            dialog.reveal = 0
            compare(part("SeedCard").y, 150)
            mousePress(dialog, 300, 125)          // inside the rising card's band, above its place
            compare(MainWindow.show_seed_modal, false)
            MainWindow.show_seed_modal = true
            mouseRelease(dialog, 300, 125)
            mousePress(dialog, 300, 575)          // below the card's resting place, inside it now
            compare(MainWindow.show_seed_modal, true)
            mouseRelease(dialog, 300, 575)
        }

        function test_apply_sends_the_text_unchanged() {
            const apply = part("SeedApplyButton")
            mouseClick(apply)                     // empty: idle
            compare(Fixtures.calls(), [])
            verify(part("SeedPlaceholder").visible)
            MainWindow.seed_modal_text = " "
            verify(!part("SeedPlaceholder").visible)
            mouseClick(apply, 60, 20, Qt.RightButton)
            compare(Fixtures.calls(), [])
            mouseClick(apply)
            compare(Fixtures.calls(), ["apply ' '"])
            compare(MainWindow.show_seed_modal, true)   // the controller closes it, not the dialog
        }

        function test_typing_goes_straight_to_the_window() {
            keyClick("K"); keyClick("6")
            compare(MainWindow.seed_modal_text, "K6")
            MainWindow.seed_modal_text = "abc"        // the controller's text shows at once
            compare(part("SeedCodeEdit").text, "abc")
        }

        // The edit keeps a line or paragraph separator as a line break of its own. A code that
        // holds one is shown, and the window's text stays as it was put there (the error that
        // speaks of it with it) until the user edits it: typing and pasting still reach the
        // window.
        function test_a_code_the_edit_holds_in_another_form_is_shown_and_kept_data() {
            return [
                { tag: "line separator", code: "12\u2028ab" },
                { tag: "paragraph separator", code: "12\u2029ab" },
                { tag: "both, and a line break", code: "\u20281\n2\u2029" },
            ]
        }
        function test_a_code_the_edit_holds_in_another_form_is_shown_and_kept(data) {
            const edit = part("SeedCodeEdit")
            MainWindow.seed_modal_text = data.code
            MainWindow.seed_modal_error = "Invalid chain code"
            compare(edit.text.replace(/[\u2028\u2029]/g, "\n"), data.code.replace(/[\u2028\u2029]/g, "\n"))
            compare(MainWindow.seed_modal_text, data.code)
            compare(MainWindow.seed_modal_error, "Invalid chain code")
            mouseClick(part("SeedApplyButton"))
            compare(Fixtures.calls(), ["apply '" + data.code + "'"])

            edit.cursorPosition = edit.length
            keyClick("K")
            compare(MainWindow.seed_modal_text, edit.text)
            verify(MainWindow.seed_modal_text.endsWith("K"))
            compare(MainWindow.seed_modal_error, "")
            compare(edit.cursorPosition, edit.length)

            MainWindow.seed_modal_text = data.code      // the controller's text shows again
            compare(MainWindow.seed_modal_text, data.code)
            edit.selectAll()
            edit.copy()
            MainWindow.seed_modal_text = ""
            mouseClick(part("SeedPasteButton"))
            compare(edit.text.replace(/[\u2028\u2029]/g, "\n"), data.code.replace(/[\u2028\u2029]/g, "\n"))
            compare(MainWindow.seed_modal_text, edit.text)
        }

        // An error speaks of the text it was given: Clear (or any other change of the text)
        // takes it away, and the box gets its full height back.
        function test_a_changed_text_drops_the_error() {
            MainWindow.seed_modal_text = "abc"
            MainWindow.seed_modal_error = "Invalid chain code"
            const box = part("SeedCodeBox")
            verify(part("SeedErrorRow").visible)
            verify(box.height < 256 - 14)
            mouseClick(part("SeedClearButton"))
            compare(MainWindow.seed_modal_text, "")
            compare(MainWindow.seed_modal_error, "")
            verify(part("SeedCodeEdit").activeFocus)
            compare(box.height, 256)
            verify(!part("SeedErrorRow").visible)
        }

        function test_select_all_data() {
            return [
                { tag: "ctrl", mods: Qt.ControlModifier, all: true },
                { tag: "meta", mods: Qt.MetaModifier, all: true },
                { tag: "ctrl shift", mods: Qt.ControlModifier | Qt.ShiftModifier, all: false },
            ]
        }
        function test_select_all(data) {
            MainWindow.seed_modal_text = "hello"
            const edit = part("SeedCodeEdit")
            edit.cursorPosition = 2
            keyClick(Qt.Key_A, data.mods)
            compare(edit.selectedText, data.all ? "hello" : "")
            compare(MainWindow.seed_modal_text, "hello")
        }

        function test_cancel_and_close_keep_the_text_data() {
            return [ { tag: "cancel", name: "SeedCancelButton" }, { tag: "close", name: "SeedClose" } ]
        }
        function test_cancel_and_close_keep_the_text(data) {
            MainWindow.seed_modal_text = "abc"
            MainWindow.seed_modal_error = "Seed is empty"
            const button = part(data.name)
            mousePress(button, 10, 10)
            compare(MainWindow.show_seed_modal, true)   // on the release, not the press
            mouseRelease(button, 10, 10)
            compare(MainWindow.show_seed_modal, false)
            compare(MainWindow.seed_modal_error, "")
            compare(MainWindow.seed_modal_text, "abc")
            compare(Fixtures.calls(), [])
        }
    }

    TestCase {
        name: "SeedModalInWindow"
        when: windowShown

        function test_every_opening_replays_the_entrance_and_focuses_the_text() {
            MainWindow.show_seed_modal = false
            MainWindow.splash_visible = false
            const win = createTemporaryObject(Qt.createComponent("qrc:/qt/qml/Vantelo/Main.qml"), null)
            verify(win)
            win.show()
            win.requestActivate()
            tryVerify(() => win.active)
            for (let round = 0; round < 2; ++round) {
                MainWindow.show_seed_modal = true
                const dialog = findChild(win.contentItem, "SeedModal")
                verify(dialog)
                verify(dialog.reveal < 0.5)
                verify(findChild(dialog, "SeedCodeEdit").activeFocus)
                tryCompare(dialog, "reveal", 1)
                MainWindow.show_seed_modal = false
                tryVerify(() => findChild(win.contentItem, "SeedModal") === null)
            }
            // Escape from the text box closes the dialog; the text stays for the next opening.
            MainWindow.seed_modal_text = "abc"
            MainWindow.show_seed_modal = true
            const dialog = findChild(win.contentItem, "SeedModal")
            verify(findChild(dialog, "SeedCodeEdit").activeFocus)
            MainWindow.seed_modal_error = "Invalid chain code"
            keyClick(Qt.Key_Escape)
            compare(MainWindow.show_seed_modal, false)
            compare(MainWindow.seed_modal_error, "")
            compare(MainWindow.seed_modal_text, "abc")
            win.close()
        }
    }
}
