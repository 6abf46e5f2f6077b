import QtQuick
import Vantelo

// A rectangle painted with a brush of Recipes (up to three stops) at 90 or 180 degrees: a
// rectangle's own gradient runs along one axis only, so any other angle is reported.
Rectangle {
    id: rect
    property var brush: Recipes.solid("transparent")

    onBrushChanged: {
        if (brush.angle !== 90 && brush.angle !== 180)
            console.warn("BrushRect cannot paint a gradient at", brush.angle, "degrees")
    }
    function stop(i) { return brush.stops[Math.min(i, brush.stops.length - 1)] }

    gradient: Gradient {
        orientation: rect.brush.angle === 90 ? Gradient.Horizontal : Gradient.Vertical
        GradientStop { position: rect.stop(0)[1]; color: rect.stop(0)[0] }
        GradientStop { position: rect.stop(1)[1]; color: rect.stop(1)[0] }
        GradientStop { position: rect.stop(2)[1]; color: rect.stop(2)[0] }
    }
}
