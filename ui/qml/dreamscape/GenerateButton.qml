import QtQuick
import Vantelo

// The wide Generate button at the page's foot. Idle it shows "Generate" and starts a run;
// while a run goes it grows, shows the progress inside and cancels on a click.
Item {
    id: button
    objectName: "GenerateButton"
    property bool is_generating: false
    property bool gen_pulse_phase: false
    property real progress: 0
    property string progress_stage: ""
    signal generate_clicked()
    signal cancel_clicked()

    readonly property bool generate_hovered: area.containsMouse && !is_generating
    readonly property var fill_brush: Recipes.generate_fill(generate_hovered)
    // H; the page's generate area follows it, 16 taller.
    property real generate_height: is_generating ? 80 : 52
    Behavior on generate_height { NumberAnimation { duration: 400; easing.type: Easing.BezierSpline; easing.bezierCurve: Readouts.ease_out_back } }

    height: generate_height
    opacity: area.pressed ? 0.9 : 1.0
    Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.BezierSpline; easing.bezierCurve: Readouts.ease_out } }
    layer.enabled: opacity < 1

    BoxShadow {
        objectName: "GenerateGlow"
        visible: glow_color.a > 0
        shape: body; corner_radius: 22; blur: 14
        color: glow_color
        property color glow_color: button.is_generating ? Recipes.with_alpha(Theme.glow_violet, 0) : Recipes.with_alpha(Theme.glow_violet, 0.4)
        Behavior on glow_color { ColorAnimation { duration: 300; easing.type: Easing.BezierSpline; easing.bezierCurve: Readouts.ease_out } }
    }
    BrushRect {
        id: body
        width: button.width; height: button.height
        radius: 22
        brush: button.fill_brush
        // The fill layer: the same brush, each stop's colour moving over 200 ms.
        Rectangle {
            id: fill_layer
            anchors.fill: parent
            radius: 22
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: button.fill_brush.stops[0][0]; Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: Readouts.ease_in_out } } }
                GradientStop { position: 0.55; color: button.fill_brush.stops[1][0]; Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: Readouts.ease_in_out } } }
                GradientStop { position: 1; color: button.fill_brush.stops[2][0]; Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: Readouts.ease_in_out } } }
            }
            Rectangle {
                objectName: "GenerateVeil"
                anchors.fill: parent
                radius: 22
                color: button.is_generating ? Theme.veil_busy : Theme.veil_clear
                Behavior on color { ColorAnimation { duration: 300; easing.type: Easing.BezierSpline; easing.bezierCurve: Readouts.ease_out } }
            }
            GradientBorder { anchors.fill: parent; radius: 22; brush: Recipes.cta_edge() }
        }
        HostLoader {
            objectName: "GeneratingRingSlot"
            active: button.is_generating && !Platform.reduce_motion
            host: button
            sourceComponent: Component {
                Item {
                    id: ring
                    objectName: "GeneratingRing"
                    readonly property GenerateButton host: (parent as HostLoader).host as GenerateButton
                    property real pulse: host.gen_pulse_phase ? 1 : 0
                    Behavior on pulse { NumberAnimation { duration: 1200; easing.type: Easing.BezierSpline; easing.bezierCurve: Readouts.ease_in_out } }
                    x: -0.01 * pulse * host.width
                    y: -0.01 * pulse * host.height
                    width: host.width * (1 + 0.02 * pulse)
                    height: host.height * (1 + 0.02 * pulse)
                    opacity: 0.8 - 0.6 * pulse
                    Rectangle {
                        anchors.fill: parent
                        radius: 22
                        color: "transparent"
                        border.width: 1.5
                        border.color: Recipes.with_alpha(Theme.accent, 0.4)
                    }
                }
            }
        }
        Loader {
            active: button.is_generating && Platform.reduce_motion
            anchors.fill: parent
            sourceComponent: Component {
                Rectangle {
                    objectName: "GeneratingRingStatic"
                    radius: 22
                    color: "transparent"
                    border.width: 1.5
                    border.color: Recipes.with_alpha(Theme.accent, 0.5)
                }
            }
        }
        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: button.is_generating ? button.cancel_clicked() : button.generate_clicked()
        }
        TabStop {
            objectName: "GenerateTabStop"
            radius: 22
            onActivated: button.is_generating ? button.cancel_clicked() : button.generate_clicked()
        }
        Loader {
            active: !button.is_generating
            anchors.fill: parent
            sourceComponent: Component {
                Item {
                    Text {
                        objectName: "GenerateLabel"
                        anchors.centerIn: parent
                        text: "Generate"; textFormat: Text.PlainText
                        maximumLineCount: 1
                        font.pixelSize: 17; font.weight: 600; color: Theme.text_bright
                    }
                }
            }
        }
        // The progress is laid out for the grown button; while the button still grows
        // (the first frames of a run) whatever does not fit yet stays inside it.
        HostLoader {
            objectName: "GenerateProgressSlot"
            active: button.is_generating
            host: button
            anchors.fill: parent
            clip: true
            sourceComponent: Component {
                GenerateProgress {
                    readonly property GenerateButton host: (parent as HostLoader).host as GenerateButton
                    progress: host.progress
                    progress_stage: host.progress_stage
                }
            }
        }
    }
}
