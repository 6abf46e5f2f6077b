import QtQuick
import QtQuick.Shapes

// A rounded rectangle (or, with a border width, the band of its border) filled with a
// two-stop linear gradient at any angle, laid out as CSS does: 90 runs left to right,
// 180 top to bottom, 135 from the top-left corner to the bottom-right one.
Shape {
    id: fill
    property real radius: 0
    property real border_width: 0        // 0 fills the whole shape
    property real angle: 135
    property color from_color: "black"
    property color to_color: "black"

    readonly property real dir_x: Math.sin(angle * Math.PI / 180)
    readonly property real dir_y: -Math.cos(angle * Math.PI / 180)
    readonly property real span: Math.abs(width * dir_x) + Math.abs(height * dir_y)

    function rounded(x, y, w, h, r) {
        r = Math.max(0, Math.min(r, w / 2, h / 2))
        return "M" + (x + r) + " " + y + " H" + (x + w - r)
             + " A" + r + " " + r + " 0 0 1 " + (x + w) + " " + (y + r) + " V" + (y + h - r)
             + " A" + r + " " + r + " 0 0 1 " + (x + w - r) + " " + (y + h) + " H" + (x + r)
             + " A" + r + " " + r + " 0 0 1 " + x + " " + (y + h - r) + " V" + (y + r)
             + " A" + r + " " + r + " 0 0 1 " + (x + r) + " " + y + " Z"
    }

    ShapePath {
        strokeWidth: -1
        strokeColor: "transparent"
        fillRule: ShapePath.OddEvenFill
        fillGradient: LinearGradient {
            x1: fill.width / 2 - fill.dir_x * fill.span / 2
            y1: fill.height / 2 - fill.dir_y * fill.span / 2
            x2: fill.width / 2 + fill.dir_x * fill.span / 2
            y2: fill.height / 2 + fill.dir_y * fill.span / 2
            GradientStop { position: 0; color: fill.from_color }
            GradientStop { position: 1; color: fill.to_color }
        }
        PathSvg {
            path: fill.rounded(0, 0, fill.width, fill.height, fill.radius)
                  + (fill.border_width > 0
                     ? fill.rounded(fill.border_width, fill.border_width, fill.width - 2 * fill.border_width,
                                    fill.height - 2 * fill.border_width, fill.radius - fill.border_width)
                     : "")
        }
    }
}
