import QtQuick
import QtQuick.Controls
import QtTest
import Vantelo

// The Dreamscape page on its own: faces, rows, banner, Generate button and progress, the
// preset panel with its grids, and the chain preview bar. The page's signals are logged.
Item {
    id: top
    width: 700; height: 900

    property var log: []
    function logged(name) { return function (a) { top.log.push(a === undefined ? name : name + "(" + a + ")") } }

    readonly property var style_rows: [
        { id: "nuage", name: "Nuage", description: "Soft clouds", selected: true },
        { id: "random", name: "Random", description: "Anything", selected: false },
        { id: "sombre", name: "Sombre", description: "Dark", selected: false },
        { id: "chaud", name: "Chaud", description: "Warm", selected: false },
        { id: "alien", name: "Alien", description: "Far", selected: false }
    ]
    readonly property var preset_rows: [
        { id: "dreamy_voice", name: "Dreamy Voice", description: "Voices", style_id: "choral", selected: true },
        { id: "deep", name: "Deep", description: "Low", style_id: "sombre", selected: false }
    ]
    readonly property var saved_rows: [
        { id: "a", name: "Chain One", style_id: "custom", date: "2026-12-14", has_seed: true, icon: "moon",
          description: "", has_chain: true, module_count: 4, active: false, seed_c1: "#336699", seed_c2: "#112233" },
        { id: "b", name: "Seedy", style_id: "nuage", date: "2026-01-01", has_seed: true, icon: "",
          description: "old kind", has_chain: false, module_count: 0, active: false, seed_c1: "#4FD1C5", seed_c2: "#6B46C1" },
        { id: "c", name: "Plain", style_id: "nuage", date: "2026-01-02", has_seed: false, icon: "",
          description: "", has_chain: false, module_count: 0, active: true, seed_c1: "#4FD1C5", seed_c2: "#6B46C1" }
    ]
    readonly property var pill_rows: [
        { module_id: "paulstretch", name: "Dizizezid", color: "#4FD1C5" },
        { module_id: "reverb", name: "Reverb", color: "#8B5CF6", bypassed: true },
        { module_id: "no_such_module", name: "", color: "#A0AEC0" }
    ]

    AmbientView {
        id: view
        width: 700; height: 900
        styles: Fixture.model("StyleData", top.style_rows)
        presets: Fixture.model("PresetData", top.preset_rows)
        custom_presets: Fixture.model("CustomPresetData", top.saved_rows)
        preview_chain: Fixture.model("ChainPreviewItemData", top.pill_rows)
        onEdit: (name, value) => { top.log.push("edit " + name); view[name] = value }
        onCancel_clicked: top.logged("cancel_clicked")()
        onClear_chain_preset: top.logged("clear_chain_preset")()
        onCustom_preset_selected: i => top.logged("custom_preset_selected")(i)
        onGenerate_clicked: top.logged("generate_clicked")()
        onOpen_file_clicked: top.logged("open_file_clicked")()
        onOpen_chain_seed_in_custom: top.logged("open_chain_seed_in_custom")()
        onOpen_save_preset_modal: top.logged("open_save_preset_modal")()
        onAmbient_param_changed: top.logged("ambient_param_changed")()
        onPreset_selected: i => top.logged("preset_selected")(i)
        onRequest_delete_custom_preset: i => top.logged("request_delete_custom_preset")(i)
        onAmbient_slider_changed: top.logged("ambient_slider_changed")()
        onStyle_selected: i => top.logged("style_selected")(i)
    }

    TestCase {
        name: "Dreamscape"
        when: windowShown

        function init() {
            top.log = []
            view.width = 700; view.height = 900
            view.has_input_file = true
            view.active_chain_preset_id = ""
            view.active_chain_preset_name = ""
            view.active_chain_seed = ""
            view.is_generating = false
            view.preset_grid_mode = 0
            view.chaos = 35; view.brightness = 0; view.stretch_intensity = 30; view.target_duration = 3
            Platform.reduce_motion = false
            verify(Fixture.settle())
        }
        function page() { return findChild(view, "AmbientPage") }
        function row(name) { return findChild(view, name) }
        function readout(r) { return findChild(r, "RowReadout").text }
        function chip_word(r) { const c = findChild(r, "RowChip"); return c.item ? c.item.word : "" }

        function test_faces_follow_the_input() {
            view.has_input_file = false
            verify(Fixture.settle())
            verify(findChild(view, "ImportPrompt") !== null)
            verify(page() === null)
            mouseClick(findChild(view, "ImportButton"))
            compare(top.log, ["open_file_clicked"])
            view.has_input_file = true
            verify(Fixture.settle())
            verify(findChild(view, "ImportPrompt") === null)
            verify(page() !== null)
        }

        function test_readouts_and_words_data() {
            return [
                // A whole-number readout shows what is stored and run: the value cut toward zero.
                { tag: "variation 29.6", row: "VariationRow", prop: "chaos", v: 29.6, text: "29", word: "Subtle" },
                { tag: "variation 59.9", row: "VariationRow", prop: "chaos", v: 59.9, text: "59", word: "Expressive" },
                { tag: "variation 30", row: "VariationRow", prop: "chaos", v: 30, text: "30", word: "Expressive" },
                { tag: "variation 70", row: "VariationRow", prop: "chaos", v: 70, text: "70", word: "Wild" },
                { tag: "brightness 30", row: "BrightnessRow", prop: "brightness", v: 30, text: "+30", word: "Neutral" },
                { tag: "brightness -30", row: "BrightnessRow", prop: "brightness", v: -30, text: "-30", word: "Neutral" },
                { tag: "brightness 30.2", row: "BrightnessRow", prop: "brightness", v: 30.2, text: "+30", word: "Bright" },
                { tag: "brightness 0.3", row: "BrightnessRow", prop: "brightness", v: 0.3, text: "+0", word: "Neutral" },
                { tag: "brightness -41.6", row: "BrightnessRow", prop: "brightness", v: -41.6, text: "-41", word: "Dark" },
                { tag: "brightness -0.5", row: "BrightnessRow", prop: "brightness", v: -0.5, text: "0", word: "Neutral" },
                { tag: "stretch 57.99", row: "StretchRow", prop: "stretch_intensity", v: 57.99, text: "57 x", word: "" },
                { tag: "stretch 30", row: "StretchRow", prop: "stretch_intensity", v: 30, text: "30 x", word: "" },
                { tag: "duration 2.25", row: "DurationRow", prop: "target_duration", v: 2.25, text: "2.3 min", word: "" },
                { tag: "duration 12.25", row: "DurationRow", prop: "target_duration", v: 12.25, text: "12.3 min", word: "" },
                { tag: "duration 29.96", row: "DurationRow", prop: "target_duration", v: 29.96, text: "30.0 min", word: "" },
                { tag: "duration 45", row: "DurationRow", prop: "target_duration", v: 45, text: "45.0 min", word: "" },
                { tag: "duration 0.5", row: "DurationRow", prop: "target_duration", v: 0.5, text: "0.5 min", word: "" }
            ]
        }
        function test_readouts_and_words(data) {
            view[data.prop] = data.v
            const r = row(data.row)
            compare(readout(r), data.text)
            compare(chip_word(r), data.word)
        }

        function test_stretch_unit_and_name() {
            view.stretch_label = "Freeze"
            view.stretch_unit = ""
            compare(findChild(row("StretchRow"), "RowName").text, "Freeze")
            compare(readout(row("StretchRow")), "30")
            view.stretch_label = "Stretch"
            view.stretch_unit = "x"
        }

        function test_user_moves_write_then_report() {
            const slider = findChild(row("VariationRow"), "RowSlider")
            mouseClick(slider, slider.width * 0.8, 11)
            compare(top.log, ["edit chaos", "ambient_param_changed", "ambient_slider_changed"])
            fuzzyCompare(view.chaos, 80, 1)
            top.log = []
            const duration = findChild(row("DurationRow"), "RowSlider")
            mouseClick(duration, duration.width - 1, 11)
            compare(top.log, ["edit target_duration", "ambient_param_changed"])
            fuzzyCompare(view.target_duration, 30, 0.1)
        }

        function test_outside_values_call_nothing() {
            view.chaos = 90
            view.target_duration = 12
            compare(top.log, [])
            compare(readout(row("VariationRow")), "90")
        }

        function test_chain_preset_disables_three_rows() {
            view.active_chain_preset_id = "x"
            view.active_chain_preset_name = "Night Drive"
            view.active_chain_seed = "4294967295"
            verify(Fixture.settle())
            const slider = findChild(row("BrightnessRow"), "RowSlider")
            mouseClick(slider, slider.width * 0.9, 11)
            compare(top.log, [])
            tryCompare(row("BrightnessRow"), "opacity", 0.4)
            compare(row("DurationRow").opacity, 1)
            const duration = findChild(row("DurationRow"), "RowSlider")
            mouseClick(duration, duration.width / 2, 11)
            compare(top.log, ["edit target_duration", "ambient_param_changed"])
            view.active_chain_preset_id = ""
            tryCompare(row("BrightnessRow"), "opacity", 1)
        }

        function test_banner_packs_from_the_left() {
            view.active_chain_preset_id = "x"
            view.active_chain_preset_name = "Short"
            view.active_chain_seed = "4294967295"
            verify(Fixture.settle())
            const banner = findChild(view, "ChainBanner")
            const name = findChild(banner, "BannerName")
            const close = findChild(banner, "BannerClose")
            // The banner gets its width when its layout is next polished, which a busy
            // machine may not reach within one pass of the event loop.
            tryVerify(function() { return banner.width > 0 })
            compare(name.width, name.implicitWidth)
            compare(close.x, name.x + name.width + 8 + 72 + 8)
            verify(close.x + 20 < banner.width - 24)
            compare(findChild(banner, "SeedChipText").text, "4294967295")
            // A name too long for the row elides, and the close button reaches the right edge.
            view.active_chain_preset_name = "A very long preset name ".repeat(12)
            verify(Fixture.settle())
            compare(close.x + 20, banner.width - 24)
            verify(name.truncated)
            // No seed: no chip, the close button follows the name.
            view.active_chain_seed = ""
            view.active_chain_preset_name = "Short"
            verify(Fixture.settle())
            verify(findChild(banner, "SeedChip") === null)
            compare(close.x, name.x + name.width + 8)
            mouseClick(close)
            compare(top.log, ["clear_chain_preset"])
            view.active_chain_seed = "12"
            verify(Fixture.settle())
            mouseClick(findChild(banner, "SeedChip"))
            compare(top.log, ["clear_chain_preset", "open_chain_seed_in_custom"])
        }

        function test_generate_clicks() {
            const button = findChild(view, "GenerateButton")
            mouseClick(button)
            compare(top.log, ["generate_clicked"])
            view.is_generating = true
            tryCompare(button, "height", 80)
            mouseClick(button)
            compare(top.log, ["generate_clicked", "cancel_clicked"])
            verify(findChild(view, "GeneratingRing") !== null)
            verify(findChild(view, "GenerateLabel") === null)
            view.is_generating = false
            tryCompare(button, "height", 52)
        }

        function test_reduced_motion_shows_the_still_ring() {
            Platform.reduce_motion = true
            view.is_generating = true
            verify(Fixture.settle())
            verify(findChild(view, "GeneratingRing") === null)
            verify(findChild(view, "GeneratingRingStatic") !== null)
            verify(findChild(view, "ProgressShimmer") === null)
            view.is_generating = false
        }

        function test_progress_words_data() {
            return [
                { tag: "start", stage: "Starting...", p: 0, status: "Generating\u2026", label: true, percent: "0%" },
                { tag: "saving", stage: "Saving...", p: 0.994, status: "Saving\u2026", label: false, percent: "99%" },
                { tag: "empty", stage: "", p: 0.006, status: "Generating\u2026", label: false, percent: "1%" },
                { tag: "near", stage: "Reverb", p: 0.996, status: "Generating\u2026", label: true, percent: "100%" },
                { tag: "low", stage: "Reverb", p: 0.004, status: "Generating\u2026", label: true, percent: "0%" },
                { tag: "over", stage: "Reverb", p: 1.2, status: "Generating\u2026", label: true, percent: "120%" }
            ]
        }
        function test_progress_words(data) {
            view.is_generating = true
            view.progress_stage = data.stage
            view.progress = data.p
            verify(Fixture.settle())
            compare(findChild(view, "ProgressStatus").text, data.status)
            compare(findChild(view, "ProgressLabel") !== null, data.label)
            compare(findChild(view, "ProgressPercent").text, data.percent)
            view.is_generating = false
            view.progress = 0
        }

        function test_progress_fill_and_track() {
            view.progress = 0
            view.is_generating = true
            const button = findChild(view, "GenerateButton")
            tryCompare(button, "height", 80)
            const fill = findChild(view, "ProgressFill")
            const track = findChild(view, "ProgressTrack")
            compare(fill.width, 6)
            compare(track.y, 62)
            view.progress = 1
            tryCompare(fill, "width", track.width)
            view.is_generating = false
        }

        function test_panel_geometry_data() {
            return [
                { tag: "338", w: 338, cols: 2, card: 160, step: 170 },
                { tag: "508", w: 508, cols: 3, card: 160, step: 170 },
                { tag: "628", w: 628, cols: 3, card: 190, step: 215 },
                { tag: "108", w: 108, cols: 1, card: 150, step: 0 }
            ]
        }
        function test_panel_geometry(data) {
            const panel = findChild(view, "PresetPanel")
            const old = view.width
            view.width = data.w + 32
            compare(panel.width, data.w)
            compare(panel.columns, data.cols)
            compare(panel.card_width, data.card)
            compare(panel.column_step, data.step)
            view.width = old
        }

        function test_tabs_report_and_slide() {
            const panel = findChild(view, "PresetPanel")
            compare(panel.tab_width, 98)
            mouseClick(findChild(panel, "Tab1"))
            compare(top.log, ["edit preset_grid_mode"])
            compare(view.preset_grid_mode, 1)
            tryCompare(findChild(panel, "TabIndicator"), "x", 101)
            verify(findChild(panel, "StyleGrid") !== null)
            verify(findChild(panel, "PresetGrid") === null)
            mouseClick(findChild(panel, "Tab1"))          // the open tab: nothing
            compare(top.log, ["edit preset_grid_mode"])
            view.preset_grid_mode = 2                     // as the controller does
            tryCompare(findChild(panel, "TabIndicator"), "x", 199)
            verify(findChild(panel, "SavedPresetGrid") !== null)
            const old = view.width
            view.width = 240 + 32
            compare(panel.tab_width, 78)
            view.width = old
        }

        function test_cards_report_their_rows() {
            view.preset_grid_mode = 1
            verify(Fixture.settle())
            const grid = findChild(view, "StyleGrid")
            const cards = grid.children[0].contentItem.children[0].children
            mouseClick(cards[2])
            compare(top.log, ["style_selected(2)"])
            view.preset_grid_mode = 0
            verify(Fixture.settle())
            const preset_cards = findChild(view, "PresetGrid").children[0].contentItem.children[0].children
            mouseClick(preset_cards[0])                    // the selected card still reports
            compare(top.log, ["style_selected(2)", "preset_selected(0)"])
            verify(findChild(preset_cards[0], "CardShade") !== null)
            verify(findChild(preset_cards[1], "CardShade") === null)
            // Looks by state: the selected card takes its style's gradient and white ink.
            compare(preset_cards[0].top_color, StyleGradients.preset_top("choral"))
            compare(preset_cards[0].bottom_color, StyleGradients.preset_bottom("choral"))
            compare(findChild(preset_cards[0], "CardTitle").color, Qt.color("#FFFFFF"))
            mouseMove(view, 2, 2)
            tryCompare(preset_cards[1], "state_name", "idle")
            compare(preset_cards[1].top_color, Qt.color("#1A1B2E"))
            compare(findChild(preset_cards[1], "CardIcon").tint, StyleGradients.style_icon_color("sombre"))
            mouseMove(preset_cards[1], 40, 80)
            tryCompare(preset_cards[1], "state_name", "hovered")
            compare(preset_cards[1].top_color, Readouts.brighter("#1A1B2E", 0.25))
            mousePress(preset_cards[1], 40, 80)
            compare(preset_cards[1].top_color, Qt.color("#1A3640"))
            tryCompare(preset_cards[1], "opacity", 0.9)
            mouseMove(preset_cards[1], 40, 140)
            mouseRelease(preset_cards[1], 40, 140)      // released outside: no click
            compare(top.log, ["style_selected(2)", "preset_selected(0)"])
        }

        // Where along a card's border gradient each corner falls: 0 at the first stop, 1 at
        // the last.
        function corner_stops(card) {
            const border = findChild(card, "CardBorder")
            const g = border.data[0].fillGradient
            const dx = g.x2 - g.x1, dy = g.y2 - g.y1
            const at = (x, y) => ((x - g.x1) * dx + (y - g.y1) * dy) / (dx * dx + dy * dy)
            const w = border.width, h = border.height
            return [at(0, 0), at(w, 0), at(0, h), at(w, h)]
        }
        function test_marked_cards_run_their_border_diagonally() {
            // Corners top-left, top-right, bottom-left, bottom-right. 135° runs down and to the
            // right at 45°, from the top-left corner to the bottom-right one, so on a card w
            // wide and h high the other two corners fall at w / (w + h) and h / (w + h);
            // 180° runs from the top edge to the bottom one.
            const diagonal = card => [0, card.width / (card.width + card.height), card.height / (card.width + card.height), 1]
            const downward = () => [0, 0, 1, 1]
            const cards_of = {
                0: () => findChild(view, "PresetGrid").children[0].contentItem.children[0].children,
                2: () => {
                    const content = findChild(view, "SavedPresetGrid").children[0].contentItem.children[0]
                    const saved = []
                    for (let i = 0; i < content.children.length; ++i)
                        if (content.children[i].hasOwnProperty("delete_clicked"))
                            saved.push(content.children[i])
                    return saved
                }
            }
            const cases = [
                { tag: "selected preset", grid: 0, card: 0, stops: diagonal },
                { tag: "other preset", grid: 0, card: 1, stops: downward },
                { tag: "active saved preset", grid: 2, card: 2, stops: diagonal },
                { tag: "inactive saved preset", grid: 2, card: 1, stops: downward },
            ]
            for (const c of cases) {
                view.preset_grid_mode = c.grid        // each grid exists only while shown
                verify(Fixture.settle())
                const card = cards_of[c.grid]()[c.card]
                const got = corner_stops(card), want = c.stops(card)
                verify(card.width > card.height + 10, c.tag)   // a square would hide a wrong angle
                for (let k = 0; k < 4; ++k)
                    fuzzyCompare(got[k], want[k], 1e-9, c.tag + " corner " + k)
            }
        }

        function test_saved_grid_slots_badges_and_delete() {
            view.preset_grid_mode = 2
            verify(Fixture.settle())
            const grid = findChild(view, "SavedPresetGrid")
            const panel = findChild(view, "PresetPanel")
            const content = grid.children[0].contentItem.children[0]
            const save = findChild(content, "SaveCurrentCard")
            compare(save.x, 0); compare(save.y, 0)
            const cards = []
            for (let i = 0; i < content.children.length; ++i)
                if (content.children[i].hasOwnProperty("delete_clicked"))
                    cards.push(content.children[i])
            compare(cards.length, 3)
            compare(cards[0].x, panel.column_step)            // slot 1
            compare(grid.content_height, Math.ceil(4 / panel.columns) * 125)
            verify(findChild(cards[0], "ChainLinkBadge") !== null)
            compare(findChild(cards[0], "BadgeCount").text, "4")
            verify(findChild(cards[0], "CustomTag") === null)
            verify(findChild(cards[1], "CustomTag") !== null)
            verify(findChild(cards[2], "ChainLinkBadge") === null && findChild(cards[2], "CustomTag") === null)
            compare(findChild(cards[0], "CardDescription").text, "2026-12-14")   // no description: the date
            compare(cards[0].accent, Qt.color("#336699"))                         // a chain's accent: its seed colour
            compare(findChild(cards[0], "CardIcon").name, "moon")
            compare(findChild(cards[1], "CardIcon").name, StyleIcons.icon("nuage"))
            compare(cards[2].top_color, StyleGradients.preset_top("nuage"))       // active without a chain
            mouseClick(save)
            mouseClick(findChild(cards[1], "DeleteButton"))
            mouseClick(cards[2])
            compare(top.log, ["open_save_preset_modal", "request_delete_custom_preset(1)", "custom_preset_selected(2)"])
        }

        function test_delete_tooltip_goes_with_its_card() {
            const rows = top.saved_rows.slice()
            const model = Fixture.model("CustomPresetData", rows)
            const old = view.custom_presets
            view.custom_presets = model
            view.preset_grid_mode = 2
            verify(Fixture.settle())
            const content = findChild(view, "SavedPresetGrid").children[0].contentItem.children[0]
            let button = null
            for (let i = 0; i < content.children.length; ++i)
                if (content.children[i].hasOwnProperty("delete_clicked") && content.children[i].index === 2)
                    button = findChild(content.children[i], "DeleteButton")
            verify(button !== null)
            function shown_tips() {
                const items = top.Overlay.overlay.children
                let n = 0
                for (let i = 0; i < items.length; ++i)
                    if (items[i].visible)
                        ++n
                return n
            }
            // A pointer that arrives and stops: one place is no move, the second is.
            mouseMove(button, 10, 10)
            mouseMove(button, 11, 11)
            const tip = findChild(button, "DeleteTip")
            verify(tip !== null)
            compare(tip.text, "Delete preset")
            tryCompare(tip, "visible", true)
            verify(tip.y + tip.height <= 0)              // above the button, never over it
            Fixture.setRows(model, rows.slice(0, 2))     // the card under the pointer goes
            tryVerify(() => shown_tips() === 0, 5000, "the tip of the card that went stayed")
            mouseMove(view, 5, 5)
            view.custom_presets = old
        }

        function test_saved_cards_get_their_faces_as_they_come_into_view() {
            const rows = []
            for (let i = 0; i < 300; ++i)
                rows.push(Object.assign({}, top.saved_rows[1], { id: "p" + i, name: "Preset " + i, active: false }))
            const old = view.custom_presets
            view.custom_presets = Fixture.model("CustomPresetData", rows)
            view.preset_grid_mode = 2
            verify(Fixture.settle())
            const grid = findChild(view, "SavedPresetGrid")
            const content = grid.children[0].contentItem.children[0]
            const faced = () => {
                const shown = []
                for (let i = 0; i < content.children.length; ++i) {
                    const card = content.children[i]
                    if (card.hasOwnProperty("delete_clicked") && findChild(card, "CardBody") !== null)
                        shown.push(card.index)
                }
                return shown
            }
            let shown = faced()
            verify(shown.length > 0 && shown.length < 40, shown.length)   // a few rows, not 300 cards
            verify(shown.indexOf(0) >= 0 && shown.indexOf(299) < 0)
            grid.jump_to(grid.height)                                       // to the end
            verify(Fixture.settle())
            shown = faced()
            verify(shown.indexOf(299) >= 0 && shown.indexOf(0) < 0)
            verify(shown.length < 40, shown.length)
            view.custom_presets = old
        }

        function test_wheel_and_scroll_bar_move_by_whole_rows() {
            const many = []
            for (let i = 0; i < 22; ++i)
                many.push({ id: "s" + i, name: "Style " + i, description: "", selected: false })
            const old_styles = view.styles
            view.styles = Fixture.model("StyleData", many)
            view.preset_grid_mode = 1
            verify(Fixture.settle())
            const grid = findChild(view, "StyleGrid")
            const flick = findChild(grid, "GridView")
            verify(grid.overflows)
            const pitch = grid.row_pitch
            // Only whole rows are shown, and they fill the grid: the view ends at the last
            // whole row's bottom edge, with less than the lowest filling row left below.
            verify(grid.card_height >= grid.filling_card_height && grid.card_height <= 115, grid.card_height)
            compare(pitch, grid.card_height + 10)
            compare(flick.height, grid.visible_rows * pitch - 10)
            verify(flick.height <= grid.height && flick.height + grid.filling_card_height + 10 > grid.height)
            compare(grid.thumb_height, Math.max(flick.height * grid.visible_rows / grid.row_count, 24))
            // One notch is one row; half notches add up; a burst stops at the last row.
            verify(grid.wheel(-120))
            tryCompare(flick, "contentY", pitch)
            verify(grid.wheel(-60))
            compare(grid.top_row, 1)
            verify(grid.wheel(-60))
            compare(grid.top_row, 2)
            for (let k = 0; k < 10; ++k)
                grid.wheel(-120)
            compare(grid.top_row, grid.last_top_row)
            tryCompare(flick, "contentY", grid.last_top_row * pitch)
            grid.wheel(120)
            compare(grid.top_row, grid.last_top_row - 1)
            // The track: its top is the first row, its bottom the last, never in between rows.
            grid.jump_to(0)
            compare(flick.contentY, 0)
            grid.jump_to(flick.height)
            compare(flick.contentY, grid.last_top_row * pitch)
            grid.jump_to(flick.height / 2)
            compare(flick.contentY % pitch, 0)
            // Scrolled to the end, fewer rows: the view comes back to the new last row.
            grid.jump_to(flick.height)
            Fixture.setRows(view.styles, many.slice(0, 12))
            compare(flick.contentY, grid.last_top_row * pitch)
            view.styles = old_styles
        }

        // Whatever height the page gives the grid, its rows fill it: the space below the
        // last row never holds another row of cards with a line of description.
        function test_rows_fill_the_grid_at_every_height() {
            const many = []
            for (let i = 0; i < 22; ++i)
                many.push({ id: "s" + i, name: "Style " + i, description: "Slow and wide", selected: false })
            const old_styles = view.styles, old_height = view.height
            view.styles = Fixture.model("StyleData", many)
            view.preset_grid_mode = 1
            for (let h = 640; h <= 1100; h += 20) {
                view.height = h
                verify(Fixture.settle())
                const grid = findChild(view, "StyleGrid")
                if (grid.height < grid.filling_card_height)
                    continue
                const flick = findChild(grid, "GridView")
                verify(grid.height - flick.height < grid.filling_card_height + 10, "grid " + grid.height + ", rows " + flick.height)
                verify(grid.card_height >= grid.filling_card_height && grid.card_height <= 115, "card " + grid.card_height)
                const card = findChild(grid, "CardDescription")
                verify(card.visible && card.height >= 14, "description " + card.height)
            }
            view.height = old_height
            view.styles = old_styles
        }

        function test_a_low_grid_shortens_its_cards_to_whole_lines() {
            view.preset_grid_mode = 0
            const old_height = view.height
            for (const h of [600, 570, 540]) {
                view.height = h
                verify(Fixture.settle())
                const grid = findChild(view, "PresetGrid")
                verify(grid.height < 115, "grid " + grid.height)
                compare(grid.card_height, Math.max(56, grid.height))
                const content = findChild(grid, "GridView").contentItem.children[0]
                for (let i = 0; i < content.children.length; ++i) {
                    const card = content.children[i]
                    if (!card.hasOwnProperty("column_step"))
                        continue
                    compare(card.height, grid.card_height)
                    compare(card.y, Math.floor(card.index / card.columns) * grid.row_pitch)
                    const text = findChild(card, "CardDescription")
                    verify(!text.visible || text.height >= 14)
                    const title = findChild(card, "CardTitle")
                    verify(title.y + title.height <= card.height)
                }
            }
            view.height = old_height
        }

        function test_content_that_fits_passes_the_wheel() {
            view.preset_grid_mode = 0
            verify(Fixture.settle())
            const grid = findChild(view, "PresetGrid")
            verify(!grid.overflows)
            verify(!grid.wheel(-120))
            compare(grid.top_row, 0)
            compare(findChild(grid, "GridView").contentY, 0)
            verify(!findChild(grid, "ScrollTrack").visible)
        }

        function test_pills_and_random_note() {
            const bar = findChild(view, "ChainPreviewBar")
            const bodies = []
            function collect(item) {
                for (let i = 0; i < item.children.length; ++i) {
                    if (item.children[i].objectName === "PillBody")
                        bodies.push(item.children[i])
                    collect(item.children[i])
                }
            }
            collect(bar)
            compare(bodies.length, 3)
            compare(bodies[2].width, 29)                 // an empty name: padding, icon and spacing
            verify(findChild(bar, "PillCaret") !== null)
            // The bypassed reverb keeps its pill, drawn by the one bypassed rule.
            for (let i = 0; i < 3; ++i) {
                const off = i === 1
                compare(bodies[i].opacity, off ? Bypassed.opacity : 1, "pill " + i)
                compare(bodies[i].color, off ? Bypassed.plate : Theme.overlay_hover, "pill " + i)
                compare(findChild(bodies[i], "BypassedGlyph").visible, off, "pill " + i)
            }
            // A bar too narrow for the names keeps every name whole and scrolls the row to
            // its end: the last pill then ends 4 px before the bar's right edge.
            const old_width = view.width
            view.width = 230
            verify(Fixture.settle())
            const row = findChild(bar, "PillRow")
            verify(row.contentWidth > row.width)
            for (const b of bodies) {
                const label = findChild(b, "PillLabel")
                compare(label.width, label.implicitWidth)
                compare(label.lineCount, 1)
                verify(!label.truncated)
            }
            row.contentX = row.contentWidth - row.width
            const last = bodies[2]
            compare(last.mapToItem(bar, last.width, 0).x, bar.width - 4)
            view.width = old_width
            verify(Fixture.settle())
            view.preview_is_random = true
            verify(Fixture.settle())
            verify(findChild(bar, "RandomChainNote") !== null)
            verify(findChild(bar, "PillRow") === null)
            view.preview_is_random = false
        }
    }
}
