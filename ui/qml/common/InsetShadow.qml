pragma ComponentBehavior: Bound
import QtQuick
import Qt5Compat.GraphicalEffects

// Shading inside a rounded rectangle, cast by its outline: a blurred frame around the
// shape, moved by the offset and cut to the shape. Unlike InnerShadow it does not take its
// strength from the shape's own pixels, so a faint, translucent track still shows it.
Item {
    id: shade
    property real corner_radius: 0
    property real blur: 0
    property real offset_x: 0
    property real offset_y: 0
    property color color: "black"
    readonly property real band: Math.ceil(2 * blur + Math.max(Math.abs(offset_x), Math.abs(offset_y))) + 2

    layer.enabled: true
    layer.effect: OpacityMask {
        maskSource: Rectangle { width: shade.width; height: shade.height; radius: shade.corner_radius }
    }
    Rectangle {
        x: shade.offset_x - shade.band
        y: shade.offset_y - shade.band
        width: shade.width + 2 * shade.band
        height: shade.height + 2 * shade.band
        radius: shade.corner_radius + shade.band
        color: "transparent"
        border.width: shade.band
        border.color: shade.color
        layer.enabled: shade.blur > 0
        layer.effect: GaussianBlur { radius: shade.blur; samples: 2 * Math.ceil(shade.blur) + 1 }
    }
}
