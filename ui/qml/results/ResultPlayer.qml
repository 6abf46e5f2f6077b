pragma ComponentBehavior: Bound
import QtQuick
import Vantelo

// The card's player row: play/pause (a spinner while the result's file is prepared), the
// elapsed time, the waveform to seek on, the total duration and the volume button that
// opens the card's volume row.
Item {
    id: player
    property ResultCard card
    objectName: "ResultPlayer"
    implicitHeight: 80
    height: 80

    readonly property real volume: card.volume
    // The stored 32-bit volume decides at the thresholds, compared in double precision.
    readonly property string volume_icon: volume < 0.01 ? "speaker_muted" : volume < 0.4 ? "speaker_low" : "speaker_high"
    readonly property color volume_tint: card.show_volume || volume < 1.0 ? Theme.control_face : Theme.text

    Item {
        id: play_cell
        objectName: "PlayCell"
        width: 44
        height: parent.height
        Rectangle {
            objectName: "PlayCircle"
            y: (parent.height - 44) / 2
            width: 44
            height: 44
            radius: 22
            opacity: player.card.is_lost ? 0.4 : 1.0
            color: play_area.containsMouse ? Theme.play_plate_hover : Theme.overlay_track
            TabStop {
                enabled: play_area.enabled
                radius: 22
                context: player.card
                onActivated: player.card.is_playing ? player.card.stop_clicked(player.card.result_index) : player.card.play_clicked(player.card.result_index)
            }
            Icon {
                objectName: "PlayIcon"
                visible: !player.card.is_loading
                x: 14; y: 14; width: 16; height: 16
                name: player.card.is_playing ? "result_pause" : "result_play"
                tint: Theme.text
            }
            Icon {
                objectName: "PlaySpinner"
                visible: player.card.is_loading
                x: 14; y: 14; width: 16; height: 16
                name: "broken_ring"
                tint: Theme.text
                rotation: player.card.spinner_angle
            }
        }
        MouseArea {
            id: play_area
            anchors.fill: parent
            // An unavailable card's Play looks at its file again: one put back plays.
            enabled: !player.card.is_loading
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: player.card.is_playing ? player.card.stop_clicked(player.card.result_index) : player.card.play_clicked(player.card.result_index)
        }
    }

    Text {
        objectName: "ElapsedText"
        x: 52
        width: 36
        height: parent.height
        text: player.card.elapsed_text
        textFormat: Text.PlainText
        verticalAlignment: Text.AlignVCenter
        font.family: "Inter Tabular"
        font.pixelSize: 11
        color: Theme.text_secondary
    }

    // The input panel's waveform view, without its frame. Hidden, and so without bars,
    // while the list has the card scrolled out of sight.
    WaveformView {
        objectName: "ResultWaveform"
        visible: player.card.in_view
        x: 96
        width: Math.max(0, parent.width - 180)
        height: 80
        color: "transparent"
        border.width: 0
        border.color: "transparent"
        peaks: player.card.result.peaks || []
        play_progress: player.card.playback_progress
        wave_progress: player.card.wave_progress
        use_gradient: true
        gradient_start: player.card.wave_color_1
        gradient_end: player.card.wave_color_2
        onSeek: (fraction) => { if (!player.card.is_lost) player.card.seek(player.card.result_index, fraction) }
    }

    Text {
        objectName: "DurationText"
        x: parent.width - 84
        width: 36
        height: parent.height
        text: player.card.result.duration_text || ""
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignRight
        verticalAlignment: Text.AlignVCenter
        font.family: "Inter Tabular"
        font.pixelSize: 11
        color: Theme.text_secondary
    }

    Item {
        objectName: "VolumeButton"
        x: parent.width - 32
        width: 32
        height: parent.height
        Icon {
            objectName: "VolumeIcon"
            x: 9
            y: (parent.height - 14) / 2
            width: 14
            height: 14
            name: player.volume_icon
            tint: player.volume_tint
            Behavior on tint { ColorAnimation { duration: 150; easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }
        }
        MouseArea {
            id: volume_area
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: player.card.show_volume = !player.card.show_volume
        }
        // Under the speaker, inside the player row: above it would cover the remove button,
        // below the row the volume row it opens.
        HoverTip { area: volume_area; text: "Volume"; y: (parent.height + 14) / 2 + 4 }
    }
}
