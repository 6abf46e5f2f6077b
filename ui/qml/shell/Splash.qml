pragma ComponentBehavior: Bound
import QtQuick
import Vantelo

// The start-up splash over the whole shell; the controller drives its values.
Item {
    id: splash
    objectName: "Splash"
    property real glow_pulse: 0.5
    readonly property var ease_out: [0, 0, 0.58, 1, 1, 1]
    opacity: MainWindow.splash_fade_opacity
    Behavior on opacity { NumberAnimation { duration: 1000; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1] } }
    clip: MainWindow.splash_visible
    // Nothing of the splash is drawn once it is hidden, whatever its opacity.
    visible: MainWindow.splash_visible && opacity > 0

    Rectangle {
        anchors.fill: parent
        color: Theme.backdrop
        // QImage has no QML type description for the tools to check this binding with.
        ImageItem { anchors.fill: parent; image: MainWindow.backdrop_front } // qmllint disable type
    }
    Loader { anchors.fill: parent; active: MainWindow.splash_visible; source: "FloatingOrbs.qml" }

    Column {
        anchors.centerIn: parent
        spacing: 24
        Item {
            width: 100; height: 100
            anchors.horizontalCenter: parent.horizontalCenter
            Item {
                x: 10; y: 10; width: 80; height: 80
                opacity: MainWindow.splash_logo_opacity
                Behavior on opacity { NumberAnimation { duration: 700; easing.type: Easing.BezierSpline; easing.bezierCurve: splash.ease_out } }
                BoxShadow {
                    objectName: "SplashGlow"
                    shape: plate; corner_radius: 40
                    blur: 8 + 12 * splash.glow_pulse
                    color: Recipes.with_alpha(Theme.accent, 0.5)
                }
                Rectangle { id: plate; anchors.fill: parent; radius: 40; color: Recipes.with_alpha(Theme.accent, 0.03) }
            }
            Image {
                anchors.centerIn: parent
                width: MainWindow.splash_logo_size; height: width
                source: "qrc:/qt/qml/Vantelo/images/logo.svg"
                sourceSize: Qt.size(200, 200)
                opacity: MainWindow.splash_logo_opacity
                Behavior on width { NumberAnimation { duration: 700; easing.type: Easing.BezierSpline; easing.bezierCurve: splash.ease_out } }
                Behavior on opacity { NumberAnimation { duration: 700; easing.type: Easing.BezierSpline; easing.bezierCurve: splash.ease_out } }
            }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "VANTELO"; textFormat: Text.PlainText
            font.pixelSize: 22; font.weight: 600; font.family: "Inter"; font.letterSpacing: 6
            color: Theme.text_secondary
            opacity: MainWindow.splash_text_opacity
            Behavior on opacity { NumberAnimation { duration: 600; easing.type: Easing.BezierSpline; easing.bezierCurve: splash.ease_out } }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "From song to soundscape"; textFormat: Text.PlainText
            font.pixelSize: 12; font.weight: 300
            color: Theme.text_secondary
            opacity: MainWindow.splash_tagline_opacity
            Behavior on opacity { NumberAnimation { duration: 500; easing.type: Easing.BezierSpline; easing.bezierCurve: splash.ease_out } }
        }
    }
}
