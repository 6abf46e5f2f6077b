import QtQuick
import Vantelo

// A rectangle painted with a brush of Recipes (up to three stops).
Rectangle {
    id: rect
    property var brush: Recipes.solid("transparent")

    function stop(i) { return brush.stops[Math.min(i, brush.stops.length - 1)] }

    gradient: Gradient {
        orientation: rect.brush.angle === 90 ? Gradient.Horizontal : Gradient.Vertical
        GradientStop { position: rect.stop(0)[1]; color: rect.stop(0)[0] }
        GradientStop { position: rect.stop(1)[1]; color: rect.stop(1)[0] }
        GradientStop { position: rect.stop(2)[1]; color: rect.stop(2)[0] }
    }
}
