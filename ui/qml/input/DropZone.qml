pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Vantelo

// The empty input area: a click anywhere opens the audio file dialog. While a file is
// dragged over the window it glows, draws a solid gradient border instead of the dashed
// outline and reads "Release to import".
Item {
    id: zone
    objectName: "DropZone"
    implicitHeight: 200
    Layout.minimumHeight: 200
    Layout.maximumHeight: 200

    readonly property bool hovering: MainWindow.is_drag_hovering
    readonly property real card_width: width - 32
    readonly property var ease_out: [0, 0, 0.58, 1, 1, 1]
    readonly property color glyph_from: hovering ? Theme.accent : Recipes.with_alpha(Theme.accent, 0.6)
    readonly property color glyph_to: hovering ? Theme.accent : Recipes.with_alpha(Theme.glow_violet, 0.4)

    BoxShadow {
        objectName: "DropZoneGlow"
        shape: card
        corner_radius: 16
        blur: zone.hovering ? 20 : 0
        color: zone.hovering ? Recipes.with_alpha(Theme.accent, 0.3) : "transparent"
        Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.BezierSpline; easing.bezierCurve: zone.ease_out } }
    }

    Rectangle {
        id: card
        objectName: "DropZoneCard"
        x: 16
        width: zone.card_width; height: 200
        radius: 16
        color: zone.hovering ? Recipes.with_alpha(Theme.accent, 0.08)
             : touch.pressed ? Recipes.with_alpha(Theme.surface_teal, 0.6)
             : touch.containsMouse ? Recipes.with_alpha(Theme.surface_teal, 0.55)
             : Recipes.with_alpha(Theme.surface_teal, 0.5)
        Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.BezierSpline; easing.bezierCurve: zone.ease_out } }

        AngledFill {
            objectName: "DropZoneBorder"
            anchors.fill: parent
            visible: zone.hovering
            radius: 16
            border_width: 2.5
            angle: 135
            from_color: Theme.accent
            to_color: Theme.accent_light
        }

        Icon {
            objectName: "DropZoneOutline"
            anchors.fill: parent
            visible: !zone.hovering
            name: "dashed_outline"
            tint: Recipes.with_alpha(Theme.control_face, 0.22)
            fillMode: Image.Stretch
            Accessible.role: Accessible.Graphic
        }

        MouseArea {
            id: touch
            objectName: "DropZoneTouch"
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: MainWindow.invoke_open_file_clicked()
        }
        TabStop { radius: 16; onActivated: MainWindow.invoke_open_file_clicked() }

        Column {
            id: content
            width: parent.width
            anchors.verticalCenter: parent.verticalCenter
            spacing: 16

            Item {
                width: parent.width; height: 48
                Item {
                    objectName: "DropZoneGlyph"
                    x: (parent.width - 58) / 2
                    width: 40; height: 40
                    Repeater {
                        model: [[4, 14, 12], [10, 8, 24], [16, 4, 32], [22, 10, 20], [28, 6, 28], [34, 12, 16]]
                        delegate: AngledFill {
                            required property var modelData
                            x: modelData[0]; y: modelData[1]
                            width: 3; height: modelData[2]
                            radius: 1.5
                            from_color: zone.glyph_from
                            to_color: zone.glyph_to
                        }
                    }
                }
                Rectangle {
                    objectName: "DropZoneBadge"
                    x: (parent.width - 58) / 2 + 40
                    width: 18; height: 18; radius: 9
                    color: zone.hovering ? Theme.accent : Recipes.with_alpha(Theme.accent, 0.6)
                    Rectangle { x: 4; y: 8; width: 10; height: 2; radius: 1; color: Theme.background }
                    Rectangle { x: 8; y: 4; width: 2; height: 10; radius: 1; color: Theme.background }
                }
            }

            Text {
                objectName: "DropZoneHeadline"
                width: parent.width
                text: zone.hovering ? "Release to import" : "Drop an audio file here"
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: zone.hovering ? Theme.accent : Theme.text_secondary
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.NoWrap
            }

            Item {
                width: parent.width
                height: hint.implicitHeight
                opacity: zone.hovering ? 0 : 1
                Behavior on opacity { NumberAnimation { duration: 150 } }
                Text {
                    id: hint
                    objectName: "DropZoneHint"
                    width: parent.width
                    text: "or tap to browse"
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: Theme.text_muted
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.NoWrap
                }
            }

            Row {
                objectName: "FormatChips"
                x: (parent.width - 246) / 2
                height: 18
                spacing: 6
                Repeater {
                    model: ["WAV", "MP3", "FLAC", "AIFF", "OGG", "M4A"]
                    delegate: Rectangle {
                        objectName: "FormatChip"
                        required property string modelData
                        width: 36; height: 18; radius: 9
                        color: Theme.surface_teal_raised
                        Text {
                            anchors.centerIn: parent
                            text: parent.modelData
                            textFormat: Text.PlainText
                            font.pixelSize: 10
                            font.weight: 500
                            color: Theme.text_muted
                        }
                    }
                }
            }
        }
    }
}
