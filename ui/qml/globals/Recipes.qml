pragma Singleton
import QtQuick

// Brushes that several views share, so each is painted the same way everywhere. A brush is
// { angle, stops: [[colour, position], ...] }: angle 90 runs left to right, 180 top to bottom,
// 135 from the top-left corner to the bottom-right one. GradientBorder paints any angle;
// BrushRect, a plain rectangle's gradient, only 90 and 180.
QtObject {
    function cal(c) {
        const v = Math.min(Math.max(c.hsvValue, 0), 1)
        const s = Math.min(Math.max(c.hsvSaturation, 0), 1)
        return Qt.hsva(c.hsvHue, s, v, 1)
    }
    function with_alpha(c, a) { const q = Qt.color(c); return Qt.rgba(q.r, q.g, q.b, a) }
    /** The colour with its HSV value multiplied by 1 + f (at most 1); hue, saturation and
        alpha stay. */
    function brighter(c, f) {
        const q = Qt.color(c)
        return Qt.hsva(q.hsvHue, q.hsvSaturation, Math.min(1, q.hsvValue * (1 + f)), q.a)
    }
    /** Mix of a and b in which a has the share f: each colour's channels weigh by its
        alpha, and the alpha itself mixes linearly. */
    function mix(a, b, f) {
        const p = Qt.color(a), q = Qt.color(b)
        f = Math.max(0, Math.min(1, f))
        const w = 2 * f - 1, d = p.a - q.a
        const k = ((w * d === -1 ? w : (w + d) / (1 + w * d)) + 1) / 2
        return Qt.rgba(p.r * k + q.r * (1 - k), p.g * k + q.g * (1 - k), p.b * k + q.b * (1 - k), p.a * f + q.a * (1 - f))
    }

    /** [x1, y1, x2, y2] of a linear gradient at `angle` degrees over a w × h box, laid out
        as CSS does: through the centre, as long as the box's extent along that direction. */
    function gradient_line(angle, w, h) {
        const a = ((angle % 360) + 360) % 360
        if (a === 90)
            return [0, 0, w, 0]
        if (a === 180)
            return [0, 0, 0, h]
        const dx = Math.sin(a * Math.PI / 180), dy = -Math.cos(a * Math.PI / 180)
        const half = (Math.abs(w * dx) + Math.abs(h * dy)) / 2
        return [w / 2 - dx * half, h / 2 - dy * half, w / 2 + dx * half, h / 2 + dy * half]
    }

    function brand_pill() { return { angle: 90, stops: [["#763AE2", 0], ["#4779C7", 1]] } }
    function cta_edge() { return { angle: 180, stops: [[with_alpha("white", 0.35), 0], [with_alpha("black", 0.18), 1]] } }
    function track_lip() { return { angle: 180, stops: [[with_alpha("white", 0.09), 0], [with_alpha("white", 0.02), 1]] } }
    function modal_wall() { return { angle: 180, stops: [[Theme.surface_raised, 0], [Theme.surface, 1]] } }
    function chip_lip() { return { angle: 180, stops: [[with_alpha("white", 0.30), 0], [with_alpha("white", 0.06), 1]] } }
    function generate_fill(b) {
        const f = c => b ? brighter(c, 0.1) : Qt.color(c)
        return { angle: 90, stops: [[f("#763AE2"), 0], [f("#5566CF"), 0.55], [f("#18B8AC"), 1]] }
    }
    function solid(c) { return { angle: 180, stops: [[Qt.color(c), 0], [Qt.color(c), 1]] } }
}
