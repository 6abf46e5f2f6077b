pragma ComponentBehavior: Bound
import QtQuick
import Vantelo

// The card's volume row: a speaker, a slider and the volume in percent. The slider keeps
// no value of its own: it reports each click and drag position, and shows the volume only
// once the controller has written it back into the row.
Item {
    id: popover
    property ResultCard card
    objectName: "ResultVolumePopover"
    implicitHeight: 28
    height: 28
    clip: true

    readonly property real volume: card.volume
    readonly property real slider_width: Math.max(0, width - 14 - 32 - 16)
    readonly property string percent_text: Math.round(volume * 100) + "%"

    function volume_at(x) {
        const v = x / slider_width
        return v > 1 ? 1 : (v > 0 ? v : 0)
    }

    Item {
        anchors.fill: parent
        opacity: popover.card.show_volume ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }

        Icon {
            x: 1; y: 8; width: 12; height: 12
            name: "speaker_low"
            tint: Theme.text_muted
        }

        Item {
            id: slider
            objectName: "VolumeSlider"
            x: 22
            width: popover.slider_width
            height: 28
            Rectangle {
                y: 12; width: parent.width; height: 4; radius: 2
                color: Theme.overlay_track
            }
            Rectangle {
                objectName: "VolumeFill"
                y: 12; width: parent.width * popover.volume; height: 4; radius: 2
                color: Recipes.with_alpha(Theme.control_face, 0.45)
            }
            BoxShadow {
                shape: knob
                blur: 3
                corner_radius: 6
                color: Theme.shadow
            }
            Rectangle {
                id: knob
                objectName: "VolumeKnob"
                x: parent.width * popover.volume - 9
                y: 8; width: 18; height: 12; radius: 6
                color: Theme.control_face
                GradientBorder { anchors.fill: parent; radius: 6; brush: Recipes.cta_edge() }
            }
            MouseArea {
                id: slider_area
                anchors.fill: parent
                cursorShape: Platform.is_windows ? Qt.PointingHandCursor : pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
                onClicked: (mouse) => popover.card.volume_changed(popover.card.result_index, popover.volume_at(mouse.x))
                onPositionChanged: (mouse) => { if (pressed) popover.card.volume_changed(popover.card.result_index, popover.volume_at(mouse.x)) }
            }
        }

        Text {
            objectName: "VolumePercent"
            x: parent.width - 32
            width: 32
            height: 28
            text: popover.percent_text
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignRight
            verticalAlignment: Text.AlignVCenter
            font.family: "Inter Tabular"
            font.pixelSize: 11
            color: Theme.text_secondary
        }
    }
}
