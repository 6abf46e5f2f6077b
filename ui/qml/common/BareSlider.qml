import QtQuick
import Vantelo
import QtQuick.Layouts

// A thin slider: recessed track, fill from the left end to the value, pill thumb. The user
// sets the value by clicking or dragging; no step, keys or focus. A parent that links
// `value` to a property of its own binds it with a Binding element (it survives the
// slider's own writes) and writes back in onChanged.
Item {
    id: slider
    property real value: 0
    property real minimum: 0
    property real maximum: 100
    property bool disabled: false
    property var fill_brush: Recipes.solid(Recipes.with_alpha(Theme.control_face, 0.45))
    property var thumb_brush: Recipes.solid(Theme.control_face)
    signal changed(real value)
    // The names some rows use for the same inputs.
    property alias read_only: slider.disabled
    property alias fill_color: slider.fill_brush
    property alias thumb_color: slider.thumb_brush

    readonly property real ratio: {
        if (!(maximum > minimum))
            return 0
        const q = (value - minimum) / (maximum - minimum)
        if (q > 1)
            return 1
        return q > 0 ? q : 0   // NaN gives 0
    }
    readonly property real fill_width: width * ratio
    readonly property real thumb_x: width * ratio - 10

    implicitHeight: 22
    implicitWidth: 0
    Layout.fillWidth: true
    Layout.minimumWidth: 0
    Layout.preferredWidth: 0
    Layout.minimumHeight: height
    Layout.maximumHeight: height

    function pointer_to_value(x) {
        if (disabled)
            return
        const f = x / width
        let v = (maximum - minimum) * f + minimum
        if (v > maximum)
            v = maximum
        if (!(v > minimum))
            v = minimum
        value = v
        changed(value)
    }

    Rectangle {
        id: track
        x: 0; y: (slider.height - 6) / 2
        width: slider.width; height: 6
        radius: 3
        color: Theme.overlay_track
    }
    InsetShadow {
        id: track_shade
        objectName: "TrackShade"
        anchors.fill: track
        corner_radius: 3; blur: 3
        offset_x: 0; offset_y: 1
        color: Theme.shade_slider_inset
    }
    BrushRect {
        id: fill
        x: 0; y: (slider.height - 6) / 2
        width: slider.fill_width; height: 6
        radius: 3
        brush: slider.fill_brush
    }
    BoxShadow {
        id: thumb_shadow
        shape: thumb; corner_radius: 7; blur: 3
        offset_x: 0; offset_y: 1
        color: "#3F000000"     // the thumb's own shadow: a one-off, no role
    }
    BrushRect {
        id: thumb
        x: slider.thumb_x; y: (slider.height - 14) / 2
        width: 20; height: 14
        radius: 7
        brush: slider.thumb_brush
        GradientBorder { anchors.fill: parent; radius: 7; brush: Recipes.cta_edge() }
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        enabled: !slider.disabled
        cursorShape: Platform.is_windows ? Qt.PointingHandCursor
                                         : (pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor)
        onPositionChanged: mouse => { if (pressed) slider.pointer_to_value(mouse.x) }
        onClicked: mouse => slider.pointer_to_value(mouse.x)
    }
}
