import QtQuick
import QtTest
import Vantelo

// The "Add Module" overlay on rows given by the test; the callbacks it fires are recorded.
Item {
    id: top
    width: 1000; height: 700

    Component { id: catalog_component; ModuleCatalog {} }

    function header(title, subtitle, colour) { return { is_header: true, title: title, subtitle: subtitle, color: colour } }
    function cards(n, available) {
        const r = { count: n }
        for (let k = 1; k <= n; ++k) {
            r["m" + k + "_id"] = ["paulstretch", "spectral_freeze", "reverb"][k - 1]
            r["m" + k + "_name"] = ["Dizizezid", "Spectral Freeze", "Reverb"][k - 1]
            r["m" + k + "_description"] = "A module"
            r["m" + k + "_available"] = available[k - 1]
            r["m" + k + "_reason"] = available[k - 1] ? "" : "Already in chain"
            r["m" + k + "_color"] = "#8B5CF6"
        }
        return r
    }

    TestCase {
        name: "ModuleCatalog"
        when: windowShown

        property var overlay: null

        function init() {
            top.width = 1000; top.height = 700
            MainWindow.catalog_search_text = ""
            MainWindow.catalog_source_only = false
            MainWindow.showing_catalog = true
            Fixtures.set_catalog_rows(MainWindow, [])
            Fixtures.record_calls(MainWindow)
            Fixtures.clear_calls()
            overlay = createTemporaryObject(catalog_component, top, { width: top.width, height: top.height })
            verify(overlay)
        }

        function part(name) { return findChild(overlay, name) }
        // The rows of the list, and the cards a row shows (each in its slot).
        function rows_of(kind) { return Array.from(part("CatalogRows").children).filter(c => c.is_header === kind) }
        function cards_of(row) {
            return Array.from(row.children).filter(c => c.item && c.item.objectName === "ModuleCard").map(c => c.item)
        }

        function test_panel_geometry_follows_the_window_data() {
            return [
                { tag: "1000", w: 1000, panel_w: 620, panel_x: 190 },
                { tag: "684", w: 684, panel_w: 620, panel_x: 32 },
                { tag: "600", w: 600, panel_w: 536, panel_x: 32 },
            ]
        }
        function test_panel_geometry_follows_the_window(data) {
            overlay.width = data.w
            const panel = part("CatalogPanel")
            compare(panel.width, data.panel_w)
            compare(panel.x, data.panel_x)
            compare(panel.height, 560)
            compare(panel.y, 70)
            compare(part("CatalogList").y, 101)
            compare(part("CatalogList").height, 459)
            const done = part("CatalogDone")
            compare(done.x + done.width, data.panel_w - 16)
            const title = part("CatalogTitle")
            fuzzyCompare(title.x + title.width / 2, data.panel_w / 2, 0.5)
        }

        function test_content_height_and_row_places() {
            const rows = part("CatalogRows")
            compare(rows.height, 60)                     // nothing matches: paddings and spacer
            Fixtures.set_catalog_rows(MainWindow, [header("TIME STRETCH", "Stretch & freeze time", "#8B5CF6"),
                                                   cards(3, [true, true, true]), cards(2, [true, false])])
            tryCompare(rows, "height", 342)
            const y = []
            for (let i = 0; i < rows.children.length; ++i)
                if (rows.children[i].is_header !== undefined)
                    y.push(rows.children[i].y)
            compare(y, [20, 58, 180])
            Fixtures.set_catalog_rows(MainWindow, [header("TIME STRETCH", "Stretch & freeze time", "#8B5CF6"),
                                                   cards(3, [true, true, true]), cards(2, [true, false]),
                                                   header("SPATIAL", "Space & depth", "#4299E1"), cards(1, [true])])
            tryCompare(rows, "height", 342 + 66 + 122)
            const second = rows_of(true)[1]
            compare(second.y, 302)
            compare(second.height, 66)
        }

        function test_cards_split_the_row_in_three() {
            Fixtures.set_catalog_rows(MainWindow, [header("TIME STRETCH", "", "#8B5CF6"), cards(3, [true, true, true]),
                                                   cards(1, [false])])
            const list = cards_of(rows_of(false)[0])
            compare(list.length, 3)
            const x = list.map(c => c.mapToItem(rows_of(false)[0], 0, 0).x)
            fuzzyCompare(list[0].width, 185.333, 0.01)
            fuzzyCompare(x[1], 197.333, 0.01)
            fuzzyCompare(x[2], 394.667, 0.01)
            fuzzyCompare(x[2] + list[2].width, 580, 0.01)
            verify(findChild(list[0], "CardPlus").visible)
            compare(findChild(list[0], "CardNote").text, "A module")
            const single = cards_of(rows_of(false)[1])
            compare(single.length, 1)
            compare(single[0].opacity, 0.5)
            verify(findChild(single[0], "CardCross").visible)
            verify(!findChild(single[0], "CardPlus").visible)
            compare(findChild(single[0], "CardNote").text, "Already in chain")
        }

        function test_description_stays_elided_after_an_availability_change() {
            // The card is kept while its row changes (the model changes row by row), as when
            // adding a source and undoing it makes a module unavailable and available again.
            const long_text = "A long description that needs far more room than the two lines the card gives it, "
                       + "so that its end has to be cut with an ellipsis inside the padding"
            function row_with(available) { const r = cards(1, [available]); r.m1_description = long_text; return r }
            Fixtures.set_catalog_rows(MainWindow, [header("SPECTRAL", "", "#8B5CF6"), row_with(true)])
            const card = cards_of(rows_of(false)[0])[0]
            const note = findChild(card, "CardNote")
            verify(note.truncated)
            const lines = note.lineCount
            verify(lines >= 1 && lines <= 2)
            for (const available of [false, true]) {
                Fixtures.set_catalog_rows(MainWindow, [header("SPECTRAL", "", "#8B5CF6"), row_with(available)])
                verify(Fixture.settle())
            }
            verify(cards_of(rows_of(false)[0])[0] === card)
            compare(note.text, long_text)
            verify(note.truncated)
            compare(note.lineCount, lines)
            verify(note.y + note.contentHeight <= card.height - 12)
        }

        function test_title_follows_source_only() {
            const title = part("CatalogTitle")
            compare(title.text, "Add Module")
            MainWindow.catalog_source_only = true
            compare(title.text, "Choose Source Module")
        }

        function test_done_and_scrim_close_in_order_data() {
            return [
                { tag: "done", target: "CatalogDone", x: 26, y: 15 },
                { tag: "scrim", target: "", x: 40, y: 40 },
            ]
        }
        function test_done_and_scrim_close_in_order(data) {
            MainWindow.catalog_search_text = "rev"
            const target = data.target === "" ? overlay : part(data.target)
            mouseClick(target, data.x, data.y, Qt.RightButton)
            compare(Fixtures.calls(), [])
            mouseClick(target, data.x, data.y)
            compare(Fixtures.calls(), ["search '' showing true"])
            compare(MainWindow.catalog_search_text, "")
            compare(MainWindow.showing_catalog, false)
        }

        function test_panel_background_does_nothing() {
            const panel = part("CatalogPanel")
            mouseClick(panel, 30, 26)                 // the header, left of the title
            mouseClick(panel, 300, 100)               // the divider
            mouseClick(panel, 5, panel.height - 5)    // the list's padding
            compare(Fixtures.calls(), [])
            compare(MainWindow.showing_catalog, true)
        }

        function test_typing_fires_once_per_edit_and_swaps_placeholder_for_clear() {
            const box = part("CatalogInputBox")
            const placeholder = part("CatalogPlaceholder")
            const clear = part("CatalogClear")
            compare(box.width, 552)
            verify(placeholder.visible && !clear.visible)
            mouseClick(part("CatalogSearchField"))
            keyClick("r"); keyClick("e"); keyClick("v")
            compare(Fixtures.calls(), ["search 'r' showing true", "search 're' showing true", "search 'rev' showing true"])
            compare(MainWindow.catalog_search_text, "rev")
            compare(box.width, 514)
            verify(!placeholder.visible && clear.visible)
            compare(clear.x, 572)
            keyClick(Qt.Key_Backspace)
            compare(Fixtures.calls().length, 4)
            compare(MainWindow.catalog_search_text, "re")
            // The field follows the window's text after the user has typed in it.
            mouseClick(clear, 14, 24)
            compare(part("CatalogSearchField").text, "")
            verify(placeholder.visible)
        }

        function test_clear_acts_on_a_left_release_only() {
            MainWindow.catalog_search_text = " "      // a blank is a search text too
            const clear = part("CatalogClear")
            verify(clear.visible)
            mouseClick(clear, 14, 24, Qt.RightButton)
            mousePress(clear, 14, 24)
            compare(Fixtures.calls(), [])
            compare(MainWindow.catalog_search_text, " ")
            mouseRelease(clear, 14, 24)
            compare(Fixtures.calls(), ["search '' showing true"])
            compare(MainWindow.showing_catalog, true)
            verify(part("CatalogPlaceholder").visible)
        }

        function test_only_available_cards_add() {
            Fixtures.set_catalog_rows(MainWindow, [header("TIME STRETCH", "", "#8B5CF6"), cards(2, [true, false])])
            const list = cards_of(rows_of(false)[0])
            mouseClick(list[1], 40, 40)
            mouseClick(list[0], 40, 40, Qt.RightButton)
            compare(Fixtures.calls(), [])
            mouseClick(list[0], 40, 40)
            compare(Fixtures.calls(), ["add paulstretch"])
            compare(MainWindow.showing_catalog, true)
        }

        function test_escape_does_nothing() {
            mouseClick(part("CatalogSearchField"))
            keyClick(Qt.Key_Escape)
            compare(MainWindow.showing_catalog, true)
            compare(Fixtures.calls(), [])
        }
    }
}
