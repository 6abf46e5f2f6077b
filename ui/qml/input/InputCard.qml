pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Vantelo

// The loaded-input card: file name with trim, replace and remove buttons; the preview's
// play button, times, waveform and volume button; and, when open, the trim panel and the
// volume row. It reads MainWindow and fires its callbacks; the only state of its own is
// whether the volume row is open.
Item {
    id: input_card
    objectName: "InputCard"

    property bool volume_open: false
    readonly property real row_width: width - 64
    readonly property real card_height: 16 + 32 + 10 + 80 + (MainWindow.is_trim_editing ? 10 + 44 : 0) + (volume_open ? 10 + 28 : 0) + 16
    readonly property var ease_out: [0, 0, 0.58, 1, 1, 1]
    readonly property bool generating: MainWindow.is_generating
    readonly property bool trimming: MainWindow.is_trim_editing

    implicitHeight: card_height
    Layout.minimumHeight: card_height
    Layout.maximumHeight: card_height
    Layout.preferredHeight: card_height

    CardSurface {
        id: surface
        objectName: "InputCardSurface"
        x: 16; width: input_card.width - 32; height: input_card.card_height
        border_width: MainWindow.is_drag_hovering ? 2 : 0
        border_color: input_card.trimming ? Theme.edge_trimming : Theme.accent
        Behavior on border_width { NumberAnimation { duration: 120; easing.type: Easing.BezierSpline; easing.bezierCurve: input_card.ease_out } }
        Behavior on border_color { ColorAnimation { duration: 120; easing.type: Easing.BezierSpline; easing.bezierCurve: input_card.ease_out } }
    }

    component CardButton: Rectangle {
        id: button
        property string icon_name
        property color icon_tint: Theme.text
        property real icon_size: 16
        property string tooltip
        property bool live: true
        readonly property alias hovered: area.containsMouse
        readonly property alias pressed: area.pressed
        signal clicked()
        width: 28; height: 28
        y: 2
        opacity: input_card.generating ? 0.4 : 1
        Icon {
            x: (28 - button.icon_size) / 2; y: x
            width: button.icon_size; height: button.icon_size
            name: button.icon_name
            tint: button.icon_tint
        }
        MouseArea {
            id: area
            anchors.fill: parent
            enabled: button.live
            hoverEnabled: true
            cursorShape: input_card.generating ? Qt.ArrowCursor : Qt.PointingHandCursor
            onClicked: button.clicked()
        }
        TabStop { enabled: button.live; radius: button.radius; onActivated: button.clicked() }
        HoverTip { area: area; text: button.tooltip; y: -height - 6 }
    }

    Column {
        x: 32; y: 16
        width: input_card.row_width
        spacing: 10

        // Header row
        Item {
            width: parent.width; height: 32
            Icon {
                objectName: "InputFileGlyph"
                x: 0; y: 8; width: 16; height: 16
                name: "waveform_glyph"
                tint: input_card.trimming ? Theme.text : Theme.text_secondary
                Behavior on tint { ColorAnimation { duration: 150; easing.type: Easing.BezierSpline; easing.bezierCurve: input_card.ease_out } }
            }
            ShownName {
                id: file_name
                objectName: "InputFileName"
                x: 28
                width: Math.max(0, input_card.row_width - 132)
                anchors.verticalCenter: parent.verticalCenter
                name: MainWindow.input_file_name
                font.pixelSize: 13
                font.weight: 700
                color: Theme.text
                // Hover only: the whole name when it elides.
                MouseArea {
                    id: file_name_area
                    objectName: "InputFileNameArea"
                    anchors.fill: parent
                    hoverEnabled: true
                    acceptedButtons: Qt.NoButton
                    NameTip {
                        area: file_name_area
                        name: MainWindow.input_file_name
                        elided: file_name.truncated
                    }
                }
            }
            CardButton {
                objectName: "TrimToggle"
                x: input_card.row_width - 96
                radius: 14
                live: !input_card.generating
                icon_name: "crop"
                icon_tint: input_card.trimming ? Theme.warning : Theme.text
                tooltip: input_card.trimming ? "Turn trim off — the full sample will be used"
                                             : "Trim sample — only the selected part is processed"
                color: input_card.trimming ? Recipes.with_alpha(Theme.warning, 0.18)
                     : pressed ? Recipes.with_alpha(Theme.warning, 0.20)
                     : hovered && !input_card.generating ? Recipes.with_alpha(Theme.warning, 0.12)
                     : Recipes.with_alpha(Theme.warning, 0)
                Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.BezierSpline; easing.bezierCurve: input_card.ease_out } }
                onClicked: MainWindow.invoke_trim_toggle_clicked()
            }
            CardButton {
                objectName: "ReplaceButton"
                x: input_card.row_width - 62
                radius: 6
                icon_name: "cycle_arrows"
                icon_size: 18
                tooltip: "Replace audio file"
                color: pressed && !input_card.generating ? Theme.overlay_press
                     : hovered && !input_card.generating ? Theme.overlay_hover : "transparent"
                onClicked: if (!input_card.generating) MainWindow.invoke_open_file_clicked()
            }
            CardButton {
                objectName: "RemoveButton"
                x: input_card.row_width - 28
                radius: 14
                color: "transparent"
                icon_name: "close"
                icon_size: 14
                icon_tint: hovered && !input_card.trimming && !input_card.generating ? Theme.danger : Theme.text
                tooltip: "Remove audio file"
                onClicked: if (!input_card.generating) MainWindow.invoke_clear_input_clicked()
            }
        }

        // Player row
        Item {
            width: parent.width; height: 80
            Rectangle {
                objectName: "InputPlayButton"
                x: 0; y: 18; width: 44; height: 44; radius: 22
                color: play_area.pressed ? Theme.play_plate_press : play_area.containsMouse ? Theme.play_plate_hover : Theme.overlay_track
                border.color: Recipes.with_alpha(Theme.warning, 0.55)
                border.width: input_card.trimming ? 1 : 0
                Behavior on border.width { NumberAnimation { duration: 150; easing.type: Easing.BezierSpline; easing.bezierCurve: input_card.ease_out } }
                Icon {
                    x: 14; y: 14; width: 16; height: 16
                    name: MainWindow.is_playing_input ? "pause" : "play"
                    tint: Theme.text
                }
                MouseArea {
                    id: play_area
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: MainWindow.invoke_input_play_clicked()
                }
                TabStop { radius: 22; onActivated: MainWindow.invoke_input_play_clicked() }
            }
            Text {
                objectName: "InputElapsed"
                x: 54; width: 36
                anchors.verticalCenter: parent.verticalCenter
                text: MainWindow.input_elapsed_text
                textFormat: Text.PlainText
                font.family: "Inter Tabular"
                font.pixelSize: 11
                color: input_card.trimming ? Theme.warning : Theme.text_secondary
                Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.BezierSpline; easing.bezierCurve: input_card.ease_out } }
            }
            WaveformView {
                id: wave
                objectName: "InputWaveform"
                x: 94; y: 0
                width: input_card.row_width - 166; height: 80
                opacity: input_card.trimming ? 1 : input_card.generating ? 0.5 : 1
                color: "transparent"
                border.width: 0
                border.color: "transparent"
                bar_color: Theme.text_pale
                trim_color: Theme.warning
                peaks: MainWindow.input_peaks
                play_progress: MainWindow.input_playback_progress
                wave_progress: MainWindow.input_wave_progress
                min_separation: MainWindow.trim_min_separation
                trim_editing: input_card.trimming
                trim_enabled: !input_card.generating
                onSeek: fraction => MainWindow.invoke_input_seek(fraction)
                onSelection_changed: MainWindow.invoke_trim_selection_changed()
                // Two-way links with the window's trim selection: the window's value is
                // written first, so the controller reads the new one when it is told. NaN
                // (which the controller refuses) counts as the same value, or the link would
                // write it back and forth for ever.
                function same(a: real, b: real): bool { return a === b || (isNaN(a) && isNaN(b)) }
                onSel_startChanged: if (!same(MainWindow.trim_sel_start, sel_start)) MainWindow.trim_sel_start = sel_start
                onSel_endChanged: if (!same(MainWindow.trim_sel_end, sel_end)) MainWindow.trim_sel_end = sel_end
            }
            Binding { target: wave; property: "sel_start"; value: MainWindow.trim_sel_start }
            Binding { target: wave; property: "sel_end"; value: MainWindow.trim_sel_end }
            Text {
                objectName: "InputDuration"
                x: input_card.row_width - 66; width: 36
                anchors.verticalCenter: parent.verticalCenter
                horizontalAlignment: Text.AlignRight
                text: MainWindow.input_duration_text
                textFormat: Text.PlainText
                font.family: "Inter Tabular"
                font.pixelSize: 11
                color: input_card.trimming ? Theme.warning : Theme.text_secondary
                Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.BezierSpline; easing.bezierCurve: input_card.ease_out } }
            }
            Item {
                objectName: "InputVolumeButton"
                x: input_card.row_width - 26; y: 28; width: 24; height: 24
                Icon {
                    x: 6; y: 6; width: 12; height: 12
                    name: MainWindow.input_volume < 0.01 ? "speaker_muted" : MainWindow.input_volume < 0.4 ? "speaker_low" : "speaker_high"
                    tint: input_card.trimming || MainWindow.input_volume >= 1.0 ? Theme.text : Theme.control_face
                    Behavior on tint { ColorAnimation { duration: 150; easing.type: Easing.BezierSpline; easing.bezierCurve: input_card.ease_out } }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: input_card.volume_open = !input_card.volume_open
                }
            }
        }

        Loader {
            objectName: "TrimPanelSlot"
            active: input_card.trimming
            visible: active
            width: parent.width; height: active ? 44 : 0
            source: "TrimPanel.qml"
        }
        Loader {
            objectName: "InputVolumeRowSlot"
            active: input_card.volume_open
            visible: active
            width: parent.width; height: active ? 28 : 0
            source: "InputVolumeRow.qml"
        }
    }
}
