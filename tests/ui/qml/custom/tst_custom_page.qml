import QtQuick
import QtTest
import Vantelo

// The Custom page over fixture models: which children exist, the hint texts, a grip drag
// through a tier, a drag that loses its rows, and the editor each parameter kind gets.
Item {
    id: top
    width: 900; height: 1000

    ListModel { id: chain_model }
    // chain_params: one ListModel of parameter rows per chain row.
    QtObject {
        id: params_fixture
        property var models: []
        function at(i) { return i >= 0 && i < models.length ? models[i] : null }
    }
    Component { id: params_component; ListModel {} }

    function param(fields) {
        const p = { id: "x", label: "X", value: 0, min: 0, max: 1, step: 0.01, unit: "", display_scale: 1,
                    is_toggle: false, option_count: 0, option_label: "", value_r: 0, has_value_r: false,
                    value_text: "0", value_r_text: "" }
        for (let k = 0; k < 16; ++k)
            p["option_" + k] = ""
        for (const k in fields)
            p[k] = fields[k]
        return p
    }
    function row(id, tier, fields) {
        const r = { id: id, module_id: "reverb", name: "Module " + id, description: "About " + id, category: "Spatial",
                    tier_color: "#4299E1", tier: tier, expanded: false, bypassed: false, param_count: 0,
                    tier_index: 0, tier_count: 1, is_spatial: false, stereo_spread: 0 }
        for (const k in fields)
            r[k] = fields[k]
        return r
    }
    // Rows of the given tiers with tier_index/tier_count filled as the controller does.
    function load(tiers, params_per_row) {
        chain_model.clear()
        const models = []
        const per_tier = {}
        for (const t of tiers)
            per_tier[t] = (per_tier[t] || 0) + 1
        let run = 0
        for (let i = 0; i < tiers.length; ++i) {
            run = i > 0 && tiers[i] === tiers[i - 1] ? run + 1 : 0
            const ps = params_per_row ? (params_per_row[i] || []) : []
            chain_model.append(row(i, tiers[i], { tier_index: run, tier_count: per_tier[tiers[i]], param_count: ps.length }))
            const m = params_component.createObject(top)
            for (const p of ps)
                m.append(p)
            models.push(m)
        }
        params_fixture.models = models
    }

    ProModeView {
        id: page
        width: 700; height: 1000
        chain: chain_model
        chain_params: params_fixture
    }
    SignalSpy { id: move_spy; target: page; signalName: "pro_move_item" }
    // Acts as the controller does for a move: the rows follow their items.
    property bool apply_moves: false
    Connections {
        target: page
        function onPro_move_item(from_index, to_index) {
            if (top.apply_moves)
                chain_model.move(from_index, to_index, 1)
        }
    }
    SignalSpy { id: param_spy; target: page; signalName: "pro_param_changed" }
    SignalSpy { id: roll_spy; target: page; signalName: "pro_roll_phase_seed" }
    SignalSpy { id: spread_spy; target: page; signalName: "pro_stereo_spread_changed" }

    TestCase {
        name: "CustomPage"
        when: windowShown

        function init() {
            chain_model.clear()
            page.has_input_file = false
            page.pro_has_source = false
            page.pro_seed_text = ""
            page.is_generating = false
            page.visible = true
            top.apply_moves = false
            move_spy.clear(); param_spy.clear(); roll_spy.clear(); spread_spy.clear()
        }
        function child(name) { return findChild(page, name) }
        function present(name) { const c = child(name); return c !== null && c.active === true }
        function builder() { return child("ChainHost").item }

        function test_conditional_children() {
            const chain_children = ["CopySeedButton", "SaveChainButton", "ChainHost", "AddModuleRow", "DurationRow", "GenerateBar"]
            for (const n of chain_children)
                verify(!present(n), n)
            verify(present("EmptyChainCard"))
            verify(!present("ClearChainButton"))
            verify(!child("ChainDivider").visible)
            page.pro_seed_text = "1234"
            verify(present("ClearChainButton"))
            load([-1, 2])
            for (const n of chain_children)
                verify(present(n), n)
            verify(!present("EmptyChainCard"))
            verify(child("ChainDivider").visible)
        }

        function test_hint_texts_data() {
            return [
                { tag: "no input, with source", input: false, source: true, hint: "Import an audio file to generate" },
                { tag: "no input, no source", input: false, source: false, hint: "Import an audio file to generate" },
                { tag: "input, no source", input: true, source: false, hint: "Add a source module to generate" },
                { tag: "input and source", input: true, source: true, hint: "" },
            ]
        }
        function test_hint_texts(data) {
            load([-1])
            page.has_input_file = data.input
            page.pro_has_source = data.source
            compare(present("GenerateHintChip"), data.hint !== "")
            if (data.hint !== "")
                compare(findChild(child("GenerateHintChip").item, "HintText").text, data.hint)
        }

        function grip_of(row_index) {
            const rows = []
            const b = builder()
            // The grip of a row: the GripTouch whose row has this index.
            const all = []
            function walk(item) {
                if (!item || !item.children)
                    return
                if (item.objectName === "GripTouch")
                    all.push(item)
                for (let i = 0; i < item.children.length; ++i)
                    walk(item.children[i])
            }
            walk(b)
            for (const g of all) {
                let p = g.parent
                while (p && p.index === undefined)
                    p = p.parent
                if (p && p.index === row_index)
                    return g
            }
            return null
        }

        function test_grip_drag_moves_within_the_tier() {
            load([-1, 0, 0, 0, 0, 2])
            waitForRendering(page)
            const grip = grip_of(2)
            verify(grip !== null)
            mousePress(grip, 12, 18)
            mouseMove(grip, 12, 23)               // exactly 5 px: no drag
            compare(builder().drag_index, -1)
            mouseMove(grip, 12, 23.5)             // 5.5 px: drag starts, offset still 0
            compare(builder().drag_index, 2)
            compare(builder().drag_offset_y, 0)
            mouseMove(grip, 12, 18 + 150)
            compare(builder().drop_slot, 3)
            compare(builder().drop_index, 4)
            mouseRelease(grip, 12, 18 + 150)
            compare(move_spy.count, 1)
            compare(move_spy.signalArguments[0][0], 2)
            compare(move_spy.signalArguments[0][1], 4)
            compare(builder().drag_index, -1)
        }

        function row_at(index) {
            const rows = findChild(builder(), "ChainRows")
            for (let i = 0; i < rows.children.length; ++i)
                if (rows.children[i].index === index && rows.children[i].hold_place !== undefined)
                    return rows.children[i]
            return null
        }
        function card_top(index) { return findChild(row_at(index), "ShiftLayer").mapToItem(builder(), 0, 0).y }
        // True once every row's make-room shift has slid to where it goes.
        function shifts_settled() {
            const rows = findChild(builder(), "ChainRows")
            for (let i = 0; i < rows.children.length; ++i) {
                const row = rows.children[i]
                if (row.hold_place !== undefined && findChild(row, "ShiftLayer").y !== row.shift_y)
                    return false
            }
            return true
        }

        function test_a_drop_settles_rows_from_where_they_were_drawn() {
            // The second row of the run is open, so real row heights differ from the 68 px
            // slots: the dropped row lands far below the pointer and must glide there.
            const ps = []
            for (let k = 0; k < 8; ++k)
                ps.push(param({ id: "p" + k, label: "P" + k, max: 10 }))
            load([-1, 0, 0, 0], [[], [], ps, []])
            chain_model.setProperty(2, "expanded", true)
            top.apply_moves = true
            waitForRendering(page)
            const grip = grip_of(1)
            mousePress(grip, 12, 18)
            mouseMove(grip, 12, 30)
            mouseMove(grip, 12, 18 + 40)
            compare(builder().drop_index, 2)
            tryVerify(shifts_settled)                   // the make-room shift has ended
            const ghost_top = builder().ghost_y
            const open_top = card_top(2)
            const dropped = row_at(1), opened = row_at(2)
            // Where each card's glide puts it when the move relays the rows out. The glide may
            // have begun by then (a slow frame): the card must still be where the glide from
            // its drawn place at the release had brought it, not jump with the relayout.
            const relaid = []
            const watch = (row, drawn_at_release) => {
                const laid_before = row.laid_y
                row.laid_yChanged.connect(() => {
                    if (relaid.some(r => r.row === row))
                        return
                    relaid.push({ row: row, t: row.settle_t, drawn: row.laid_y + row.settle_from * row.settle_t,
                                  glide: laid_before + (drawn_at_release - laid_before) * row.settle_t })
                })
            }
            watch(dropped, ghost_top)
            watch(opened, open_top)
            mouseRelease(grip, 12, 18 + 40)
            compare(move_spy.count, 1)
            waitForItemPolished(findChild(builder(), "ChainRows"))
            compare(dropped.index, 2)
            compare(opened.index, 1)
            verify(dropped.laid_y - ghost_top > 40)
            // Each glide starts where the card was drawn at the release and goes on through
            // the relayout...
            compare(relaid.length, 2)
            for (const r of relaid) {
                verify(r.t > 0)
                fuzzyCompare(r.drawn, r.glide, 1)
            }
            // ...and ends in the card's new place.
            tryCompare(dropped, "settle_t", 0)
            tryVerify(() => card_top(2) === dropped.laid_y && card_top(1) === opened.laid_y)
            compare(card_top(2), dropped.laid_y)
            compare(card_top(1), opened.laid_y)
        }

        function test_drag_ends_without_a_move_when_rows_change() {
            load([-1, 0, 0, 0])
            waitForRendering(page)
            const grip = grip_of(1)
            mousePress(grip, 12, 18)
            mouseMove(grip, 12, 30)
            mouseMove(grip, 12, 18 + 140)
            compare(builder().drag_index, 1)
            chain_model.remove(3)                 // e.g. an undo by shortcut
            compare(builder().drag_index, -1)
            mouseRelease(grip, 12, 18 + 140)
            compare(move_spy.count, 0)
        }

        function test_single_module_tier_has_no_grip() {
            load([-1, 0, 0])
            waitForRendering(page)
            verify(grip_of(0) === null)
            verify(grip_of(1) !== null)
        }

        function test_editor_per_parameter_kind_data() {
            return [
                { tag: "switch", p: { is_toggle: true, max: 1, step: 1 }, shown: ["SwitchEditor"] },
                { tag: "three options", p: { option_count: 3, option_0: "A", option_1: "B", option_2: "C", option_label: "A", max: 2 },
                  shown: ["OptionText", "OptionButtons"] },
                { tag: "seven options", p: { option_count: 7, max: 6 }, shown: ["OptionText", "EnumDropdown"] },
                { tag: "phase seed", p: { id: "phase_seed", max: 999999 }, shown: ["PhaseSeedEditor"] },
                { tag: "number", p: { max: 10 }, shown: ["ReadoutEditor", "SliderEditor"] },
                { tag: "fixed number", p: { min: 2, max: 2 }, shown: ["ReadoutEditor", "ValueText"] },
            ]
        }
        function test_editor_per_parameter_kind(data) {
            load([-1], [[param(data.p)]])
            chain_model.setProperty(0, "expanded", true)
            waitForRendering(page)
            const names = ["SwitchEditor", "OptionText", "ReadoutEditor", "PhaseSeedEditor", "OptionButtons",
                           "EnumDropdown", "ValueText", "SliderEditor"]
            for (const n of names) {
                const c = findChild(builder(), n)
                verify(c !== null, n)
                compare(c.visible, data.shown.indexOf(n) >= 0, n)
            }
        }

        function test_slider_reports_values_along_its_width() {
            load([-1], [[param({ min: 10, max: 30 })]])
            chain_model.setProperty(0, "expanded", true)
            waitForRendering(page)
            const touch = findChild(builder(), "SliderTouch")
            mouseClick(touch, touch.width / 2, 10)
            compare(param_spy.count, 1)
            compare(param_spy.signalArguments[0][0], 0)
            compare(param_spy.signalArguments[0][1], 0)
            fuzzyCompare(param_spy.signalArguments[0][2], 20, 1e-4)
            compare(touch.width, builder().width - 44)
        }

        function test_seed_field_commits_digits_and_clamps() {
            load([-1], [[param({ id: "phase_seed", max: 999999, value: 12.5 })]])
            chain_model.setProperty(0, "expanded", true)
            waitForRendering(page)
            const input = findChild(builder(), "SeedInput")
            compare(input.text, "13")
            input.forceActiveFocus()
            input.selectAll()
            keyClick(Qt.Key_4)
            keyClick(Qt.Key_2)
            compare(param_spy.count, 2)
            compare(param_spy.signalArguments[1][2], 42)
            input.selectAll()
            for (const k of [Qt.Key_1, Qt.Key_2, Qt.Key_3, Qt.Key_4, Qt.Key_5, Qt.Key_6, Qt.Key_7])
                keyClick(k)
            compare(param_spy.signalArguments[param_spy.count - 1][2], 999999)
            // The field shows the stored number as soon as it is clamped, while it keeps the focus.
            verify(input.activeFocus)
            compare(input.text, "999999")
            const before = param_spy.count
            input.selectAll()
            keyClick(Qt.Key_Backspace)            // an empty field sends nothing
            compare(param_spy.count, before)
        }

        function test_seed_field_takes_no_keys_once_hidden() {
            load([-1], [[param({ id: "phase_seed", max: 999999, value: 12 })]])
            chain_model.setProperty(0, "expanded", true)
            waitForRendering(page)
            const input = findChild(builder(), "SeedInput")
            input.forceActiveFocus()
            input.selectAll()
            page.visible = false
            verify(!input.activeFocus)
            keyClick(Qt.Key_4)
            keyClick(Qt.Key_2)
            page.visible = true
            compare(param_spy.count, 0)
            compare(input.text, "12")
        }

        // A bar says something only while its handle is drawn.
        function handle_shown(bar) { return bar.visible && bar.contentItem.opacity > 0.5 }

        function test_long_chain_ends_48_above_the_divider_and_shows_its_bar_while_taller() {
            load([-1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 3])
            waitForRendering(page)
            const view = child("ChainScrollView")
            const bar = child("ChainScrollBar")
            verify(view.contentHeight > view.height)
            compare(view.contentHeight, 16 + builder().height + 16 + 44 + 16 + 56 + 16 + 16 + 16)
            // The handle shows before any scrolling, and still after a wheel turn has long passed.
            compare(view.contentY, 0)
            tryVerify(() => handle_shown(bar))
            compare(bar.size, view.height / view.contentHeight)
            mouseWheel(view, view.width / 2, view.height / 2, 0, -120)
            verify(view.contentY > 0)
            wait(1500)                                  // on purpose: the handle may not hide within it
            verify(handle_shown(bar))
            view.contentY = view.contentHeight - view.height
            const duration = child("DurationRow")
            const divider = child("ChainDivider")
            const bottom = duration.mapToItem(page, 0, duration.height).y
            compare(divider.mapToItem(page, 0, 0).y - bottom, 48)
        }

        function test_chain_bar_follows_the_height_of_the_chain() {
            // One closed module fits; opening it (a tall panel) pushes Add Module and
            // Duration out of sight and the bar comes; closing it takes the bar away.
            const ps = []
            for (let k = 0; k < 14; ++k)
                ps.push(param({ id: "p" + k, label: "P" + k, max: 10 }))
            load([-1], [ps])
            waitForRendering(page)
            const view = child("ChainScrollView")
            const bar = child("ChainScrollBar")
            const old_height = page.height
            page.height = 600
            waitForRendering(page)
            verify(view.contentHeight <= view.height)
            verify(!handle_shown(bar))
            chain_model.setProperty(0, "expanded", true)
            tryVerify(() => view.contentHeight > view.height)
            tryVerify(() => handle_shown(bar))
            wait(1500)                                  // on purpose: the handle may not hide within it
            verify(handle_shown(bar))
            chain_model.setProperty(0, "expanded", false)
            tryVerify(() => view.contentHeight <= view.height)
            tryVerify(() => !handle_shown(bar))
            page.height = old_height
        }

        function test_tier_rules_start_and_end_4_inside_the_list() {
            load([-1, 0])
            waitForRendering(page)
            const left = findChild(builder(), "TierRuleLeft")
            const right = findChild(builder(), "TierRuleRight")
            verify(left !== null && right !== null)
            const list = builder()
            compare(left.mapToItem(list, 0, 0).x, 4)
            compare(right.mapToItem(list, right.width, 0).x, list.width - 4)
        }

        function test_options_send_min_plus_k() {
            const p = { option_count: 3, option_0: "Sine", option_1: "Triangle", option_2: "Square", option_label: "Triangle",
                        min: 2, max: 4, value: 3.49 }
            load([-1], [[param(p)]])
            chain_model.setProperty(0, "expanded", true)
            waitForRendering(page)
            const buttons = findChild(builder(), "OptionButtons").item
            compare(buttons.selected_index, 1)
            const third = buttons.children[2]
            mouseClick(third, 3, 13)
            compare(param_spy.count, 1)
            compare(param_spy.signalArguments[0][2], 4)
            compare(buttons.selected_index, 1)     // moves only when the chain sends the value back
        }

        function test_dropdown_row_click_sets_and_closes() {
            const p = { option_count: 9, max: 8, min: 1, value: 3, option_label: "C" }
            for (let k = 0; k < 16; ++k)
                p["option_" + k] = k < 9 ? String.fromCharCode(65 + k) : ""
            load([-1], [[param(p)]])
            chain_model.setProperty(0, "expanded", true)
            waitForRendering(page)
            const dd = findChild(builder(), "EnumDropdown").item
            compare(dd.selected_index, 2)
            mouseClick(findChild(dd, "DropdownBox"), 5, 5)
            tryCompare(dd.popup, "opened", true)
            compare(dd.popup.height, 29 * 9 + 7)
            const list = dd.popup.contentItem
            compare(list.objectName, "DropdownList")
            const rows = list.contentItem.children[0]
            mouseClick(rows.children[7], 20, 14)
            compare(param_spy.count, 1)
            compare(param_spy.signalArguments[0][2], 8)
            tryCompare(dd, "popup", null)
        }

        function test_dropdown_fits_a_low_window() {
            const p = { option_count: 16, max: 15, option_label: "A" }
            for (let k = 0; k < 16; ++k)
                p["option_" + k] = "Option " + k
            load([-1, 0, 0, 0, 0, 0, 0, 0], [[param(p)]])
            chain_model.setProperty(0, "expanded", true)
            waitForRendering(page)
            const dd = findChild(builder(), "EnumDropdown").item
            const box = findChild(dd, "DropdownBox")
            mouseClick(box, 5, 5)
            verify(dd.popup !== null)
            tryCompare(dd.popup, "opened", true)
            const win = page.Window.window.contentItem
            const top_y = dd.popup.contentItem.mapToItem(win, 0, 0).y
            verify(top_y >= 0)
            verify(top_y + dd.popup.height <= win.height + 0.5)
            compare(dd.popup.height, Math.min(471, win.height))
            // Cut by the window, the list shows its bar without being scrolled.
            const bar = findChild(dd.popup.contentItem, "DropdownScrollBar")
            compare(handle_shown(bar), dd.popup.height < 471)
        }
    }
}
