.pragma library
// The arithmetic of reordering a chain row by dragging its grip: pointer travel counts in
// slots of 68 px inside the dragged row's run of equal-tier rows. Plain functions, so the
// views and their tests share them.

var slotPitch = 68

// Rounds halves away from zero (Math.round rounds -0.5 up to -0).
function roundHalfAway(x) {
    return x < 0 ? -Math.round(-x) : Math.round(x)
}

// The slot (0 .. runCount - 1) the dragged row would drop into.
function dropSlot(offsetY, runIndex, runCount) {
    const last = Math.max(0, runCount - 1)
    const slot = Math.min(last, runIndex + roundHalfAway(offsetY / slotPitch))
    return slot > 0 ? slot : 0
}

// The chain index of that slot, counted from the first row of the dragged run.
function dropIndex(dragIndex, runIndex, slot) {
    return dragIndex - runIndex + slot
}

// How far a row of the run is drawn to make room for the dragged row: rows between the
// dragged row's place and the drop slot move one pitch towards the dragged row's place.
// Rows outside the run (another tier, or another run of the same tier) never move.
function shift(rowIndex, dragIndex, runStart, runCount, runIndex, slot) {
    if (dragIndex < 0 || rowIndex === dragIndex || rowIndex < runStart || rowIndex >= runStart + runCount)
        return 0
    const t = rowIndex - runStart
    if (runIndex < slot)
        return (t > runIndex && t <= slot) ? -slotPitch : 0
    if (slot < runIndex)
        return (t >= slot && t < runIndex) ? slotPitch : 0
    return 0
}

// The run of consecutive rows of one tier around `index`: { start, count }. `tierAt(i)`
// gives the tier of row i.
function runAround(index, rowCount, tierAt) {
    const tier = tierAt(index)
    let start = index
    while (start > 0 && tierAt(start - 1) === tier)
        --start
    let end = index + 1
    while (end < rowCount && tierAt(end) === tier)
        ++end
    return { start: start, count: end - start }
}

// The option index of a value: nearest whole number to value - min, halves away from zero.
function optionIndex(value, min) {
    return roundHalfAway(value - min)
}

// Percentage text of a fraction, unclamped: "42%".
function percentText(p) {
    return roundHalfAway(p * 100) + "%"
}

// Where a popup of `height` opens under an anchor whose bottom edge is at `below` in
// window coordinates: below it when it fits, otherwise shifted up to stay inside the
// window, and never above the window's top (a taller popup scrolls instead).
function popupY(below, height, windowHeight) {
    if (below + height <= windowHeight)
        return below
    return Math.max(0, windowHeight - height)
}
