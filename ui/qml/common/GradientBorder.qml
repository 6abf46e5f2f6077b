import QtQuick
import Vantelo
import QtQuick.Shapes

// A rounded border drawn with a brush of Recipes: the band between the outer edge and an
// inset copy of it, filled with the brush's gradient.
Shape {
    id: border
    property var brush: Recipes.cta_edge()
    property real radius: 0
    property real border_width: 1

    function stop(i) { return brush.stops[Math.min(i, brush.stops.length - 1)] }
    // The gradient line as CSS lays it out for the brush's angle: through the centre, long
    // enough that the corners it points from and to get the first and last stops (90 runs
    // left to right, 180 top to bottom, 135 from the top-left corner to the bottom-right).
    readonly property var line: Recipes.gradient_line(brush.angle, width, height)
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
            x1: border.line[0]; y1: border.line[1]
            x2: border.line[2]; y2: border.line[3]
            GradientStop { position: border.stop(0)[1]; color: border.stop(0)[0] }
            GradientStop { position: border.stop(1)[1]; color: border.stop(1)[0] }
            GradientStop { position: border.stop(2)[1]; color: border.stop(2)[0] }
        }
        PathSvg {
            path: border.rounded(0, 0, border.width, border.height, border.radius)
                  + border.rounded(border.border_width, border.border_width,
                                   border.width - 2 * border.border_width, border.height - 2 * border.border_width,
                                   border.radius - border.border_width)
        }
    }
}
