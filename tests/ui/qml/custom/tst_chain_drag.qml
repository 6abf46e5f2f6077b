import QtQuick
import QtTest
import Vantelo
import "../../../../ui/qml/custom/chain_drag.js" as Drag

// The pure arithmetic of the Custom page: drag slots, make-room shifts, runs of one tier,
// option indexes, texts and the dropdown's place in the window.
TestCase {
    name: "ChainDrag"

    function test_drop_slot_data() {
        return [
            { tag: "33 px keeps the slot", offset: 33, index: 1, count: 4, slot: 1 },
            { tag: "34 px is half a slot: one down", offset: 34, index: 1, count: 4, slot: 2 },
            { tag: "-34 px: one up", offset: -34, index: 1, count: 4, slot: 0 },
            { tag: "-33 px keeps the slot", offset: -33, index: 1, count: 4, slot: 1 },
            { tag: "+150 px from the second of four", offset: 150, index: 1, count: 4, slot: 3 },
            { tag: "far down clamps to the last", offset: 5000, index: 0, count: 3, slot: 2 },
            { tag: "far up clamps to the first", offset: -5000, index: 2, count: 3, slot: 0 },
            { tag: "single-module tier", offset: 150, index: 0, count: 1, slot: 0 },
            { tag: "empty run counts as one", offset: 150, index: 0, count: 0, slot: 0 },
        ]
    }
    function test_drop_slot(data) {
        compare(Drag.dropSlot(data.offset, data.index, data.count), data.slot)
    }

    function test_round_half_away() {
        compare(Drag.roundHalfAway(0.5), 1)
        compare(Drag.roundHalfAway(-0.5), -1)
        compare(Drag.roundHalfAway(-0.49), 0)
        compare(Drag.roundHalfAway(2.5), 3)
    }

    function test_shift_data() {
        // Four rows of one run starting at chain row 2; the second (row 3) is dragged.
        return [
            { tag: "down to slot 3 lifts rows 4 and 5", slot: 3, shifts: [0, 0, 0, 0, -68, -68, 0] },
            { tag: "up to slot 0 lowers row 2", slot: 0, shifts: [0, 0, 68, 0, 0, 0, 0] },
            { tag: "own place moves nothing", slot: 1, shifts: [0, 0, 0, 0, 0, 0, 0] },
        ]
    }
    function test_shift(data) {
        for (let row = 0; row < 7; ++row)
            compare(Drag.shift(row, 3, 2, 4, 1, data.slot), data.shifts[row], "row " + row)
    }

    function test_runs_of_a_split_tier() {
        // Tier 0 forms two runs (a moved chain): the drag stays in its own run.
        const tiers = [-1, 0, 0, 2, 0, 0, 0, 3]
        const tier_at = i => tiers[i]
        const run = Drag.runAround(5, tiers.length, tier_at)
        compare(run.start, 4)
        compare(run.count, 3)
        // Dragging row 4 (first of its run) far down ends at the run's last row, not beyond.
        const slot = Drag.dropSlot(1000, 0, run.count)
        compare(Drag.dropIndex(4, 0, slot), 6)
        // Rows of the other run of the same tier never shift.
        compare(Drag.shift(1, 4, run.start, run.count, 0, slot), 0)
        compare(Drag.shift(2, 4, run.start, run.count, 0, slot), 0)
        compare(Drag.shift(5, 4, run.start, run.count, 0, slot), -68)
        // With one run per tier the run is the whole tier.
        compare(Drag.runAround(1, tiers.length, tier_at).count, 2)
    }

    function test_option_index_data() {
        return [
            { tag: "1.49", v: 1.49, i: 1 }, { tag: "1.5", v: 1.5, i: 2 },
            { tag: "-0.49", v: -0.49, i: 0 }, { tag: "-0.5", v: -0.5, i: -1 },
        ]
    }
    function test_option_index(data) {
        compare(Drag.optionIndex(data.v + 2, 2), data.i)
    }

    function test_texts() {
        compare(Drag.percentText(0.994), "99%")
        compare(Drag.percentText(0.996), "100%")
        compare(Drag.percentText(1.25), "125%")
        compare(Drag.percentText(0.354), "35%")
    }

    function test_popup_stays_in_the_window() {
        compare(Drag.popupY(100, 471, 700), 100)       // fits below
        compare(Drag.popupY(500, 471, 700), 229)       // shifted up
        compare(Drag.popupY(500, 900, 700), 0)         // taller than the window: top, scrolls
    }
}
