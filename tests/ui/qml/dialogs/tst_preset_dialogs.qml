import QtQuick
import QtTest
import Vantelo

// The save-preset and confirm-delete dialogs over this test's window interface; the
// window's callbacks are recorded by the fixture.
Item {
    id: top
    width: 1000; height: 800

    Loader { id: save_slot; anchors.fill: parent; active: false; source: "qrc:/qt/qml/Vantelo/SavePresetModal.qml" }
    Loader { id: delete_slot; anchors.fill: parent; active: false; source: "qrc:/qt/qml/Vantelo/ConfirmDeleteModal.qml" }

    TestCase {
        name: "PresetDialogs"
        when: windowShown

        function initTestCase() { Fixture.record(MainWindow) }
        function init() {
            Fixture.clear()
            MainWindow.save_modal_module_count = 0
            Fixture.setWindowRows(MainWindow, "save_modal_chain", [])
        }
        function open_save() {
            MainWindow.show_save_preset_modal = true
            save_slot.active = true
            verify(Fixture.settle())
            return save_slot.item
        }
        function close_all() { save_slot.active = false; delete_slot.active = false }

        function test_card_height_follows_the_chain() {
            let d = open_save()
            compare(findChild(d, "SaveCard").height, 460)
            verify(findChild(d, "ChainSummary") === null)
            MainWindow.save_modal_module_count = 3
            MainWindow.save_modal_duration = 12.25
            Fixture.setWindowRows(MainWindow, "save_modal_chain", [
                { module_id: "paulstretch", name: "Dizizezid", color: "#4FD1C5" },
                { module_id: "reverb", name: "Reverb", color: "#8B5CF6", bypassed: true },
                { module_id: "x", name: "", color: "#A0AEC0" }])
            verify(Fixture.settle())
            const card = findChild(d, "SaveCard")
            compare(card.height, 560)
            compare(card.y, (top.height - 560) / 2)
            const summary = findChild(d, "ChainSummary")
            compare(findChild(summary, "CountBadge").children[0].text, "3 modules")
            compare(findChild(summary, "DurationBadge").children[0].text, "12.3 min")
            // The bypassed module is drawn as the preview and the Custom page draw it.
            const strip_row = findChild(summary, "SummaryStrip").contentItem.children[0]
            const pills = []
            for (let i = 0; i < strip_row.children.length; ++i)
                if (strip_row.children[i].module_id !== undefined)
                    pills.push(strip_row.children[i])
            compare(pills.length, 3)
            for (let i = 0; i < 3; ++i) {
                const off = i === 1
                compare(pills[i].opacity, off ? Bypassed.opacity : 1, "pill " + i)
                compare(findChild(pills[i], "BypassedGlyph").visible, off, "pill " + i)
            }
            close_all()
        }

        function test_save_needs_a_name_and_the_left_button() {
            const d = open_save()
            const save = findChild(d, "SaveButton")
            compare(save.color, Qt.color("#272429"))
            mouseClick(save)
            compare(Fixture.calls(), [])
            compare(save.children[0].color, Qt.color("#90A39F"))
            d.preset_name = "  "                      // spaces are a name
            compare(save.children[0].color, Qt.color("#0A1A1F"))
            verify(save.color !== Qt.color("#272429"))
            mouseClick(save, 10, 10, Qt.RightButton)
            mouseClick(save, 10, 10, Qt.MiddleButton)
            compare(Fixture.calls(), [])
            d.selected_icon = "moon"
            mouseClick(save)
            compare(Fixture.calls(), ["save_custom_preset(  |moon|)"])
            compare(MainWindow.show_save_preset_modal, false)
            close_all()
        }

        function test_scrim_press_outside_the_card_cancels() {
            let d = open_save()
            const card = findChild(d, "SaveCard")
            mousePress(d, card.x + 10, card.y + 10)     // on the card: nothing
            mouseRelease(d, card.x + 10, card.y + 10)
            compare(MainWindow.show_save_preset_modal, true)
            mousePress(d, card.x + 240, card.y + card.height + 5, Qt.RightButton)
            compare(MainWindow.show_save_preset_modal, true)
            mousePress(d, card.x + 240, card.y + card.height + 5)
            compare(MainWindow.show_save_preset_modal, false)
            mouseRelease(d, card.x + 240, card.y + card.height + 5)
            compare(Fixture.calls(), [])
            close_all()
        }

        function test_picker_selects_on_left_release_and_scrolls_with_the_wheel() {
            const d = open_save()
            const picker = findChild(d, "IconPicker")
            compare(picker.contentWidth, 730)
            const moon = findChild(picker, "IconCell_moon")
            mousePress(moon, 20, 20)
            compare(d.selected_icon, "link")
            mouseRelease(moon, 20, 20)
            compare(d.selected_icon, "moon")
            tryCompare(moon, "color", Qt.color("#E4E0D4"))
            mouseClick(findChild(picker, "IconCell_leaf"), 20, 20, Qt.RightButton)
            compare(d.selected_icon, "moon")
            compare(findChild(d, "IconPreview").name, "moon")
            // The wheel moves the strip sideways within 0 … 298; a drag does not.
            mouseDrag(picker, 300, 20, -200, 0)
            compare(picker.contentX, 0)
            mouseWheel(picker, 200, 20, 0, -120)
            verify(picker.contentX > 0)
            for (let i = 0; i < 20; ++i)
                mouseWheel(picker, 200, 20, -120, 0)
            compare(picker.contentX, 298)
            for (let i = 0; i < 20; ++i)
                mouseWheel(picker, 200, 20, 0, 120)
            compare(picker.contentX, 0)
            close_all()
        }

        function test_summary_strip_takes_the_wheel() {
            const many = []
            for (let i = 0; i < 12; ++i)
                many.push({ module_id: "reverb", name: "Module number " + i, color: "#8B5CF6" })
            MainWindow.save_modal_module_count = 12
            Fixture.setWindowRows(MainWindow, "save_modal_chain", many)
            const d = open_save()
            const strip = findChild(d, "SummaryStrip")
            verify(strip.contentWidth > 408)
            compare(strip.contentX, 0)
            for (let i = 0; i < 40; ++i)
                mouseWheel(strip, 200, 13, 0, -120)
            compare(strip.contentX, strip.contentWidth - 408)
            mouseWheel(strip, 200, 13, 120, 0)
            verify(strip.contentX < strip.contentWidth - 408)
            close_all()
        }

        function test_confirm_delete_targets() {
            MainWindow.delete_confirm_preset_name = "Night Drive"
            MainWindow.show_delete_confirm = true
            delete_slot.active = true
            verify(Fixture.settle())
            const d = delete_slot.item
            // The name is quoted as one unit (between first-strong and pop isolates), so no
            // letter or control of its own reorders the sentence around it.
            compare(d.message, "Are you sure you want to delete \"\u2068Night Drive\u2069\"? This cannot be undone.")
            mouseClick(findChild(d, "ConfirmDelete"))
            compare(Fixture.calls(), ["confirm_delete_custom_preset"])
            compare(MainWindow.show_delete_confirm, true)   // the controller closes it
            // The card's text and the scrim cancel like the Cancel button.
            const card = findChild(d, "ConfirmCard")
            mouseClick(card, 30, 30)
            compare(MainWindow.show_delete_confirm, false)
            compare(MainWindow.delete_confirm_preset_name, "")
            MainWindow.show_delete_confirm = true
            mouseClick(d, 5, 5)
            compare(MainWindow.show_delete_confirm, false)
            MainWindow.show_delete_confirm = true
            mouseClick(findChild(d, "ConfirmCancel"))
            compare(MainWindow.show_delete_confirm, false)
            compare(Fixture.calls(), ["confirm_delete_custom_preset"])
            MainWindow.delete_confirm_preset_name = ""
            compare(d.message, "Are you sure you want to delete \"\"? This cannot be undone.")
            close_all()
        }
    }
}
