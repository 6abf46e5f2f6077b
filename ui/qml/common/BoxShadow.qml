import QtQuick
import Qt5Compat.GraphicalEffects

// The blurred shadow of a rounded rectangle, placed under `shape`. Unlike DropShadow it does
// not take its strength from the shape's own pixels, so a translucent or faint shape still
// casts its full shadow. The blur's soft edge is centred on the shape's outline.
RectangularGlow {
    property Item shape
    property real corner_radius: 0
    property real blur: 0
    property real offset_x: 0
    property real offset_y: 0

    x: shape.x + offset_x + blur / 2
    y: shape.y + offset_y + blur / 2
    width: Math.max(0, shape.width - blur)
    height: Math.max(0, shape.height - blur)
    glowRadius: blur
    spread: 0
    cornerRadius: Math.max(0, corner_radius - blur / 2) + blur
}
