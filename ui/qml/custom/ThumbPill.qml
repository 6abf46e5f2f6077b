import QtQuick
import Vantelo

// A slider thumb: an opaque pill with the call-to-action edge (white at the top fading to
// black at the bottom). The edge is the 1 px ring of a gradient pill showing around the
// face, which costs two rectangles instead of a shape per thumb.
Rectangle {
    id: thumb
    property color face: Theme.control_face
    gradient: Gradient {
        GradientStop { position: 0; color: Theme.lip_light }
        GradientStop { position: 1; color: Theme.lip_dark }
    }
    Rectangle {
        x: 1; y: 1
        width: thumb.width - 2; height: thumb.height - 2
        radius: Math.max(0, thumb.radius - 1)
        color: thumb.face
    }
}
