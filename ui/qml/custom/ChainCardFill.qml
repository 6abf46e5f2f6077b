import QtQuick
import QtQuick.Shapes

// A rounded card whose fill and border each run a two- or three-stop gradient at 135°
// (top left to bottom right), drawn as shapes rather than an offscreen layer per card.
Shape {
    id: card
    // Triangulated off the UI thread: a long chain opens many cards at once.
    asynchronous: true
    property real radius: 10
    property real border_width: 1
    // [[colour, position], ...] of the fill and of the border
    property var fill_stops: [["transparent", 0], ["transparent", 1]]
    property var border_stops: [["transparent", 0], ["transparent", 1]]

    function stop(stops, i) { return stops[Math.min(i, stops.length - 1)] }
    function rounded(x, y, w, h, r) {
        r = Math.max(0, Math.min(r, w / 2, h / 2))
        return "M" + (x + r) + " " + y + " H" + (x + w - r)
             + " A" + r + " " + r + " 0 0 1 " + (x + w) + " " + (y + r) + " V" + (y + h - r)
             + " A" + r + " " + r + " 0 0 1 " + (x + w - r) + " " + (y + h) + " H" + (x + r)
             + " A" + r + " " + r + " 0 0 1 " + x + " " + (y + h - r) + " V" + (y + r)
             + " A" + r + " " + r + " 0 0 1 " + (x + r) + " " + y + " Z"
    }
    // The 135° gradient line through the centre, long enough to reach both far corners.
    readonly property real reach: (width + height) / 4

    ShapePath {
        strokeWidth: -1
        strokeColor: "transparent"
        fillGradient: LinearGradient {
            x1: card.width / 2 - card.reach; y1: card.height / 2 - card.reach
            x2: card.width / 2 + card.reach; y2: card.height / 2 + card.reach
            GradientStop { position: card.stop(card.fill_stops, 0)[1]; color: card.stop(card.fill_stops, 0)[0] }
            GradientStop { position: card.stop(card.fill_stops, 1)[1]; color: card.stop(card.fill_stops, 1)[0] }
            GradientStop { position: card.stop(card.fill_stops, 2)[1]; color: card.stop(card.fill_stops, 2)[0] }
        }
        PathSvg { path: card.rounded(0, 0, card.width, card.height, card.radius) }
    }
    ShapePath {
        strokeWidth: -1
        strokeColor: "transparent"
        fillRule: ShapePath.OddEvenFill
        fillGradient: LinearGradient {
            x1: card.width / 2 - card.reach; y1: card.height / 2 - card.reach
            x2: card.width / 2 + card.reach; y2: card.height / 2 + card.reach
            GradientStop { position: card.stop(card.border_stops, 0)[1]; color: card.stop(card.border_stops, 0)[0] }
            GradientStop { position: card.stop(card.border_stops, 1)[1]; color: card.stop(card.border_stops, 1)[0] }
        }
        PathSvg {
            path: card.rounded(0, 0, card.width, card.height, card.radius)
                  + card.rounded(card.border_width, card.border_width, card.width - 2 * card.border_width,
                                 card.height - 2 * card.border_width, card.radius - card.border_width)
        }
    }
}
