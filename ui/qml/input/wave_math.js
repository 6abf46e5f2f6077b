.pragma library
// The input panel's arithmetic as plain functions: waveform bar geometry and reveal, the
// playhead, seeking, the trim handles' drag steps and the loading skeleton. Every
// function takes any number (NaN and infinities included) and answers with a finite one.

function clamp(v, lo, hi) { return Math.max(lo, Math.min(hi, v)) }

/** A peak value as a bar height fraction: NaN counts as 0, anything above 1 as 1. */
function peak(v) { return v > 0 ? Math.min(v, 1) : 0 }

/** Width of one bar's slot in a bar area of width wi holding n bars. */
function slot(wi, n) { return n > 0 && wi > 0 ? wi / n : 0 }
function rawBarWidth(s) { return s > 3 ? 0.7 * s : s > 1.5 ? 0.85 * s : s }
function barWidth(s) { return Math.max(rawBarWidth(s), 0.5) }
function barRadius(s) { return Math.max(0.5, rawBarWidth(s) / 2) }

/** How far bar i of n has risen (0.05..1) while the appear animation is at wp. */
function reveal(wp, i, n) {
    if (!(wp < 1))
        return 1
    const a = i / n
    if (wp > a)
        return clamp(0.05 + 0.95 * (wp - a) * n * 0.25, 0.05, 1)
    return 0.05
}

/** Bar i of n lies outside the selection start..end (by its centre). */
function outside(i, n, start, end) {
    const c = (i + 0.5) / n
    return c < start || c > end
}

/** Bar i of n's place in the colour gradient: 0 for the first bar, 1 for the last. */
function gradientPosition(i, n) { return n >= 2 ? i / (n - 1) : 0 }

function barHeight(hi, v, r) { return Math.max(2, hi * peak(v) * r) }

/** The bar's centre is at or left of the play position (progress below 0: none). */
function played(progress, x, width, wi) {
    return progress >= 0 && x + width / 2 <= Math.min(progress, 1) * wi
}

function barOpacity(v, isPlayed, outside) {
    const rest = 0.25 + 0.4 * peak(v)
    return outside ? rest * 0.45 : isPlayed ? 1 : rest
}

/** Left edge of the 2-wide playhead; kept 8 from both ends while trimming. */
function playheadX(progress, wi, trimming) {
    let c = clamp(progress, 0, 1) * wi
    if (trimming)
        c = Math.max(Math.min(c, wi - 8), 8)
    return c - 1
}

/** The seek fraction of pointer x in a bar area wi wide, or -1 when there is no area. */
function seekFraction(mx, wi) {
    if (!(wi > 0) || !isFinite(mx))
        return -1
    return clamp(mx / wi, 0, 1)
}

// --- trim handles -------------------------------------------------------------------

/** Handle centre at fraction f of width w, kept m from both ends (the lower bound wins). */
function handleX(f, w, m) { return Math.max(m, Math.min(w - m, f * w)) }

/** Horizontal drag speed from the pointer's height: slower the farther it leaves the band. */
function dragPrecision(y, h) {
    let d = 0
    if (y < -10)
        d = (-10 - y) / 25
    else if (y > h + 10)
        d = (y - h - 10) / 25
    return Math.max(1 / (1 + d), 0.1)
}

/** Which handle a drag takes: -1 none (yet), 0 start, 1 end. */
function pickHandle(pressX, x, startHandleX, endHandleX) {
    if (Math.abs(x - pressX) < 2)
        return -1
    const dS = Math.abs(pressX - startHandleX), dE = Math.abs(pressX - endHandleX)
    if (dS > 24 && dE > 24)
        return -1
    if (Math.abs(dS - dE) < 4)
        return pressX <= x ? 1 : 0
    return dE <= dS ? 1 : 0
}

/** The start after a drag step of dx pixels in a box w wide; always within 0..1. */
function dragStart(start, end, dx, precision, w, minSep) {
    if (!(w > 0))
        return start
    let v = start + dx * precision / w
    v = Math.max(Math.min(v, end - minSep), 0)
    return isFinite(v) ? clamp(v, 0, 1) : start
}

/** The end after a drag step; always within 0..1 even when start + minSep is not. */
function dragEnd(start, end, dx, precision, w, minSep) {
    if (!(w > 0))
        return end
    let v = end + dx * precision / w
    if (v > 1)
        v = 1
    v = Math.max(v, start + minSep)
    return isFinite(v) ? clamp(v, 0, 1) : end
}

/** A click's seek fraction, inside the selection; -1 when there is no box. */
function clickFraction(x, w, start, end) {
    if (!(w > 0))
        return -1
    return Math.max(Math.min(x / w, end), start)
}

// --- texts and the loading skeleton ---------------------------------------------------

/** round(100 × v) with halves away from zero, then "%". */
function percentText(v) {
    const p = 100 * v
    const r = p < 0 ? -Math.round(-p) : Math.round(p)
    return (r === 0 ? 0 : r) + "%"
}

/** The skeleton's common breathing factor at phase p (seconds), 0.4..1. */
function breath(p) { return 0.7 + 0.3 * Math.sin(p * 85.94366455078125 * Math.PI / 180) }

/** The skeleton bar's height: 80 · v (single precision) · b, at least 3. */
function skeletonHeight(v, b) { return Math.max(3, Math.fround(Math.fround(80 * v) * b)) }

function skeletonOpacity(i, n, b) { return 0.08 + 0.14 * Math.sin(Math.PI * i / n) * b }
