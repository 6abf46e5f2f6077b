import QtQuick
import "chain_drag.js" as Drag

// What the chain list of the Custom page is to its rows: the chain and its parameters, the
// callbacks every action leaves through (with chain positions), and the drag state of a
// reorder with the calls that drive it. The list that draws the rows (ChainBuilder) is one;
// the rows name this type, so every read they make of their list is checked without the list
// and its rows needing each other.
Item {
    id: chain_list
    // The column that holds the rows, whose cards a drop settles into their new places.
    property Column row_column: null

    property var chain: null
    property var chain_params: null

    signal move_item(int from_index, int to_index)
    signal param_changed(int item_index, int param_index, real value)
    signal remove_item(int item_index)
    signal roll_phase_seed(int item_index, int param_index)
    signal stereo_spread_changed(int item_index, real value)
    signal toggle_bypass(int item_index)
    signal toggle_expand(int item_index)

    // Drag state; the run is the dragged row's run of consecutive rows of its tier.
    property int drag_index: -1
    property int drag_tier: -1
    property int drag_tier_index: -1
    property int drag_tier_count: 0
    property real drag_offset_y: 0
    property real ghost_y: 0
    property int drag_run_start: 0
    property int drag_run_count: 0
    property int drag_item_id: -1
    property int drag_row_count: 0
    readonly property int drop_slot: drag_index < 0 ? -1 : Drag.dropSlot(drag_offset_y, drag_tier_index, drag_run_count)
    readonly property int drop_index: drag_index < 0 ? -1 : Drag.dropIndex(drag_index, drag_tier_index, drop_slot)
    // The part of the list that its scroll view shows (list coordinates); rows outside it
    // skip drawing their cards, which keeps scrolling a long open chain light.
    property real visible_top: -1e9
    property real visible_bottom: 1e9
    // A drop that moved clears the make-room shifts at once; otherwise they slide back.
    property bool animate_shifts: true

    function tier_at(i) {  // read only at a drag's start
        const r = chain ? chain.get(i) : undefined
        return r && r.tier !== undefined ? r.tier : -2
    }
    function id_at(i) {
        const r = chain ? chain.get(i) : undefined
        return r && r.id !== undefined ? r.id : -1
    }
    function shift_of(index, tier) {
        if (drag_index < 0 || tier !== drag_tier)
            return 0
        return Drag.shift(index, drag_index, drag_run_start, drag_run_count, drag_tier_index, drop_slot)
    }

    function begin_drag(index, pointer_y) {
        const r = chain.get(index)
        const run = Drag.runAround(index, chain.count, tier_at)
        animate_shifts = true
        ghost_y = pointer_y - chain_list.mapToItem(null, 0, 0).y - 28
        drag_offset_y = 0
        drag_run_start = run.start
        drag_run_count = run.count
        drag_item_id = r.id
        drag_row_count = chain.count
        drag_index = index
        drag_tier = r.tier
        drag_tier_index = index - run.start
        drag_tier_count = r.tier_count
    }
    function move_drag(offset_y, pointer_y) {
        if (drag_index < 0)
            return
        drag_offset_y = offset_y
        ghost_y = pointer_y - chain_list.mapToItem(null, 0, 0).y - 28
    }
    function end_drag() {
        const from = drag_index
        const to = drop_index
        const moves = from >= 0 && to >= 0 && to !== from
        // A move settles every row of the run from where it is drawn now into its new place;
        // the make-room shifts end at once so that no row is seen sliding back first.
        if (moves) {
            for (let i = 0; i < row_column.children.length; ++i) {
                const r = row_column.children[i]
                if (r.hold_place !== undefined)
                    r.hold_place(r.index === from ? ghost_y : r.drawn_y())
            }
            animate_shifts = false
        }
        clear_drag()
        if (moves)
            move_item(from, to)
        animate_shifts = true
    }
    function clear_drag() {
        drag_index = -1
        drag_tier = -1
        drag_offset_y = 0
    }
    // Rows changing under a drag (an undo by shortcut, a new chain, a removed row) end it
    // without a move: the positions it counted no longer hold.
    function check_drag() {
        if (drag_index >= 0 && (chain.count !== drag_row_count || id_at(drag_index) !== drag_item_id)) {
            animate_shifts = false
            clear_drag()
            animate_shifts = true
        }
    }
    Connections {
        target: chain_list.chain
        ignoreUnknownSignals: true
        function onRowsInserted() { chain_list.check_drag() }
        function onRowsRemoved() { chain_list.check_drag() }
        function onRowsMoved() { chain_list.check_drag() }
        function onModelReset() { chain_list.check_drag() }
        function onDataChanged() { chain_list.check_drag() }
    }
}
