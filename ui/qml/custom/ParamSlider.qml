import QtQuick
import Vantelo

// A continuous parameter: track, fill and pill thumb over the parameter's range. A click,
// and every move while held, reports the value under the pointer; the thumb follows the
// value the chain sends back.
Item {
    id: slider
    property real value: 0
    property real minimum: 0
    property real maximum: 1
    signal changed(real value)
    height: 20
    implicitHeight: 20

    readonly property real fraction: {
        const q = (value - minimum) / (maximum - minimum)
        return q > 1 ? 1 : (q > 0 ? q : 0)   // NaN gives 0
    }

    function value_at(x) {
        let v = minimum + (maximum - minimum) * (x / width)
        if (v > maximum)
            v = maximum
        if (!(v > minimum))
            v = minimum
        return v
    }

    Rectangle { x: 0; y: 7; width: slider.width; height: 6; radius: 3; color: Theme.overlay_track }
    Rectangle {
        x: 0; y: 7; height: 6; radius: 3
        width: slider.width * slider.fraction
        color: Recipes.with_alpha(Theme.control_face, 0.45)
    }
    // The thumb's soft shadow (1 px down, 3 px blur) as two faint rounded layers.
    Rectangle {
        x: thumb.x - 1; y: thumb.y
        width: 22; height: 16; radius: 8
        color: Theme.thumb_shadow_wide
    }
    Rectangle {
        x: thumb.x - 0.5; y: thumb.y + 0.5
        width: 21; height: 15; radius: 7.5
        color: Theme.thumb_shadow_close
    }
    ThumbPill {
        id: thumb
        x: slider.width * slider.fraction - 10; y: 3
        width: 20; height: 14; radius: 7
    }
    MouseArea {
        objectName: "SliderTouch"
        anchors.fill: parent
        preventStealing: true
        cursorShape: Platform.is_windows ? Qt.PointingHandCursor : (pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor)
        onPositionChanged: mouse => { if (pressed) slider.changed(slider.value_at(mouse.x)) }
        onClicked: mouse => slider.changed(slider.value_at(mouse.x))
    }
}
