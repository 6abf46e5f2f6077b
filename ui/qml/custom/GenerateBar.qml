import QtQuick
import QtQuick.Layouts
import Vantelo

// The generate button of the Custom page: "Generate" while idle, the run's progress under
// a breathing ring while it runs (a click then cancels).
Item {
    id: bar
    property real page_width: 0
    property bool is_generating: false
    property bool has_input_file: false
    property bool needs_source: false
    property real progress: 0
    property string progress_stage: ""
    property bool gen_pulse_phase: false
    signal generate()
    signal cancel()

    readonly property bool can_generate: has_input_file && !needs_source
    readonly property bool is_interactive: can_generate || is_generating
    readonly property bool hover_active: touch.containsMouse && can_generate && !is_generating
    readonly property real button_width: page_width - 32
    property real button_height: is_generating ? 80 : 52
    property real bar_height: is_generating ? 96 : 68
    Behavior on button_height { NumberAnimation { duration: 400; easing.type: Easing.Bezier; easing.bezierCurve: [0.34, 1.56, 0.64, 1, 1, 1] } }
    Behavior on bar_height { NumberAnimation { duration: 400; easing.type: Easing.Bezier; easing.bezierCurve: [0.34, 1.56, 0.64, 1, 1, 1] } }
    implicitHeight: bar_height

    Item {
        id: button
        objectName: "GenerateButton"
        x: 16; y: 8
        width: bar.button_width
        height: bar.button_height
        opacity: !bar.is_interactive ? 0.5 : (touch.pressed ? 0.9 : 1.0)
        Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }

        BoxShadow {
            shape: face; corner_radius: 22; blur: 14; offset_x: 0; offset_y: 0
            color: bar.is_generating ? "transparent" : Recipes.with_alpha(Theme.glow_violet, 0.4)
            Behavior on color { ColorAnimation { duration: 300; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }
        }
        BrushRect {
            id: face
            width: bar.button_width
            height: bar.button_height
            radius: 22
            brush: Recipes.generate_fill(bar.hover_active)
            BrushRect {
                anchors.fill: parent
                radius: 22
                property real mix: bar.hover_active ? 1 : 0
                Behavior on mix { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                brush: {
                    const a = Recipes.generate_fill(false), b = Recipes.generate_fill(true)
                    const m = mix
                    return { angle: 90, stops: a.stops.map((s, i) => [Qt.tint(s[0], Recipes.with_alpha(b.stops[i][0], m)), s[1]]) }
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 22
                    color: bar.is_generating ? Theme.veil_busy : Theme.veil_clear
                    Behavior on color { ColorAnimation { duration: 300; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }
                }
                GradientBorder { anchors.fill: parent; radius: 22; brush: Recipes.cta_edge() }
            }
            HostLoader {
                objectName: "GeneratePulse"
                active: bar.is_generating && !Platform.reduce_motion
                host: bar
                sourceComponent: Item {
                    id: pulse
                    readonly property GenerateBar host: (parent as HostLoader).host as GenerateBar
                    property real phase: host.gen_pulse_phase ? 1 : 0
                    Behavior on phase { NumberAnimation { duration: 1200; easing.type: Easing.InOutQuad } }
                    readonly property real w: host.button_width
                    readonly property real h: host.button_height
                    x: -0.01 * w * phase
                    y: -0.01 * h * phase
                    width: w * (1 + 0.02 * phase)
                    height: h * (1 + 0.02 * phase)
                    opacity: 0.8 - 0.6 * phase
                    Rectangle {
                        anchors.fill: parent
                        radius: 22
                        color: "transparent"
                        border.width: 1.5
                        border.color: Recipes.with_alpha(Theme.accent, 0.4)
                    }
                }
            }
            Loader {
                objectName: "GenerateStaticRing"
                active: bar.is_generating && Platform.reduce_motion
                anchors.fill: parent
                sourceComponent: Rectangle {
                    radius: 22
                    color: "transparent"
                    border.width: 1.5
                    border.color: Recipes.with_alpha(Theme.accent, 0.5)
                }
            }
            MouseArea {
                id: touch
                objectName: "GenerateTouch"
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: bar.is_interactive ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: {
                    if (bar.is_generating)
                        bar.cancel()
                    else if (bar.can_generate)
                        bar.generate()
                }
            }
            Loader {
                objectName: "GenerateIdleContent"
                active: !bar.is_generating
                anchors.fill: parent
                sourceComponent: Item {
                    Text {
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: "Generate"
                        font.pixelSize: 17
                        font.weight: Font.DemiBold
                        color: Theme.text_bright
                    }
                }
            }
            // Laid out for the grown button: while it still grows (the first frames of a
            // run) whatever does not fit yet stays inside it.
            HostLoader {
                objectName: "GenerateBusyContent"
                active: bar.is_generating
                host: bar
                anchors.fill: parent
                clip: true
                sourceComponent: GenerateBusyContent {
                    readonly property GenerateBar host: (parent as HostLoader).host as GenerateBar
                    progress: host.progress
                    progress_stage: host.progress_stage
                    button_width: host.button_width
                    button_height: host.button_height
                }
            }
        }
    }
}
